// Feeds arbitrary bytes to the verifier's reader of submitted races: plain text, zlib or
// gzip, inflated with a ceiling, then the replay reader. When the first byte is odd the
// driver compresses the rest itself, so the fuzzer also reaches the replay reader through
// the inflater. A refusal says why; an accepted race packs and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RaceInput.h"
#include "ReplayCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        bytes = RaceInput::compress(bytes);
    Replay race;
    std::string error;
    if (!RaceInput::decode(bytes, race, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    Replay again;
    if (!RaceInput::decode(RaceInput::compress(ReplayCodec::write(race)), again, error) ||
        ReplayCodec::write(again) != ReplayCodec::write(race))
        std::abort();
    return 0;
}
