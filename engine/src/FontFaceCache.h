// The FreeType library handle and the faces opened so far, shared by every TTF label:
// opening a face reads and parses the whole font file, so each is opened once.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <string>

namespace engine {

class FontFaceCache {
  public:
    static FontFaceCache& shared();
    // Null (and error filled) when FreeType cannot open the file as a font.
    FT_Face face(const std::string& path, std::string& error);

  private:
    FontFaceCache() = default;
    FT_Library library_ = nullptr;
    bool initFailed_ = false;
    std::map<std::string, FT_Face> faces_;
};

} // namespace engine
