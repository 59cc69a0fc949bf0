// The game running without a window: the null renderer, a recording audio backend,
// recorded dialogs, the embedded leaderboard in the data directory, and a fixed 1/60 s
// per frame, so a run is a pure function of its inputs. Used by morvasso-headless and by
// the test fixture; one session at a time per process.
#pragma once
#include <engine/Engine.h>

#include <memory>
#include <string>

#include "HostObserver.h"
#include "HostSetup.h"
#include "race/GameMode.h"

class GameScene;
class HttpTransport;
class RecordingHostDialogs;

class HeadlessSession {
  public:
    static constexpr float kFrameSeconds = 1.0f / 60;

    struct Options {
        int width = 480;
        int height = 320;
        std::string dataDir;     // must exist
        std::string resourceDir; // empty: the build's resource folder
        bool leaderboard = true;
        std::string leaderboardUrl; // the online board; empty: the embedded one
        bool logDialogs = false;    // also log each dialog the game asks for
    };

    // Installs the backends and folders; the game starts with launch().
    explicit HeadlessSession(const Options& options);
    ~HeadlessSession(); // shuts the game down and uninstalls the backends
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    void launch(); // the host's surface-created call

    void advance(int frames = 1);
    void touch(float x, float y);
    void move(float x, float y);
    void release();
    void tap(float x, float y);
    // The occurrence-th item (0 first) with that normal frame: menus repeat a look, as the
    // main menu's row of selection buttons does.
    bool tapItem(const std::string& normalFrame, int occurrence = 0);
    void enterBackground();
    void enterForeground();
    // A new race of that mode at level 1 with no carried score, replacing whatever runs,
    // then one frame so that it is the running scene.
    GameScene* startRace(kGameMode mode);

    engine::RecordingAudioBackend& audio() { return *audio_; }
    RecordingHostDialogs* dialogs() const { return dialogs_.get(); }
    const Options& options() const { return options_; }
    // The HTTP transport when the session uses the online board, else null.
    HttpTransport* http() const { return http_.get(); }
    // Runs frames until the online board has answered every submission (at most maxFrames).
    void settleSubmissions(long maxFrames = 60L * 180);
    // A tool that watches the touches and frames (the replay recorder); not owned.
    void setObserver(HostObserver* observer) { observer_ = observer; }

  private:
    HostSetup setup_; // first in, last out: it shuts the game down and removes the services
    Options options_;
    std::shared_ptr<engine::RecordingAudioBackend> audio_;
    std::shared_ptr<RecordingHostDialogs> dialogs_;
    std::shared_ptr<HttpTransport> http_;
    bool touching_ = false;
    HostObserver* observer_ = nullptr;
    engine::Vec2 finger_;
};
