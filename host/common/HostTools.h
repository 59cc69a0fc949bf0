// The tools a windowed host runs beside the game: the replay recorder (always), and on
// request the autopilot (a demo) or the playback of a replay. The host calls it around
// each frame and for each touch it forwards; everything else stays in the tools.
#pragma once
#include <memory>
#include <string>

#include "Autopilot.h"
#include "ReplayPlayer.h"
#include "ReplayRecorder.h"
#include "TouchDriver.h"

class HostTools {
  public:
    // dataDir receives replay_last.txt and the best replays.
    explicit HostTools(const std::string& dataDir);

    void startDemo(); // the autopilot plays juice races, one after the other
    // Loads a replay; false with the reason (damaged, another version). The host must
    // open its window at replay().width x replay().height.
    bool loadReplay(const std::string& path, std::string& error);
    const Replay* replay() const { return player_ ? &player_->replay() : nullptr; }

    // Before the host runs a frame (the game must have launched): tool touches go out
    // through driver. After the frame: frameEnded().
    void beforeFrame(TouchDriver& driver);
    void frameEnded();
    void touchDelivered(Replay::Touch kind, float x, float y) { recorder_.touchDelivered(kind, x, y); }
    bool replayFinished() const { return player_ && playing_ && player_->finished(); }
    void stop() { recorder_.stop(); }
    const ReplayRecorder& recorder() const { return recorder_; }

  private:
    // Outside a race the demo taps the main menu's juice button.
    void tapJuiceButton(TouchDriver& driver);
    ReplayRecorder recorder_;
    std::unique_ptr<Autopilot> pilot_;
    std::unique_ptr<ReplayPlayer> player_;
    bool playing_ = false;
    bool menuTapHeld_ = false;
    long idleFrames_ = 0;
    bool startPending_ = false;
};
