// Sound through SDL2_mixer: effects are chunks played on free channels at the effects
// volume, the background music is one streamed track. Files come from the resources. The
// game's volumes are scaled so that overlapping sounds never clip (see the .cpp).
#pragma once
#include <engine/Audio.h>

#include <map>
#include <memory>
#include <set>
#include <string>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

class SdlAudioBackend : public engine::AudioBackend {
  public:
    // Null with the reason when there is no audio device (a CI machine, a muted session).
    static std::unique_ptr<SdlAudioBackend> open(std::string& error);
    ~SdlAudioBackend() override;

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

    bool musicPlaying() const;
    bool musicPaused() const;
    size_t loadedEffects() const { return chunks_.size(); }

  private:
    SdlAudioBackend() = default;
    Mix_Chunk* chunkFor(const std::string& file);
    void reportOnce(const std::string& file, const char* what);

    std::map<std::string, Mix_Chunk*> chunks_;
    std::set<std::string> reported_;
    Mix_Music* music_ = nullptr;
    int effectsVolume_ = 0; // SDL_mixer's 0..128, with the mix's headroom applied
};
