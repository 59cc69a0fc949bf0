// SDL_mixer keeps its state globally, so one backend at a time owns the audio device.
#include "SdlAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

#include <engine/FileUtils.h>
#include <engine/Log.h>

namespace {

// The mix has headroom for everything that can sound at once: the music and one effect on
// every channel, each at most kLoudestPeak (the art builder writes sounds peaking at 0.8 of
// full scale; mp3 decoding can overshoot that a little), add up to kMixCeiling at the
// game's loudest settings (music 0.3, effects 1), so SDL_mixer never has to clip. Six
// channels carry the most a race plays at once: the engine's start and loop, two pickups,
// the battery alarm and a click; a seventh effect is skipped, as on phones.
constexpr int kChannels = 6;
constexpr float kLoudestPeak = 0.95f;
constexpr float kMixCeiling = 0.97f;
constexpr float kLoudestMusicSetting = 0.3f;
// Music at its usual 0.3 plays at 0.18 of full scale, about as loud as an effect at 1.
constexpr float kMusicGain = 0.6f;
constexpr float kEffectsGain =
    (kMixCeiling - kLoudestMusicSetting * kMusicGain * kLoudestPeak) / (kChannels * kLoudestPeak);

int mixerVolume(float v, float gain) {
    return int(std::clamp(v, 0.0f, 1.0f) * gain * MIX_MAX_VOLUME);
}

} // namespace

std::unique_ptr<SdlAudioBackend> SdlAudioBackend::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL audio: ") + SDL_GetError();
        return nullptr;
    }
    // mp3 support is optional in the library; wav always works.
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0)
        engine::logWarning("SdlAudioBackend :: no mp3 decoder: %s", Mix_GetError());
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        error = std::string("SDL_mixer: ") + Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(kChannels);
    std::unique_ptr<SdlAudioBackend> backend(new SdlAudioBackend());
    backend->setEffectsVolume(1.0f);
    Mix_VolumeMusic(mixerVolume(1.0f, kMusicGain));
    return backend;
}

SdlAudioBackend::~SdlAudioBackend() {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& entry : chunks_)
        Mix_FreeChunk(entry.second);
    if (music_)
        Mix_FreeMusic(music_);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioBackend::reportOnce(const std::string& file, const char* what) {
    if (reported_.insert(file).second)
        engine::logWarning("SdlAudioBackend :: %s %s: %s", what, file.c_str(), Mix_GetError());
}

Mix_Chunk* SdlAudioBackend::chunkFor(const std::string& file) {
    auto found = chunks_.find(file);
    if (found != chunks_.end())
        return found->second;
    const std::string path = engine::FileUtils::shared().fullPathForFilename(file);
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) {
        reportOnce(file, "cannot load effect");
        return nullptr;
    }
    chunks_[file] = chunk;
    return chunk;
}

void SdlAudioBackend::preloadEffect(const std::string& file) {
    chunkFor(file);
}

unsigned SdlAudioBackend::playEffect(const std::string& file, bool loop) {
    Mix_Chunk* chunk = chunkFor(file);
    if (!chunk)
        return 0;
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0)
        return 0; // every channel busy: the effect is skipped, as on phones
    Mix_Volume(channel, effectsVolume_);
    return unsigned(channel) + 1;
}

void SdlAudioBackend::pauseAllEffects() {
    Mix_Pause(-1);
}
void SdlAudioBackend::resumeAllEffects() {
    Mix_Resume(-1);
}
void SdlAudioBackend::stopAllEffects() {
    Mix_HaltChannel(-1);
}

void SdlAudioBackend::playBackgroundMusic(const std::string& file, bool loop) {
    Mix_HaltMusic();
    if (music_)
        Mix_FreeMusic(music_);
    const std::string path = engine::FileUtils::shared().fullPathForFilename(file);
    music_ = Mix_LoadMUS(path.c_str());
    if (!music_) {
        reportOnce(file, "cannot load music");
        return;
    }
    if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0)
        reportOnce(file, "cannot play music");
}

void SdlAudioBackend::pauseBackgroundMusic() {
    Mix_PauseMusic();
}
void SdlAudioBackend::resumeBackgroundMusic() {
    Mix_ResumeMusic();
}
void SdlAudioBackend::stopBackgroundMusic() {
    Mix_HaltMusic();
}
void SdlAudioBackend::setBackgroundMusicVolume(float v) {
    Mix_VolumeMusic(mixerVolume(v, kMusicGain));
}

void SdlAudioBackend::setEffectsVolume(float v) {
    effectsVolume_ = mixerVolume(v, kEffectsGain);
    Mix_Volume(-1, effectsVolume_);
}

bool SdlAudioBackend::musicPlaying() const {
    return Mix_PlayingMusic() != 0;
}
bool SdlAudioBackend::musicPaused() const {
    return Mix_PausedMusic() != 0;
}
