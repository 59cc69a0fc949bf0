// Writing and checking ghost files.
#include "ghost/GhostFile.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifndef MORVASSO_VERSION
#error "MORVASSO_VERSION must name the game version"
#endif

namespace {

// Three parts times x, y and rotation. GhostFile::kBytesPerFrame has to stay four times this
// number: packPoses sizes its buffer by that constant and computes its offsets from this one.
constexpr int kChannels = 9;

// Keeps the low eight bits only, which lets the wider writers pass their value on without masking
// it first.
void putU8(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xff));
}
// Low byte first, whatever the machine's own order: a width of 480 (0x01E0) is written as E0 01.
void putU16(std::string& out, unsigned v) {
    putU8(out, v);
    putU8(out, v >> 8);
}
void putU32(std::string& out, uint32_t v) {
    putU16(out, v & 0xffff);
    putU16(out, v >> 16);
}

// Reads the file's little-endian fields in sequence. Each read checks what is left and answers
// false instead of passing the end, so calls can be chained with || and the first short field
// stops the chain. The reader keeps a reference, so the string has to outlive it.
class Reader {
  public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool u8(unsigned& v) {
        if (pos_ + 1 > bytes_.size())
            return false;
        v = static_cast<unsigned char>(bytes_[pos_++]);
        return true;
    }
    bool u16(unsigned& v) {
        unsigned lo, hi;
        if (!u8(lo) || !u8(hi))
            return false;
        v = lo | (hi << 8);
        return true;
    }
    bool u32(uint32_t& v) {
        unsigned lo, hi;
        if (!u16(lo) || !u16(hi))
            return false;
        v = static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
        return true;
    }
    // The subtraction cannot wrap, because pos_ never passes the size. Comparing n with the
    // remainder also avoids the sum pos_ + n, which a huge count could overflow.
    bool bytes(size_t n, std::string& out) {
        if (n > bytes_.size() - pos_)
            return false;
        out.assign(bytes_, pos_, n);
        pos_ += n;
        return true;
    }
    size_t position() const { return pos_; }

  private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

// The float's bit pattern as an integer, copied with memcpy because a pointer cast would break the
// aliasing rules. Differences of these integers are exact, where float subtraction could round.
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Fixes the channel order of the format: part p owns channels 3p to 3p + 2, so the back wheel's y
// is channel 4. frameOf has to use the same order.
void channelsOf(const GhostFrame& f, float out[kChannels]) {
    const GhostPose* parts[3] = {&f.chassis, &f.backWheel, &f.frontWheel};
    for (int p = 0; p < 3; ++p) {
        out[p * 3 + 0] = parts[p]->x;
        out[p * 3 + 1] = parts[p]->y;
        out[p * 3 + 2] = parts[p]->rotation;
    }
}
void frameOf(const float in[kChannels], GhostFrame& f) {
    GhostPose* parts[3] = {&f.chassis, &f.backWheel, &f.frontWheel};
    for (int p = 0; p < 3; ++p) {
        parts[p]->x = in[p * 3 + 0];
        parts[p]->y = in[p * 3 + 1];
        parts[p]->rotation = in[p * 3 + 2];
    }
}

// Byte plane b, channel c, frame i sits at ((b * kChannels) + c) * n + i.
std::string packPoses(const GhostTrack& track, size_t n) {
    std::string planes(n * GhostFile::kBytesPerFrame, '\0');
    size_t i = 0;
    for (const auto& level : track.levels) {
        // Starting again from zero makes the first frame of each level hold its full bits, so no
        // level depends on the one before. unpackPoses resets at the same place.
        uint32_t previous[kChannels] = {};
        for (const GhostFrame& frame : level) {
            float values[kChannels];
            channelsOf(frame, values);
            for (int c = 0; c < kChannels; ++c) {
                const uint32_t bits = bitsOf(values[c]);
                // Going from 1.0 (0x3F800000) to 0.5 (0x3F000000) gives 0xFF800000; adding that to
                // the old bits overflows and leaves 0x3F000000 again.
                const uint32_t delta = bits - previous[c]; // wraps, and unwraps on reading
                previous[c] = bits;
                for (int b = 0; b < 4; ++b)
                    planes[(static_cast<size_t>(b) * kChannels + c) * n + i] =
                        static_cast<char>((delta >> (8 * b)) & 0xff);
            }
            // Counts frames across all levels, because every plane spans the whole run. With n =
            // 100, byte 1 of channel 2 in frame 1 lands at (1 * 9 + 2) * 100 + 1 = 1101.
            ++i;
        }
    }
    return planes;
}

// Undoes packPoses. The caller must already have sized the levels to n frames in total, and planes
// must hold n * kBytesPerFrame bytes, since the offsets are not checked here.
bool unpackPoses(const std::string& planes, GhostTrack& track, size_t n, std::string& error) {
    size_t i = 0;
    for (auto& level : track.levels) {
        uint32_t previous[kChannels] = {};
        for (GhostFrame& frame : level) {
            float values[kChannels];
            for (int c = 0; c < kChannels; ++c) {
                uint32_t delta = 0;
                for (int b = 0; b < 4; ++b)
                    delta |= static_cast<uint32_t>(static_cast<unsigned char>(
                                 planes[(static_cast<size_t>(b) * kChannels + c) * n + i]))
                             << (8 * b);
                previous[c] += delta;
                values[c] = floatOf(previous[c]);
                // Any four bytes form some float, so infinities and NaN can come out of a stream
                // that unpacked correctly. They are refused here, before they can become a
                // sprite's position.
                if (!std::isfinite(values[c])) {
                    error = "pose " + std::to_string(i) + " is not a number";
                    return false;
                }
            }
            frameOf(values, frame);
            ++i;
        }
    }
    return true;
}

// Inflates exactly `expected` bytes; a stream that holds more or less is refused, so a
// small file can never make us allocate more than its header promised.
bool inflateExactly(const std::string& compressed, size_t expected, std::string& out) {
    // The buffer is taken in full before inflating. decode has bounded the frame count by then, so
    // it is at most 216000 * 36 = 7776000 bytes, which also fits zlib's uInt.
    out.assign(expected, '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(expected);
    int rc = inflate(&z, Z_FINISH);
    // Three conditions together: the stream reached its end, it filled the buffer exactly, and no
    // input is left over. A longer stream runs out of output space and does not reach
    // Z_STREAM_END.
    const bool complete = rc == Z_STREAM_END && z.total_out == expected && z.avail_in == 0;
    inflateEnd(&z);
    return complete;
}

} // namespace

const char* GhostFile::gameVersion() {
    return MORVASSO_VERSION;
}

std::string GhostFile::fileName(kGameMode mode, int width, int height) {
    return std::string("ghost_") + gameModeName(mode) + "_" + std::to_string(width) + "x" +
           std::to_string(height) + ".bin";
}

// Writes the fields in the order decode reads them, so a change here needs the same change there
// and a new kFormat. Limits are not checked on this side: a track without levels, or with an empty
// one, encodes but is refused by decode.
std::string GhostFile::encode(const GhostTrack& track) {
    const size_t n = track.frameCount();
    std::string out = kMagic;
    putU16(out, kFormat);
    // The length goes into a single byte, so a longer version is cut to 255 to keep the count and
    // the bytes that follow in step.
    const std::string version = track.version.substr(0, 255);
    putU8(out, static_cast<unsigned>(version.size()));
    out += version;
    putU8(out, static_cast<unsigned>(track.mode));
    putU8(out, static_cast<unsigned>(track.tires));
    putU16(out, static_cast<unsigned>(track.width));
    putU16(out, static_cast<unsigned>(track.height));
    putU32(out, static_cast<uint32_t>(track.score));
    putU8(out, static_cast<unsigned>(track.levels.size()));
    for (const auto& level : track.levels)
        putU32(out, static_cast<uint32_t>(level.size()));

    const std::string planes = packPoses(track, n);
    uLongf packedSize = compressBound(static_cast<uLong>(planes.size()));
    std::string packed(packedSize, '\0');
    // The fastest level: it is written on the frame that ends a race, and the best level
    // saves only a few per cent more (bench/ghost_cost).
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(planes.data()), static_cast<uLong>(planes.size()), Z_BEST_SPEED);
    // compressBound gave the worst case; compress2 has put the real length in packedSize, and the
    // unused tail must go before the size and the checksum are written.
    packed.resize(packedSize);
    putU32(out, static_cast<uint32_t>(packed.size()));
    out += packed;
    // The checksum is computed before putU32 appends anything, so it covers every byte so far and
    // not itself.
    putU32(out, static_cast<uint32_t>(
                    crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()))));
    return out;
}

// Works on a local track and moves it to out as the last step, so a refused file leaves out as it
// was. The order of the checks matters: total size, magic and checksum come before any field is
// used, and each count is bounded before memory is sized by it.
bool GhostFile::decode(const std::string& bytes, GhostTrack& out, std::string& error) {
    const size_t magicLength = std::strlen(kMagic);
    if (bytes.size() > kMaxFileBytes) {
        error = "larger than any ghost";
        return false;
    }
    if (bytes.compare(0, magicLength, kMagic) != 0) {
        error = "not a ghost file";
        return false;
    }
    // Guarantees that the subtraction below cannot wrap and that the last four bytes do not
    // overlap the magic.
    if (bytes.size() < magicLength + 4) {
        error = "cut short";
        return false;
    }
    const size_t body = bytes.size() - 4;
    uint32_t stored = 0;
    {
        Reader tail(bytes);
        std::string skip;
        tail.bytes(body, skip);
        tail.u32(stored);
    }
    const uint32_t actual = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(body)));
    if (stored != actual) {
        error = "checksum does not match: damaged";
        return false;
    }

    // With the checksum cut off, the reader's end is the end of the poses, and the position test
    // further down can demand an exact fit.
    const std::string content = bytes.substr(0, body);
    Reader r(content);
    std::string skip;
    r.bytes(magicLength, skip);
    unsigned format = 0, versionLength = 0, mode = 0, tires = 0, width = 0, height = 0, levels = 0;
    uint32_t score = 0;
    GhostTrack track;
    if (!r.u16(format)) {
        error = "cut short";
        return false;
    }
    // Tested before the remaining fields are read, because another format could lay them out
    // differently.
    if (format != static_cast<unsigned>(kFormat)) {
        error = "format " + std::to_string(format) + " is not " + std::to_string(kFormat);
        return false;
    }
    if (!r.u8(versionLength) || !r.bytes(versionLength, track.version) || !r.u8(mode) || !r.u8(tires) ||
        !r.u16(width) || !r.u16(height) || !r.u32(score) || !r.u8(levels)) {
        error = "cut short";
        return false;
    }
    if (mode != kGameModeJuice && mode != kGameModeTimeTrial) {
        error = "mode " + std::to_string(mode) + " keeps no ghost";
        return false;
    }
    if (tires > 2) {
        error = "tires " + std::to_string(tires) + " do not exist";
        return false;
    }
    if (width == 0 || height == 0) {
        error = "no window size";
        return false;
    }
    if (levels < 1 || levels > static_cast<unsigned>(kMaxLevels)) {
        error = std::to_string(levels) + " levels";
        return false;
    }
    size_t total = 0;
    track.levels.resize(levels);
    for (unsigned i = 0; i < levels; ++i) {
        uint32_t frames = 0;
        if (!r.u32(frames)) {
            error = "cut short";
            return false;
        }
        // frames is bounded by itself first, so the sum with total stays small. Two levels of
        // 200000 and 20000 frames each pass alone, but 220000 exceeds the 216000 allowed for the
        // whole run.
        if (frames == 0 || frames > kMaxFrames || total + frames > kMaxFrames) {
            error = "more frames than a ghost keeps, or a level without any";
            return false;
        }
        total += frames;
        track.levels[i].resize(frames);
    }
    uint32_t packedSize = 0;
    std::string packed;
    if (!r.u32(packedSize) || !r.bytes(packedSize, packed)) {
        error = "cut short";
        return false;
    }
    if (r.position() != content.size()) {
        error = "bytes after the poses";
        return false;
    }
    std::string planes;
    if (!inflateExactly(packed, total * kBytesPerFrame, planes)) {
        error = "poses do not unpack to the frames the header names";
        return false;
    }
    if (!unpackPoses(planes, track, total, error))
        return false;
    track.mode = static_cast<kGameMode>(mode);
    track.tires = static_cast<int>(tires);
    track.width = static_cast<int>(width);
    track.height = static_cast<int>(height);
    // encode stored the score's bits as unsigned; the cast back restores a negative score too.
    track.score = static_cast<int>(score);
    out = std::move(track);
    return true;
}

// Decodes into its own track so that out also stays untouched when only the version is wrong. The
// versions must match exactly; there is no ordering between them.
bool GhostFile::accept(const std::string& bytes, GhostTrack& out, std::string& error) {
    GhostTrack track;
    if (!decode(bytes, track, error))
        return false;
    if (track.version != gameVersion()) {
        error = "driven by game " + track.version + ", this is " + gameVersion();
        return false;
    }
    out = std::move(track);
    return true;
}

bool GhostFile::load(const std::string& path, GhostTrack& out, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot be read";
        return false;
    }
    std::string bytes;
    char buffer[65536];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, n);
        // Stops at most one buffer past the limit, so an oversized file is not read into memory
        // whole. The file is closed before the result is reported.
        if (bytes.size() > kMaxFileBytes) {
            tooLarge = true;
            break;
        }
    }
    std::fclose(f);
    if (tooLarge) {
        error = path + ": larger than any ghost";
        return false;
    }
    std::string why;
    if (!accept(bytes, out, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

bool GhostFile::save(const GhostTrack& track, const std::string& path, std::string& error) {
    return writeFile(encode(track), path, error);
}

// The temporary file sits in the target's folder because rename replaces a file in one step only
// within one file system. On failure the temporary is removed and a previous target stays in
// place.
bool GhostFile::writeFile(const std::string& bytes, const std::string& path, std::string& error) {
    const std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = temporary + ": cannot be written";
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The data has to reach the disk before the rename; otherwise a power loss could leave the new
    // name on an incomplete file.
    ok = ok && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    // fclose stands first so that the file is closed even after a failed write; its own failure
    // counts as well.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = path + ": cannot be written";
        return false;
    }
    const size_t slash = path.find_last_of('/');
    // "a/b.bin" gives "a", "/b.bin" gives "/", and a bare file name gives the current folder.
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    // Syncing the folder makes the rename itself last through a power loss. The new file is
    // already in place, so a failure here does not change the answer.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}
