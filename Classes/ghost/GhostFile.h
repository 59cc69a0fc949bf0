// The ghost file: one recorded race's car track, kept in the data folder per mode and
// window size and also served by the leaderboard for the runs behind its entries.
//
//   "MORVASSO-GHOST" format(u16)      then, little-endian:
//   version (u8 length + bytes)  mode(u8) tires(u8) width(u16) height(u16) score(i32)
//   levels(u8)  frames per level (u32 each)
//   compressed size (u32)  zlib stream of the poses
//   crc-32 (u32) of every byte before it
//
// The poses are nine floats a frame (x, y, rotation of chassis, back wheel, front
// wheel); each is stored as its bits minus the bits of the same value one frame earlier
// (wrapping), grouped by byte: a car that moves smoothly leaves small differences whose
// high bytes are long runs zlib packs well (about half the raw size; see bench/). Files come from
// the network and from disk, so the reader checks everything and never trusts a count
// before it has bounded it.
#pragma once
#include <string>

#include "ghost/GhostTrack.h"

class GhostFile {
  public:
    static constexpr const char* kMagic = "MORVASSO-GHOST";
    static constexpr int kFormat = 1;
    static constexpr int kMaxLevels = 16;
    // An hour of racing at 60 frames a second; a longer run keeps its first hour.
    static constexpr size_t kMaxFrames = 60u * 60u * 60u;
    static constexpr size_t kBytesPerFrame = 9 * 4;
    static constexpr size_t kMaxFileBytes = 64u + 255u + 4u * kMaxLevels + kMaxFrames * kBytesPerFrame * 2;

    static std::string encode(const GhostTrack& track);
    // Format, bounds and checksum; false with the reason. Does not judge the version.
    static bool decode(const std::string& bytes, GhostTrack& out, std::string& error);
    // decode() plus: refuses a run of another game build.
    static bool accept(const std::string& bytes, GhostTrack& out, std::string& error);
    static bool load(const std::string& path, GhostTrack& out, std::string& error);
    // Written beside the target and renamed over it: a reader never sees half a file.
    static bool save(const GhostTrack& track, const std::string& path, std::string& error);
    // The same for bytes already encoded.
    static bool writeFile(const std::string& bytes, const std::string& path, std::string& error);

    // "ghost_juice_480x320.bin"
    static std::string fileName(kGameMode mode, int width, int height);
    // What a ghost of this build records as its version.
    static const char* gameVersion();
};
