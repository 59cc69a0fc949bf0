/*
 * Passes the engine's sound calls on to JavaScript in the page, which does the playing. File names
 * are first resolved to full resource paths, and each call then asks the page for its audio state.
 * Where the page has none, the call does nothing and playing an effect yields 0.
 */
#include "WebAudioBackend.h"

#include <emscripten.h>
#include <engine/FileUtils.h>
#include <engine/Log.h>

namespace {

// The page's sound state lives in Module.morvassoAudio, made on first use.
EM_JS(void, web_audio_preload, (const char* path), {
    const audio = Module.morvassoAudioState();
    if (audio)
        audio.buffer(UTF8ToString(path));
});
// The flag crosses as an int, and !! turns it into a real boolean for the page.
EM_JS(int, web_audio_play, (const char* path, int loop), {
    const audio = Module.morvassoAudioState();
    return audio ? audio.play(UTF8ToString(path), !!loop) : 0;
});
EM_JS(void, web_audio_effects, (int what), {
    const audio = Module.morvassoAudioState();
    if (audio)
        audio.effects(what);
});
EM_JS(void, web_audio_music, (const char* path, int loop), {
    const audio = Module.morvassoAudioState();
    if (audio)
        audio.music(UTF8ToString(path), !!loop);
});
EM_JS(void, web_audio_music_control, (int what), {
    const audio = Module.morvassoAudioState();
    if (audio)
        audio.musicControl(what);
});
EM_JS(void, web_audio_volume, (int music, double v), {
    const audio = Module.morvassoAudioState();
    if (audio)
        audio.volume(!!music, v);
});

// These numbers are passed to the page for both effects and music, so its script must give them
// the same meaning.
enum Control { kPause = 0, kResume = 1, kStop = 2 };

} // namespace

std::string WebAudioBackend::path(const std::string& file) const {
    return engine::FileUtils::shared().fullPathForFilename(file);
}

void WebAudioBackend::preloadEffect(const std::string& file) {
    // The temporary path lives until the call returns, which is enough because UTF8ToString copies
    // it into a JavaScript string.
    web_audio_preload(path(file).c_str());
}

unsigned WebAudioBackend::playEffect(const std::string& file, bool loop) {
    return unsigned(web_audio_play(path(file).c_str(), loop ? 1 : 0));
}

void WebAudioBackend::pauseAllEffects() {
    web_audio_effects(kPause);
}
void WebAudioBackend::resumeAllEffects() {
    web_audio_effects(kResume);
}
void WebAudioBackend::stopAllEffects() {
    web_audio_effects(kStop);
}

void WebAudioBackend::playBackgroundMusic(const std::string& file, bool loop) {
    web_audio_music(path(file).c_str(), loop ? 1 : 0);
}
void WebAudioBackend::pauseBackgroundMusic() {
    web_audio_music_control(kPause);
}
void WebAudioBackend::resumeBackgroundMusic() {
    web_audio_music_control(kResume);
}
void WebAudioBackend::stopBackgroundMusic() {
    web_audio_music_control(kStop);
}

// One page function sets both volumes: 1 selects the music, 0 the effects.
void WebAudioBackend::setBackgroundMusicVolume(float v) {
    web_audio_volume(1, double(v));
}
void WebAudioBackend::setEffectsVolume(float v) {
    web_audio_volume(0, double(v));
}
