/*
 * Gives the art tests read access to the built pictures and sprite sheets, using the manifest to
 * find which sheets serve a scene at a profile width. A frame lookup goes from scene and width to
 * sheet base names, then to the parsed plist, then to the frame's size. Parsed sheets are kept in
 * a cache that the shared instance carries from test to test.
 */
#include "BuiltArt.h"

#include <fstream>
#include <sstream>

namespace arttest {

// A constructor cannot return a failure, so the message stays in error_ and callers must check it
// before relying on the manifest.
BuiltArt::BuiltArt() {
    artgen::loadManifest(std::string(MORVASSO_ART_SOURCE_DIR) + "/manifest.json", manifest_, error_);
}

const BuiltArt& BuiltArt::shared() {
    // Built on the first call and then reused, so the manifest is read once per process.
    static const BuiltArt art;
    return art;
}

std::string BuiltArt::path(const std::string& file) {
    return std::string(MORVASSO_RESOURCE_DIR) + "/" + file;
}

bool BuiltArt::exists(const std::string& file) {
    std::ifstream in(path(file), std::ios::binary);
    return bool(in);
}

bool BuiltArt::sheet(const std::string& base, engine::PlistSheet& out, std::string& problem) const {
    // Only sheets that parsed are cached; a missing or broken one is tried again and reports its
    // problem on each call.
    auto cached = sheets_.find(base);
    if (cached != sheets_.end()) {
        out = cached->second;
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!engine::readFileBytes(path(base + ".plist"), bytes)) {
        problem = base + ".plist: missing";
        return false;
    }
    if (!engine::parseSpriteSheetPlist(std::string(bytes.begin(), bytes.end()), base + ".plist", out,
                                       problem))
        return false;
    sheets_[base] = out;
    return true;
}

bool BuiltArt::image(const std::string& file, engine::Image& out, std::string& problem) const {
    std::vector<uint8_t> bytes;
    if (!engine::readFileBytes(path(file), bytes)) {
        problem = file + ": missing";
        return false;
    }
    return engine::decodePng(bytes, file, out, problem);
}

std::vector<std::string> BuiltArt::sheetFiles(const std::string& scene, int profileWidth) const {
    std::vector<std::string> out;
    for (const artgen::SceneSpec& s : manifest_.scenes) {
        if (s.name != scene)
            continue;
        for (const std::string& name : s.sheets) {
            const artgen::SheetSpec* sheet = manifest_.sheet(name);
            // A sheet without a variant for this width yields an empty base name and is left out
            // of the list.
            const std::string base = sheet ? sheet->fileBaseFor(profileWidth) : std::string();
            if (!base.empty())
                out.push_back(base);
        }
    }
    return out;
}

bool BuiltArt::frameSize(const std::string& scene, int profileWidth, const std::string& frame,
                         engine::Size& out) const {
    for (const std::string& base : sheetFiles(scene, profileWidth)) {
        engine::PlistSheet sheet;
        std::string problem;
        // The local variable sheet hides the method of the same name, hence this->. A sheet that
        // cannot be loaded is skipped and its message dropped, so the caller only sees that the
        // frame was not found.
        if (!this->sheet(base, sheet, problem))
            continue;
        for (const engine::PlistFrame& f : sheet.frames) {
            if (f.name == frame) {
                out = f.frame.size;
                return true;
            }
        }
    }
    return false;
}

} // namespace arttest
