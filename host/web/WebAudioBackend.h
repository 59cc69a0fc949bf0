// Sound through the page's Web Audio: each file is decoded once by the browser (it reads
// .wav and .mp3 alike) into a buffer; effects are one-shot or looping sources through the
// effects gain, the background music a looping source through the music gain. Browsers
// keep an audio context silent until the player touches the page; the page resumes it on
// the first touch, key or click, and what was started before plays from then on.
#pragma once
#include <engine/Audio.h>

#include <string>

class WebAudioBackend : public engine::AudioBackend {
  public:
    void preloadEffect(const std::string& file) override;
    unsigned playEffect(const std::string& file, bool loop) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void stopBackgroundMusic() override;
    void setBackgroundMusicVolume(float v) override;
    void setEffectsVolume(float v) override;

  private:
    std::string path(const std::string& file) const;
};
