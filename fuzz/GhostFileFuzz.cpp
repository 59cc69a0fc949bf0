// Feeds arbitrary bytes to the ghost file reader (ghosts come from disk and from the
// leaderboard service). Random bytes almost never carry the right checksum, so when the
// first byte is odd the driver appends a correct one and the fuzzer reaches the header,
// the counts and the compressed poses; otherwise the bytes go in exactly as given. The
// reader must refuse with a reason or accept; an accepted ghost writes out and reads back
// to the same poses.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ghost/GhostFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
    }
    GhostTrack track;
    std::string error;
    if (!GhostFile::decode(bytes, track, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    GhostTrack again;
    if (!GhostFile::decode(GhostFile::encode(track), again, error) || !(again.levels == track.levels) ||
        again.mode != track.mode || again.width != track.width || again.score != track.score)
        std::abort();
    return 0;
}
