// The audio facade: remembers the volumes the game set and forwards every call to the
// backend the host installed (none: silence).
#include <algorithm>

#include "engine/Audio.h"

namespace engine {

namespace {
// Limits volumes to 0 to 1 and passes sound calls on to a backend that may be absent. The volume
// setters store their value before they look for the backend, so a volume set without one is still
// remembered, while a play, pause or stop request made then is dropped.
float clampVolume(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}
} // namespace

AudioEngine& AudioEngine::shared() {
    static AudioEngine instance;
    return instance;
}

void AudioEngine::preloadEffect(const std::string& file) {
    if (backend_)
        backend_->preloadEffect(file);
}

unsigned AudioEngine::playEffect(const std::string& file, bool loop) {
    // With no backend the result is 0, so callers get a defined value without having to check for
    // one.
    return backend_ ? backend_->playEffect(file, loop) : 0;
}

void AudioEngine::pauseAllEffects() {
    if (backend_)
        backend_->pauseAllEffects();
}

void AudioEngine::resumeAllEffects() {
    if (backend_)
        backend_->resumeAllEffects();
}

void AudioEngine::stopAllEffects() {
    if (backend_)
        backend_->stopAllEffects();
}

void AudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    if (backend_)
        backend_->playBackgroundMusic(file, loop);
}

void AudioEngine::pauseBackgroundMusic() {
    if (backend_)
        backend_->pauseBackgroundMusic();
}

void AudioEngine::resumeBackgroundMusic() {
    if (backend_)
        backend_->resumeBackgroundMusic();
}

void AudioEngine::stopBackgroundMusic() {
    if (backend_)
        backend_->stopBackgroundMusic();
}

void AudioEngine::setBackgroundMusicVolume(float v) {
    // Clamped before it is stored, so the remembered volume and the one sent agree: 1.4 becomes
    // 1.0 in both.
    musicVolume_ = clampVolume(v);
    if (backend_)
        backend_->setBackgroundMusicVolume(musicVolume_);
}

void AudioEngine::setEffectsVolume(float v) {
    effectsVolume_ = clampVolume(v);
    if (backend_)
        backend_->setEffectsVolume(effectsVolume_);
}

} // namespace engine
