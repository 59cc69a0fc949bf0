// The ghost setting, recording and the kept best runs.
#include "ghost/GhostKeeper.h"

#include <engine/Log.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/FileOperation.h"
#include "ghost/GhostFile.h"

std::string GhostKeeper::path(const std::string& name) const {
    return FileOperation::getDataDirectory() + "/" + name;
}

void GhostKeeper::loadSettings() {
    settingsLoaded_ = true;
    std::ifstream in(path(settingsFileName()));
    std::string line;
    while (std::getline(in, line)) {
        if (line == "ghosts=0")
            enabled_ = false;
        else if (line == "ghosts=1")
            enabled_ = true;
    }
}

void GhostKeeper::saveSettings() {
    // Same discipline as the saved game: a new file renamed over the old one.
    const std::string target = path(settingsFileName());
    const std::string temporary = target + ".tmp";
    bool ok = false;
    if (FILE* f = std::fopen(temporary.c_str(), "w")) {
        ok = std::fprintf(f, "ghosts=%d\n", enabled_ ? 1 : 0) > 0;
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        engine::log("GhostKeeper :: can not write %s", target.c_str());
    }
}

bool GhostKeeper::enabled() {
    if (!settingsLoaded_)
        loadSettings();
    return enabled_;
}

void GhostKeeper::setEnabled(bool on) {
    if (!settingsLoaded_)
        loadSettings();
    enabled_ = on;
    saveSettings();
}

std::shared_ptr<const GhostTrack> GhostKeeper::ghostFor(kGameMode mode, int width, int height) {
    if (mode == kGameModePractice || !enabled())
        return nullptr;
    const std::string name = GhostFile::fileName(mode, width, height);
    auto found = loaded_.find(name);
    if (found != loaded_.end())
        return found->second;
    if (refused_.count(name))
        return nullptr;

    const std::string file = path(name);
    GhostTrack track;
    std::string error;
    if (FILE* probe = std::fopen(file.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        return nullptr; // no best run of this mode yet
    }
    if (GhostFile::load(file, track, error)) {
        if (track.mode != mode)
            error = file + ": a ghost of another mode";
        else if (track.width != width || track.height != height)
            error = file + ": driven at " + std::to_string(track.width) + "x" + std::to_string(track.height);
    }
    if (!error.empty()) {
        engine::log("GhostKeeper :: ghost ignored: %s", error.c_str());
        refused_[name] = true;
        return nullptr;
    }
    auto kept = std::make_shared<const GhostTrack>(std::move(track));
    loaded_[name] = kept;
    return kept;
}

int GhostKeeper::beginLevel(kGameMode mode, int level, bool freshStart, int width, int height, int tires) {
    if (mode == kGameModePractice) {
        recordingId_ = 0;
        return 0;
    }
    if (freshStart) {
        recording_ = GhostTrack();
        recording_.version = GhostFile::gameVersion();
        recording_.mode = mode;
        recording_.width = width;
        recording_.height = height;
        recording_.tires = tires;
        recording_.levels.emplace_back();
        recording_.levels.back().reserve(60 * 60);
        truncated_ = false;
        recordingId_ = nextId_++;
        return recordingId_;
    }
    // A later level continues the run only if it follows the level recorded last.
    const bool continues = recordingId_ != 0 && recording_.mode == mode && recording_.width == width &&
                           recording_.height == height &&
                           static_cast<int>(recording_.levels.size()) == level - 1 &&
                           static_cast<int>(recording_.levels.size()) < GhostFile::kMaxLevels && !truncated_;
    if (!continues) {
        recordingId_ = 0;
        return 0;
    }
    recording_.levels.emplace_back();
    return recordingId_;
}

void GhostKeeper::record(int id, const GhostFrame& frame) {
    if (id == 0 || id != recordingId_ || truncated_)
        return;
    if (recording_.frameCount() >= GhostFile::kMaxFrames) {
        truncated_ = true; // the ghost of a longer run stops where its first hour ended
        return;
    }
    recording_.levels.back().push_back(frame);
}

void GhostKeeper::raceEnded(int id, int score, bool newBest) {
    if (id == 0 || id != recordingId_)
        return;
    recordingId_ = 0;
    recording_.score = score;
    if (!newBest || recording_.levels.empty() || recording_.levels.back().empty())
        return;
    const std::string name = GhostFile::fileName(recording_.mode, recording_.width, recording_.height);
    std::string error;
    if (!GhostFile::save(recording_, path(name), error)) {
        engine::log("GhostKeeper :: %s", error.c_str());
        return;
    }
    loaded_[name] = std::make_shared<const GhostTrack>(recording_);
    refused_.erase(name);
}
