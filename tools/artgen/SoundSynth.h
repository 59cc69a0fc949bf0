// Synthesises the game's sounds from short recipes (JSON): a few voices with a waveform,
// a pitch sweep and an envelope, or a looping tune written as notes. Noise comes from a
// fixed-seed generator, so a recipe always gives the same samples.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

struct Pcm {
    int sampleRate = 22050;
    std::vector<int16_t> samples; // mono
};

class SoundSynth {
  public:
    static bool synthesise(const std::string& recipeText, const std::string& fileName, Pcm& out,
                           std::string& error);
    // Frequency of a note name such as "A4" (440 Hz), "C#5" or "Eb3"; 0 when not a note.
    static double noteFrequency(const std::string& note);
};

} // namespace artgen
