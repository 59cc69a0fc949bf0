// Writes the binary seed inputs of the image and texture fuzzers with the engine's own
// encoders, so the corpus starts from files the game really reads without committing
// binaries: <dir>/fuzz_png/*, <dir>/fuzz_pvr_ccz/*, <dir>/fuzz_sprite_sheet_plist/*,
// <dir>/fuzz_ghost_file/* (each with the driver's leading byte: 0, taken as it is).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "ghost/GhostFile.h"

namespace {

// Pixels go in row by row, four bytes each, so the buffer ends up at exactly width * height * 4
// bytes. At the largest size used here, 4x5, the last pixel is {120, 240, 128, 195}; the casts
// begin to wrap at x = 7 or y = 5.
engine::Image gradient(int width, int height) {
    engine::Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.rgba.insert(image.rgba.end(),
                              {uint8_t(x * 40), uint8_t(y * 60), 128, uint8_t(255 - x * 20)});
    return image;
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty input counts as written, since fwrite then returns 0 and the size is 0 too.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result matters
    // as well, because buffered bytes may only fail to reach the disk at this point.
    return std::fclose(f) == 0 && ok;
}

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    return writeFile(path, std::string(bytes.begin(), bytes.end()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // Directories that exist already are accepted, so the tool can run again over the same output
    // and replace its files.
    for (const char* target : {"fuzz_png", "fuzz_pvr_ccz", "fuzz_sprite_sheet_plist", "fuzz_ghost_file"})
        std::filesystem::create_directories(out / target);

    // Once ok turns false, each later && chain stops before it encodes or writes. Seeds written
    // before the failure stay on disk.
    bool ok = true;
    const struct { int w, h; } sizes[] = {{1, 1}, {3, 2}, {4, 5}};
    for (const auto& s : sizes) {
        const engine::Image image = gradient(s.w, s.h);
        const std::string name = std::to_string(s.w) + "x" + std::to_string(s.h);
        std::vector<uint8_t> png, pvr;
        ok = ok && engine::encodePng(image, png) && writeFile(out / "fuzz_png" / (name + ".png"), png);
        ok = ok && engine::encodePvrCcz(image, pvr) &&
             writeFile(out / "fuzz_pvr_ccz" / (name + ".pvr.ccz"), pvr);
    }

    engine::PlistSheet sheet;
    sheet.textureFileName = "race_sheet_000-480x320.pvr.ccz";
    sheet.textureSize = engine::Size(64, 32);
    engine::PlistFrame plain;
    plain.name = "car_normal.png";
    plain.frame = engine::Rect(0, 0, 20, 10);
    plain.sourceSize = engine::Size(22, 12);
    plain.offset = engine::Vec2(1, -1);
    // Copied only after the source size and offset are set, so the turned frame shares both. Its
    // rectangle starts at x 20, where the plain one ends, and fits the 64x32 texture whichever way
    // round its 8 by 12 is read.
    engine::PlistFrame turned = plain;
    turned.name = "wheel.png";
    turned.frame = engine::Rect(20, 0, 8, 12);
    turned.rotated = true;
    sheet.frames = {plain, turned};
    ok = ok && writeFile(out / "fuzz_sprite_sheet_plist" / "two_frames.plist",
                         engine::writeSpriteSheetPlist(sheet));
    // A ghost of two short levels, as a race leaves it.
    GhostTrack ghost;
    ghost.version = GhostFile::gameVersion();
    ghost.mode = kGameModeTimeTrial;
    ghost.width = 480;
    ghost.height = 320;
    ghost.score = 1234;
    for (int level = 0; level < 2; ++level) {
        ghost.levels.emplace_back();
        for (int i = 0; i < 12; ++i) {
            GhostFrame f;
            // The chassis comes first because both wheels are placed from it. At i = 11 it is
            // {49.5, 226.5, -16.5}, which puts the wheels at x 28.5 and 70.5, both at y 213.5.
            // Nothing here depends on level, so the two levels are equal.
            f.chassis = {i * 4.5f, 232 - i * 0.5f, -i * 1.5f};
            f.backWheel = {f.chassis.x - 21, f.chassis.y - 13, i * -30.0f};
            f.frontWheel = {f.chassis.x + 21, f.chassis.y - 13, i * -30.0f};
            ghost.levels.back().push_back(f);
        }
    }
    // The count form of the string constructor is needed for the leading byte: built from the
    // literal "\0", the string would be empty and the prefix lost.
    ok = ok &&
         writeFile(out / "fuzz_ghost_file" / "two_levels", std::string(1, '\0') + GhostFile::encode(ghost));
    if (!ok) {
        std::fprintf(stderr, "fuzz_seed_writer: cannot write seeds into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
