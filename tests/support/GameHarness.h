// The headless game fixture every game test uses: boots the real GameApp with the null
// renderer at a chosen window size, in a temporary data directory, with a captured log, a
// recording audio backend, recording dialogs and an in-process leaderboard, and drives it
// the way a player does (frames, touches, menu taps).
#pragma once
#include <engine/Engine.h>

#include <memory>
#include <string>
#include <vector>

#include "MenuItemInfo.h"
#include "race/GameMode.h"

class GameApp;
class GameScene;
class RecordingHostDialogs;

struct HarnessOptions {
    int width = 480;
    int height = 320;
    bool strictFrames = true; // a missing sprite frame fails the test
    bool leaderboard = true;  // in-process leaderboard with its store in the data dir
    std::string savedGame;    // if non-empty, written as tmpfile before launch
};

class GameHarness {
  public:
    explicit GameHarness(const HarnessOptions& o = {});
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    // Frames of 1/60 s: the input given before is delivered, then scheduler, then drawing.
    void advance(int frames = 1);
    void advanceSeconds(float s);

    // Finger 0, window points.
    void touch(float x, float y);
    void move(float x, float y);
    void release();
    void tap(float x, float y); // touch, one frame, release
    // Taps the centre of the visible enabled menu item with that normal frame.
    bool tapItem(const std::string& normalFrame);
    // The occurrence-th (0 first, in menu order) of several items with the same look.
    bool tapItem(const std::string& normalFrame, int occurrence);
    std::vector<MenuItemInfo> menuItems() const;

    engine::Node* findByTag(int tag) const;
    engine::Sprite* findByFrame(const std::string& frame) const;
    std::vector<engine::Sprite*> findAllByFrame(const std::string& frame) const;

    // Demangled class of the running scene's first Layer child ("GameScene" for a race);
    // during a fade, the fade's class.
    std::string runningLayerClass() const;
    // Advances through both splashes until MainMenuScene runs.
    void skipToMainMenu();
    // Replaces the scene with a new race of that mode and advances one frame.
    GameScene* startRace(kGameMode mode);
    GameScene* race() const; // the running race, else null
    GameApp* app() const;
    engine::RecordingAudioBackend& audio();
    RecordingHostDialogs* dialogs() const; // null until the online dialogs exist

    const std::vector<engine::LogLine>& logs() const;
    bool logged(const std::string& substring) const;
    void clearLogs();

    std::string dataDir() const;
    std::string savedGameText() const; // contents of tmpfile ("" when absent)
    std::string dumpJson() const;      // the headless host's dump line for this frame

    static long liveObjects();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
