// Sound synthesis and the built sound files.
#include <gtest/gtest.h>

#include <cmath>

#include "BuiltArt.h"
#include "SoundEncoder.h"
#include "SoundSynth.h"

namespace {

using artgen::SoundSynth;

// Each semitone multiplies the frequency by 2^(1/12), counted from A4 = 440 Hz. C4 lies nine
// below: 440 * 2^(-9/12) = 261.626. The last four names are malformed (unknown letter, no octave,
// two-digit octave, unknown accidental) and must give 0.
TEST(SoundSynth, NoteNamesGiveEqualTemperedFrequencies) {
    struct Case {
        const char* note;
        double hz;
    } cases[] = {{"A4", 440.0},   {"A5", 880.0}, {"C4", 261.626}, {"C#5", 554.365}, {"Eb3", 155.563},
                 {"B2", 123.471}, {"H4", 0},     {"C", 0},        {"C10", 0},       {"Cx4", 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(SoundSynth::noteFrequency(c.note), c.hz, 0.01) << c.note;
}

// With no attack or release the square wave stands at full level from start to end, so length,
// pitch and peak can be read straight from the samples.
TEST(SoundSynth, AToneHasItsPitchLengthAndPeak) {
    artgen::Pcm pcm;
    std::string error;
    ASSERT_TRUE(SoundSynth::synthesise(
        R"({"sampleRate": 8000, "peak": 0.5, "voices": [{"wave": "square", "length": 0.5, "from": 100,
            "attack": 0, "release": 0}]})",
        "tone.json", pcm, error))
        << error;
    // 0.5 s at 8000 samples per second.
    ASSERT_EQ(pcm.samples.size(), 4000u);
    int crossings = 0, loudest = 0;
    for (size_t i = 1; i < pcm.samples.size(); ++i) {
        crossings += (pcm.samples[i - 1] < 0) != (pcm.samples[i] < 0);
        loudest = std::max(loudest, std::abs(int(pcm.samples[i])));
    }
    EXPECT_NEAR(crossings, 100, 2); // 50 cycles, two sign changes each
    // A peak of 0.5 is half of the 16-bit full scale: 0.5 * 32768 = 16384, give or take rounding.
    EXPECT_NEAR(loudest, 16384, 2);
}

TEST(SoundSynth, MusicLoopsAreExactlyTheirBeatsLongAndNoiseIsRepeatable) {
    // The notes fill only 1 + 1 + 0.5 + 0.5 = 3 of the 4 beats, so the expected length shows that
    // "beats" sets the loop's length, not the notes.
    const std::string recipe = R"({"sampleRate": 10000, "music": {"bpm": 120, "beats": 4,
        "tracks": [{"wave": "noise", "notes": "x/1 -/1 x/0.5 C4/0.5"}]}})";
    artgen::Pcm a, b;
    std::string error;
    ASSERT_TRUE(SoundSynth::synthesise(recipe, "loop.json", a, error)) << error;
    ASSERT_TRUE(SoundSynth::synthesise(recipe, "loop.json", b, error)) << error;
    EXPECT_EQ(a.samples.size(), 20000u); // 4 beats at 120 bpm = 2 s
    EXPECT_TRUE(a.samples == b.samples);
}

TEST(SoundSynth, RejectsBadRecipesNamingTheFile) {
    // In order: no JSON, no voices, a sample rate too low, a note without a length, an unknown
    // note, a negative length and a tempo of zero.
    const char* cases[] = {
        "not json",
        R"({"voices": []})",
        R"({"sampleRate": 5, "voices": [{}]})",
        R"({"music": {"bpm": 120, "tracks": [{"notes": "C4"}]}})",
        R"({"music": {"bpm": 120, "tracks": [{"notes": "Q4/1"}]}})",
        R"({"music": {"bpm": 120, "tracks": [{"notes": "C4/-1"}]}})",
        R"({"music": {"bpm": 0, "tracks": []}})",
    };
    for (const char* text : cases) {
        artgen::Pcm pcm;
        std::string error;
        EXPECT_FALSE(SoundSynth::synthesise(text, "bad.json", pcm, error)) << text;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(error.rfind("bad.json: ", 0), 0u) << error;
    }
}

// Reads four bytes, lowest first, as WAV headers store them, whatever the byte order of the
// machine. The caller makes sure that at + 3 is inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(BuiltSounds, EverySoundIsAPlayableFileOfItsType) {
    const auto& art = arttest::BuiltArt::shared();
    ASSERT_TRUE(art.error().empty()) << art.error();
    ASSERT_EQ(art.manifest().sounds.size(), 8u);
    for (const artgen::SoundSpec& s : art.manifest().sounds) {
        SCOPED_TRACE(s.file);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(engine::readFileBytes(arttest::BuiltArt::path(s.file), bytes));
        // Also keeps the header reads below, which reach byte 43, inside the file.
        ASSERT_GT(bytes.size(), 400u);
        if (s.file.size() > 4 && s.file.substr(s.file.size() - 4) == ".wav") {
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
            EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
            // The RIFF size leaves out its own eight bytes of tag and length. The data size at 40
            // leaves out the whole 44-byte header, so no further chunk may precede or follow the
            // samples.
            EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
            EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
            EXPECT_EQ(bytes[20], 1); // PCM
        } else {
            // An MPEG audio frame header: eleven set sync bits.
            EXPECT_EQ(bytes[0], 0xff);
            // The top three bits of the second byte complete the eleven; the lower five vary with
            // the format and are masked off.
            EXPECT_EQ(bytes[1] & 0xe0, 0xe0);
        }
    }
    // The engine loop sound is played once a second, so it lasts one second.
    std::vector<uint8_t> loop;
    ASSERT_TRUE(engine::readFileBytes(arttest::BuiltArt::path("loop.wav"), loop));
    EXPECT_EQ(le32(loop, 40), le32(loop, 28)); // data bytes == bytes per second
}

} // namespace
