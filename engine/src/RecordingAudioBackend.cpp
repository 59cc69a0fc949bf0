// The headless audio backend: keeps every call as a line of text so tests and the
// headless host can check what would have been heard.
#include <cstdio>

#include "engine/Audio.h"

namespace engine {

namespace {
std::string withVolume(const char* call, float v) {
    char buffer[64];
    // %g drops trailing zeros, so a volume of 0.5f is recorded as "setEffectsVolume 0.5" and 1.0f
    // as "setEffectsVolume 1". Expected strings in tests have to use that form.
    std::snprintf(buffer, sizeof buffer, "%s %g", call, double(v));
    return buffer;
}
} // namespace

void RecordingAudioBackend::preloadEffect(const std::string& file) {
    calls.push_back("preloadEffect " + file);
}

unsigned RecordingAudioBackend::playEffect(const std::string& file, bool loop) {
    calls.push_back("playEffect " + file + (loop ? " loop" : ""));
    // The id is the length of the log after this call was added, so it is at least 1. With two
    // calls already recorded, the next effect gets 3.
    return unsigned(calls.size());
}

void RecordingAudioBackend::pauseAllEffects() {
    calls.push_back("pauseAllEffects");
}

void RecordingAudioBackend::resumeAllEffects() {
    calls.push_back("resumeAllEffects");
}

void RecordingAudioBackend::stopAllEffects() {
    calls.push_back("stopAllEffects");
}

void RecordingAudioBackend::playBackgroundMusic(const std::string& file, bool loop) {
    calls.push_back("playBackgroundMusic " + file + (loop ? " loop" : ""));
    music = file;
    musicPlaying = true;
    musicPaused = false;
}

void RecordingAudioBackend::pauseBackgroundMusic() {
    calls.push_back("pauseBackgroundMusic");
    // The call is logged either way, but the paused flag is raised only while music plays.
    if (musicPlaying)
        musicPaused = true;
}

void RecordingAudioBackend::resumeBackgroundMusic() {
    calls.push_back("resumeBackgroundMusic");
    // musicPlaying is left alone, so resuming after a stop does not count as playing again.
    musicPaused = false;
}

void RecordingAudioBackend::stopBackgroundMusic() {
    calls.push_back("stopBackgroundMusic");
    musicPlaying = false;
    musicPaused = false;
    music.clear();
}

void RecordingAudioBackend::setBackgroundMusicVolume(float v) {
    calls.push_back(withVolume("setBackgroundMusicVolume", v));
    musicVolume = v;
}

void RecordingAudioBackend::setEffectsVolume(float v) {
    calls.push_back(withVolume("setEffectsVolume", v));
    effectsVolume = v;
}

} // namespace engine
