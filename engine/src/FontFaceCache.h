// The FreeType library handle and the faces opened so far, shared by every TTF label:
// opening a face reads and parses the whole font file, so each is opened once. It also
// knows the system's fallback fonts (from fontconfig where the platform has it), which
// draw the characters a label's own font lacks.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class FontFaceCache {
  public:
    static FontFaceCache& shared();
    // Null (and error filled) when FreeType cannot open the file as a font.
    FT_Face face(const std::string& path, std::string& error, int index = 0);
    // The first fallback face that has the character, or null; path gets its file.
    FT_Face fallbackFor(FT_ULong code, std::string* path = nullptr);

  private:
    struct Fallback {
        std::string path;
        int index = 0;
        void* charset = nullptr; // fontconfig's coverage of the font, owned
    };
    FontFaceCache() = default;
    void loadFallbacks();

    FT_Library library_ = nullptr;
    bool initFailed_ = false;
    std::map<std::pair<std::string, int>, FT_Face> faces_;
    bool fallbacksLoaded_ = false;
    std::vector<Fallback> fallbacks_;
    std::map<FT_ULong, int> fallbackOf_; // code -> index in fallbacks_, -1 for none
};

} // namespace engine
