// Feeds arbitrary text to the replay reader. Random bytes almost never carry a right
// checksum, so when the first byte is odd the driver signs the rest itself and the fuzzer
// reaches the header and event lines; otherwise the text goes in exactly as given. A
// refusal names the file; an accepted replay writes out and reads back to the same events.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ReplayCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        char sum[32];
        std::snprintf(sum, sizeof sum, "checksum %08lx\n", ReplayCodec::crc(text));
        text += sum;
    }
    Replay replay;
    std::string error;
    if (!ReplayCodec::parse(text, "fuzz.replay", replay, error)) {
        if (error.find("fuzz.replay") == std::string::npos)
            std::abort();
        return 0;
    }
    Replay again;
    if (!ReplayCodec::parse(ReplayCodec::write(replay), "again.replay", again, error) ||
        !(again.events == replay.events) || again.frames != replay.frames || again.seed != replay.seed)
        std::abort();
    return 0;
}
