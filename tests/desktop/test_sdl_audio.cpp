// SDL_mixer playback on SDL's dummy audio driver: real decoding of the game's sounds.
#include <gtest/gtest.h>

#include <engine/Engine.h>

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
