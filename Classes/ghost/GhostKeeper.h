// Keeps the ghosts between races: the ghost setting (on by default, remembered in the data
// folder), the run being recorded while a race goes on, the best run of each mode and
// window size, written to the data folder when a race sets a new best, and the board
// entry's run the player picked to race instead, kept until they pick another or drop it.
// The application owns one; each race scene talks to it through its GhostRun.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "ghost/GhostTrack.h"

class GhostKeeper {
  public:
    GhostKeeper() = default;

    // Ghosts shown in races. Read from the data folder the first time it is asked.
    bool enabled();
    void setEnabled(bool on); // written at once

    // The run a race of this mode at this window size shows: the picked board entry's run
    // if there is one for this window size, else the player's own best; null when
    // switched off, when none is kept, or when the file is refused (a log line says why,
    // once per file).
    std::shared_ptr<const GhostTrack> ghostFor(kGameMode mode, int width, int height);

    // A board entry's run (a ghost file as the leaderboard serves it) becomes the mode's
    // ghost for races at this window size. False, with the reason, when the run cannot be
    // trusted or was driven in another mode or at another window size; then nothing changes.
    bool pickBoardRun(kGameMode mode, int width, int height, const std::string& bytes,
                      const std::string& name, std::string& error);
    // Back to the player's own best for this mode.
    void dropBoardRun(kGameMode mode, int width, int height);
    // The name of the entry whose run is picked for this mode and window size, "" when none.
    std::string pickedName(kGameMode mode, int width, int height);

    // Recording. A fresh race (level 1, nothing carried) starts a new run; each later
    // level of the same race adds to it. Answers the run's id, 0 when this level is not
    // recorded (practice, or a race that did not start fresh).
    int beginLevel(kGameMode mode, int level, bool freshStart, int width, int height, int tires);
    void record(int id, const GhostFrame& frame);
    // The race is over: a new best becomes the mode's ghost, in memory and on disk.
    void raceEnded(int id, int score, bool newBest);
    // Off: runs are still recorded, but a new best is not written to the data folder (the
    // verifier re-simulates other players' races; their bests are not this install's).
    void setKeepingBestRuns(bool keep) { keepingBestRuns_ = keep; }
    // The run recorded last (finished or not): what the verifier hands back.
    const GhostTrack& lastRecording() const { return recording_; }

    static std::string settingsFileName() { return "ghost_settings.txt"; }
    // "ghost_board_juice_480x320.bin": the picked entry's run.
    static std::string boardRunFileName(kGameMode mode, int width, int height);

  private:
    void loadSettings();
    void saveSettings();
    std::string path(const std::string& name) const;
    std::shared_ptr<const GhostTrack> loadKept(const std::string& name, kGameMode mode, int width,
                                               int height);
    static std::string pickKey(kGameMode mode, int width, int height);

    bool settingsLoaded_ = false;
    bool enabled_ = true;
    bool keepingBestRuns_ = true;
    std::map<std::string, std::string> picked_; // pickKey -> the entry's name

    int recordingId_ = 0; // 0: nothing being recorded
    int nextId_ = 1;
    bool truncated_ = false;
    GhostTrack recording_;

    std::map<std::string, std::shared_ptr<const GhostTrack>> loaded_;
    std::map<std::string, bool> refused_;
};
