// A submitted race as bytes: the replay text, either as it is or compressed with zlib or
// gzip (the form the game sends). Decompression stops at the largest replay the codec
// reads, so a small file that inflates to gigabytes costs no more than that.
#pragma once
#include <string>

#include "Replay.h"

class RaceInput {
  public:
    // False with the reason: damaged compression, too large once inflated, or a replay
    // the codec refuses.
    static bool decode(const std::string& bytes, Replay& out, std::string& error);
    static bool inflateLimited(const std::string& bytes, size_t limit, std::string& out, std::string& error);
    // zlib at its best compression: what the game sends.
    static std::string compress(const std::string& text);
};
