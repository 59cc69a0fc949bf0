// SDL_mixer playback on SDL's dummy audio driver: real decoding of the game's sounds.
#include <gtest/gtest.h>

#include <engine/Engine.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "SdlAudioBackend.h"

class SdlAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::FileUtils::shared().setResourceRoot(MORVASSO_RESOURCE_DIR);
        std::string error;
        backend_ = SdlAudioBackend::open(error);
        if (!backend_)
            GTEST_SKIP() << "no audio device even with the dummy driver: " << error;
    }
    std::unique_ptr<SdlAudioBackend> backend_;
};

TEST_F(SdlAudio, TheGamesEffectsDecodeAndPlay) {
    for (const char* file : {"click.mp3", "battery_dead.mp3", "end.wav"}) {
        EXPECT_NE(backend_->playEffect(file, false), 0u) << file;
    }
    EXPECT_EQ(backend_->loadedEffects(), 3u);
    backend_->playEffect("click.mp3", false); // loaded once, played again
    EXPECT_EQ(backend_->loadedEffects(), 3u);
}

TEST_F(SdlAudio, AMissingSoundIsReportedOnceAndPlaysNothing) {
    std::vector<std::string> lines;
    engine::LogSink previous =
        engine::setLogSink([&lines](const engine::LogLine& line) { lines.push_back(line.text); });
    EXPECT_EQ(backend_->playEffect("no_such_sound.mp3", false), 0u);
    EXPECT_EQ(backend_->playEffect("no_such_sound.mp3", false), 0u);
    engine::setLogSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no_such_sound.mp3"), std::string::npos);
}

TEST_F(SdlAudio, MusicLoopsPausesAndResumes) {
    backend_->playBackgroundMusic("bg_01.wav", true);
    EXPECT_TRUE(backend_->musicPlaying());
    backend_->pauseBackgroundMusic();
    EXPECT_TRUE(backend_->musicPaused());
    backend_->resumeBackgroundMusic();
    EXPECT_FALSE(backend_->musicPaused());
    backend_->setBackgroundMusicVolume(0.3f);
    backend_->stopBackgroundMusic();
    EXPECT_FALSE(backend_->musicPlaying());
}

namespace {

// sox's "stats" of a stretch of SDL's disk-driver output (signed 16-bit stereo, 44.1 kHz).
struct SoxStats {
    double minLevel = 0, maxLevel = 0, rmsDb = 0;
    bool ok = false;
};

SoxStats soxStats(const std::string& raw, double from, double length) {
    SoxStats s;
    const std::string command = "sox -t raw -r 44100 -e signed -b 16 -c 2 '" + raw + "' -n trim " +
                                std::to_string(from) + " " + std::to_string(length) + " stats 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return s;
    char row[256];
    int found = 0;
    while (std::fgets(row, sizeof row, pipe)) {
        double v = 0;
        if (std::sscanf(row, "Min level %lf", &v) == 1)
            s.minLevel = v, ++found;
        else if (std::sscanf(row, "Max level %lf", &v) == 1)
            s.maxLevel = v, ++found;
        else if (std::sscanf(row, "RMS lev dB %lf", &v) == 1)
            s.rmsDb = v, ++found;
    }
    s.ok = pclose(pipe) == 0 && found == 3;
    return s;
}

} // namespace

// Played for real through SDL's disk driver and measured with sox: the engine at the
// effects' full volume is about as loud as the music at the game's 0.3, and the music with
// every channel's effect at once never reaches full scale.
TEST(SdlAudioMix, OverlappingSoundsHaveHeadroomAndNeverClip) {
    if (std::system("command -v sox > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    char pattern[] = "/tmp/morvasso-mix-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string raw = std::string(pattern) + "/mix.raw";
    const std::string savedDriver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    engine::FileUtils::shared().setResourceRoot(MORVASSO_RESOURCE_DIR);
    {
        std::string error;
        std::unique_ptr<SdlAudioBackend> audio = SdlAudioBackend::open(error);
        ASSERT_TRUE(audio) << error;
        for (const char* f : {"loop.wav", "start.wav", "click.mp3", "collected_battery_01.mp3",
                              "collected_battery_02.mp3", "battery_dead.mp3"})
            audio->preloadEffect(f);
        audio->setEffectsVolume(1.0f);
        audio->setBackgroundMusicVolume(0.3f);
        // 0..1 s the engine alone, 1..2 s the music alone, then everything at once, again
        // and again with the starts shifted so that peaks meet.
        const unsigned engine = audio->playEffect("loop.wav", true);
        SDL_Delay(1000);
        audio->stopAllEffects();
        audio->playBackgroundMusic("bg_01.wav", true);
        SDL_Delay(1000);
        audio->playEffect("loop.wav", true);
        for (int burst = 0; burst < 6; ++burst) {
            for (const char* f :
                 {"start.wav", "collected_battery_01.mp3", "collected_battery_02.mp3", "battery_dead.mp3"}) {
                audio->playEffect(f, false);
                SDL_Delay(Uint32(3 * burst));
            }
            audio->playEffect("click.mp3", false);
            SDL_Delay(300);
        }
        EXPECT_NE(engine, 0u);
    }
    if (savedDriver.empty())
        unsetenv("SDL_AUDIODRIVER");
    else
        setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    unsetenv("SDL_DISKAUDIOFILE");

    const SoxStats engineAlone = soxStats(raw, 0.2, 0.6);
    const SoxStats musicAlone = soxStats(raw, 1.2, 0.6);
    const SoxStats everything = soxStats(raw, 0, 60);
    ASSERT_TRUE(engineAlone.ok && musicAlone.ok && everything.ok) << "sox could not read " << raw;
    EXPECT_NEAR(engineAlone.rmsDb, musicAlone.rmsDb, 4.0)
        << "engine " << engineAlone.rmsDb << " dB, music " << musicAlone.rmsDb << " dB";
    // Full scale is -1 and 32767/32768; a clipped sample sits on one of them.
    EXPECT_GT(everything.minLevel, -0.9999) << "clipped";
    EXPECT_LT(everything.maxLevel, 0.9999) << "clipped";
    std::filesystem::remove_all(pattern);
}
