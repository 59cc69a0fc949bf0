// Access to the resource folder the build produced, read the way the game reads it, and
// to the manifest it was built from.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "Manifest.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace arttest {

class BuiltArt {
  public:
    static const BuiltArt& shared(); // loads once; fails the calling test on a bad manifest

    const artgen::Manifest& manifest() const { return manifest_; }
    const std::string& error() const { return error_; }
    static std::string path(const std::string& file);
    static bool exists(const std::string& file);

    // The parsed frame list of a built sheet ("game_sheet_ALL-480x320"); empty on failure
    // with the reason in problem.
    bool sheet(const std::string& base, engine::PlistSheet& out, std::string& problem) const;
    bool image(const std::string& file, engine::Image& out, std::string& problem) const;

    // Size of a frame as a scene sees it on a profile: looked up in the scene's sheets,
    // resolved by the suffix rule. False when no sheet of the scene holds it.
    bool frameSize(const std::string& scene, int profileWidth, const std::string& frame,
                   engine::Size& out) const;
    // The file bases the scene loads on a profile (profiles with no variant load nothing).
    std::vector<std::string> sheetFiles(const std::string& scene, int profileWidth) const;

  private:
    BuiltArt();
    artgen::Manifest manifest_;
    std::string error_;
    mutable std::map<std::string, engine::PlistSheet> sheets_;
};

} // namespace arttest
