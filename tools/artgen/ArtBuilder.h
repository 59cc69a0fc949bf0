// Builds the whole runtime resource folder from the sources in resources/: every sheet
// variant with its contact sheet, the plain images, the digit fonts, the sounds and the
// copied font file. Frames are drawn on several threads; everything written depends only
// on the sources.
#pragma once
#include <string>
#include <vector>

#include "Manifest.h"

namespace artgen {

class ArtBuilder {
  public:
    ArtBuilder(std::string resourceDir, std::string outputDir, unsigned threads);
    // False after the first problem, with a message naming the file; already written files
    // stay.
    bool build(std::string& error);
    // Files written (relative to the output folder), in build order.
    const std::vector<std::string>& written() const { return written_; }

  private:
    bool buildSheets(const Manifest& manifest, std::string& error);
    bool buildImages(const Manifest& manifest, std::string& error);
    bool buildFonts(const Manifest& manifest, std::string& error);
    bool buildSounds(const Manifest& manifest, std::string& error);
    bool copyFiles(const Manifest& manifest, std::string& error);
    bool buildAppIcons(const Manifest& manifest, std::string& error);
    bool write(const std::string& relative, const std::vector<uint8_t>& bytes, std::string& error);

    std::string resourceDir_;
    std::string outputDir_;
    unsigned threads_;
    std::vector<std::string> written_;
};

} // namespace artgen
