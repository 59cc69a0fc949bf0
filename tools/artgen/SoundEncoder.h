// Writes synthesised sound as a 16-bit PCM WAV file or as an MP3 stream (libmp3lame).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "SoundSynth.h"

namespace artgen {

class SoundEncoder {
  public:
    static std::vector<uint8_t> wav(const Pcm& pcm);
    // Constant bit rate, no VBR info tag, so the bytes depend only on the samples.
    static bool mp3(const Pcm& pcm, std::vector<uint8_t>& out, std::string& error);
};

} // namespace artgen
