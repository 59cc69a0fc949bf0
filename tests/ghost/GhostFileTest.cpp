// The ghost file: what is written reads back bit for bit, and every kind of damaged or
// hostile file is refused with its reason instead of being trusted.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ghost/GhostFile.h"

namespace {

// The two levels have different lengths, 500 and 577 frames, so frame counts that are swapped or
// shared between levels would show when the file is read back.
GhostTrack twoLevels() {
    GhostTrack t;
    t.version = GhostFile::gameVersion();
    t.mode = kGameModeTimeTrial;
    t.width = 800;
    t.height = 480;
    t.tires = 2;
    t.score = 123456;
    for (int level = 0; level < 2; ++level) {
        t.levels.emplace_back();
        for (int i = 0; i < 500 + level * 77; ++i) {
            GhostFrame f;
            f.chassis = {i * 3.3f + level, 200 + std::sin(i * 0.05f) * 40, -i * 0.7f};
            f.backWheel = {f.chassis.x - 25.5f, f.chassis.y - 12, i * -33.1f};
            // Differs from the back wheel's angle by a thousandth at most, a gap that coarse
            // rounding would lose.
            f.frontWheel = {f.chassis.x + 25.5f, f.chassis.y - 12.25f, i * -33.1f + 1e-3f};
            t.levels.back().push_back(f);
        }
    }
    // Values a float track can hold that a careless codec would lose.
    t.levels[0][0].chassis = {-0.0f, std::numeric_limits<float>::denorm_min(), -1e30f};
    return t;
}

// Least significant byte first. Each char passes through unsigned char because a plain char may be
// signed, and a byte such as 0xff would then spread ones over the whole word. Four bytes must be
// present from the given position.
uint32_t readU32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
// Overwrites four bytes in place and does not grow the string, so callers append room first.
void writeU32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
// A forger's edit: the checksum is recomputed, so only the reader's own checks stand.
std::string resealed(std::string bytes) {
    // Drops the old checksum, the last four bytes, so the input must be at least that long. The
    // new one is computed over all that is left.
    bytes.resize(bytes.size() - 4);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    bytes.append(4, '\0');
    writeU32(bytes, bytes.size() - 4, crc);
    return bytes;
}

// Offsets in the header of a file written by twoLevels().
size_t headerAfterVersion() {
    return std::strlen(GhostFile::kMagic) + 2 + 1 + std::strlen(GhostFile::gameVersion());
}
// The helpers from here on build on one another, so a change to the header's layout has to be
// followed through the whole chain.
size_t modeAt() {
    return headerAfterVersion();
}
size_t levelCountAt() {
    return headerAfterVersion() + 1 + 1 + 2 + 2 + 4;
}
size_t firstLevelFramesAt() {
    return levelCountAt() + 1;
}
size_t packedSizeAt() {
    // Skips one 32-bit frame count for each of the two levels; a file with another number of
    // levels would need a different offset.
    return firstLevelFramesAt() + 4 * 2;
}

std::string packed(const std::string& planes) {
    // compressBound gives the largest size the result can need. compress2 then stores the real
    // length in the same variable, and the string is cut to it.
    uLongf size = compressBound(static_cast<uLong>(planes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(planes.data()),
              static_cast<uLong>(planes.size()), 9);
    out.resize(size);
    return out;
}
// The file with its poses replaced by another zlib stream.
std::string withPoses(const std::string& good, const std::string& stream) {
    std::string bytes = good.substr(0, packedSizeAt());
    bytes.append(4, '\0');
    writeU32(bytes, packedSizeAt(), static_cast<uint32_t>(stream.size()));
    bytes += stream;
    // Room for a checksum: resealed removes the last four bytes before it computes a new one, and
    // would otherwise eat the end of the stream.
    bytes.append(4, '\0');
    return resealed(bytes);
}

} // namespace

TEST(GhostFile, WhatIsWrittenReadsBackBitForBit) {
    const GhostTrack track = twoLevels();
    GhostTrack back;
    std::string error;
    ASSERT_TRUE(GhostFile::accept(GhostFile::encode(track), back, error)) << error;
    EXPECT_EQ(back.version, track.version);
    EXPECT_EQ(back.mode, track.mode);
    EXPECT_EQ(back.width, 800);
    EXPECT_EQ(back.height, 480);
    EXPECT_EQ(back.tires, 2);
    EXPECT_EQ(back.score, 123456);
    ASSERT_EQ(back.levels.size(), 2u);
    EXPECT_EQ(back.levels, track.levels);
    // Ordinary float equality takes -0 and 0 as equal, so comparing the levels could miss a lost
    // sign.
    EXPECT_TRUE(std::signbit(back.levels[0][0].chassis.x)) << "negative zero kept";
}

TEST(GhostFile, EveryDamagedOrForgedFileIsRefusedWithItsReason) {
    const std::string good = GhostFile::encode(twoLevels());
    // The frames of both levels together, 1077, which the forged pose data needs to have the right
    // length.
    const size_t frames = 500 + 577;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::string flipped = good;
    // A single bit in the middle, left unsealed so that the checksum has to catch it.
    flipped[good.size() / 2] ^= 0x10;
    std::string practice = good;
    practice[modeAt()] = static_cast<char>(kGameModePractice);
    std::string noLevels = good;
    noLevels[levelCountAt()] = 0;
    std::string emptyLevel = good;
    writeU32(emptyLevel, firstLevelFramesAt(), 0);
    std::string beyondCap = good;
    // The first level now claims the full cap while the second still has its 577 frames, so the
    // sum goes over it.
    writeU32(beyondCap, firstLevelFramesAt(), static_cast<uint32_t>(GhostFile::kMaxFrames));
    // Exactly as long as the header demands, so the length check passes and only the value can be
    // refused.
    std::string nanPlanes(frames * GhostFile::kBytesPerFrame, '\0');
    // Channel 0 of frame 0 with all exponent bits set: not a number.
    nanPlanes[(3 * 9 + 0) * frames] = static_cast<char>(0x7f);
    // The data is stored in planes, each with one byte of one channel for all frames, nine
    // channels to a byte position. Plane 27 gives the top byte and plane 18 the next, so the first
    // float becomes 0x7fc00000, a NaN.
    nanPlanes[(2 * 9 + 0) * frames] = static_cast<char>(0xc0);
    // The extra bytes go in before the old checksum, which resealing then replaces with one that
    // covers them.
    std::string trailing = good.substr(0, good.size() - 4) + "xx" + good.substr(good.size() - 4);

    // The first five are plain damage and must fail on the magic or the checksum. All the others
    // carry a valid checksum, so each has to be stopped by its own check. The 16 MiB of zeros pack
    // into a small stream, and the reader must not unpack more than 1077 frames call for.
    const Case cases[] = {
        {"empty", "", "not a ghost file"},
        {"some other file", "MORVASSO-REPLAY 1\nversion=0.1.0\n", "not a ghost file"},
        {"cut in the header", good.substr(0, 20), "checksum"},
        {"cut in the poses", good.substr(0, good.size() - 100), "checksum"},
        {"one bit flipped", flipped, "checksum"},
        {"practice has no ghost", resealed(practice), "keeps no ghost"},
        {"no level", resealed(noLevels), "levels"},
        {"a level without frames", resealed(emptyLevel), "without any"},
        {"more frames than a ghost keeps", resealed(beyondCap), "more frames"},
        {"a small stream that unpacks to far more than the header says",
         withPoses(good, packed(std::string(16u << 20, '\0'))), "do not unpack"},
        {"poses short of the header", withPoses(good, packed(std::string(100, '\0'))), "do not unpack"},
        {"a pose that is not a number", withPoses(good, packed(nanPlanes)), "not a number"},
        {"bytes after the poses", resealed(trailing), "after the poses"},
    };
    for (const Case& c : cases) {
        GhostTrack out;
        std::string error;
        EXPECT_FALSE(GhostFile::decode(c.bytes, out, error)) << c.what;
        // Matching the reason shows that the intended check refused the file and not an earlier
        // one.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    // Sanity of the forger's tools: resealing an untouched file keeps it good.
    GhostTrack out;
    std::string error;
    EXPECT_TRUE(GhostFile::decode(resealed(good), out, error)) << error;
    // The size field and the checksum take four bytes each, hence the 8. If this sum fails, the
    // offsets above no longer fit the format and the forged cases edit the wrong bytes.
    EXPECT_EQ(readU32(good, packedSizeAt()) + packedSizeAt() + 8, good.size());
}

TEST(GhostFile, ARunOfAnotherGameBuildIsReadButNotAccepted) {
    GhostTrack other = twoLevels();
    other.version = "0.0.1-other";
    GhostTrack out;
    std::string error;
    // decode judges only whether the file is sound; accept also asks for the running game's
    // version, and its message names the one it found.
    EXPECT_TRUE(GhostFile::decode(GhostFile::encode(other), out, error)) << error;
    EXPECT_FALSE(GhostFile::accept(GhostFile::encode(other), out, error));
    EXPECT_NE(error.find("0.0.1-other"), std::string::npos) << error;
}
