// The audio player the game calls. A backend does the playing: SDL_mixer on the desktop,
// a recording backend headless and in tests (it keeps every call, in order).
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual void preloadEffect(const std::string& file) = 0;
    virtual unsigned playEffect(const std::string& file, bool loop) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;
    virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    virtual void stopBackgroundMusic() = 0;
    virtual void setBackgroundMusicVolume(float v) = 0; // 0..1
    virtual void setEffectsVolume(float v) = 0;         // 0..1
};

// Records calls as text: "preloadEffect click.mp3", "playEffect click.mp3",
// "pauseAllEffects", "playBackgroundMusic bg_01.wav loop", "setBackgroundMusicVolume 0.3",
// "setEffectsVolume 0" (volumes printed with %g) and so on.
class RecordingAudioBackend : public AudioBackend {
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

    std::vector<std::string> calls;
    float musicVolume = 1, effectsVolume = 1;
    bool musicPlaying = false, musicPaused = false;
    std::string music;
};

// The facade the game uses. Volumes start at 1. Without a backend calls do nothing.
class AudioEngine {
  public:
    static AudioEngine& shared();
    void setBackend(std::shared_ptr<AudioBackend> backend) { backend_ = std::move(backend); }
    AudioBackend* backend() const { return backend_.get(); }

    void preloadEffect(const std::string& file);
    unsigned playEffect(const std::string& file, bool loop = false);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void playBackgroundMusic(const std::string& file, bool loop = true);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void stopBackgroundMusic();
    void setBackgroundMusicVolume(float v);
    void setEffectsVolume(float v);
    float getBackgroundMusicVolume() const { return musicVolume_; }
    float getEffectsVolume() const { return effectsVolume_; }

  private:
    std::shared_ptr<AudioBackend> backend_;
    float musicVolume_ = 1, effectsVolume_ = 1;
};

} // namespace engine
