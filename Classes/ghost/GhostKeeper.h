// Keeps the ghosts between races: the ghost setting (on by default, remembered in the data
// folder), the run being recorded while a race goes on, and the best run of each mode and
// window size, written to the data folder when a race sets a new best. The application
// owns one; each race scene talks to it through its GhostRun.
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

    // The run a race of this mode at this window size shows, or null (switched off, none
    // kept, or the file refused: then a log line says why, once per file).
    std::shared_ptr<const GhostTrack> ghostFor(kGameMode mode, int width, int height);

    // Recording. A fresh race (level 1, nothing carried) starts a new run; each later
    // level of the same race adds to it. Answers the run's id, 0 when this level is not
    // recorded (practice, or a race that did not start fresh).
    int beginLevel(kGameMode mode, int level, bool freshStart, int width, int height, int tires);
    void record(int id, const GhostFrame& frame);
    // The race is over: a new best becomes the mode's ghost, in memory and on disk.
    void raceEnded(int id, int score, bool newBest);
    // The run recorded last (finished or not): what the verifier hands back.
    const GhostTrack& lastRecording() const { return recording_; }

    static std::string settingsFileName() { return "ghost_settings.txt"; }

  private:
    void loadSettings();
    void saveSettings();
    std::string path(const std::string& name) const;

    bool settingsLoaded_ = false;
    bool enabled_ = true;

    int recordingId_ = 0; // 0: nothing being recorded
    int nextId_ = 1;
    bool truncated_ = false;
    GhostTrack recording_;

    std::map<std::string, std::shared_ptr<const GhostTrack>> loaded_;
    std::map<std::string, bool> refused_;
};
