// The ghost setting, recording and the kept best runs.
#include "ghost/GhostKeeper.h"

#include <engine/Log.h>

#include <cstdio>
#include <fstream>

#include "app/FileOperation.h"
#include "ghost/GhostFile.h"

std::string GhostKeeper::path(const std::string& name) const {
    return FileOperation::getDataDirectory() + "/" + name;
}

// The settings file, one "key=value" a line: "ghosts=0|1" and, per mode and window size
// with a picked board run, "pick_<mode>_<W>x<H>=<entry name>".
void GhostKeeper::loadSettings() {
    // Set before reading, so a missing file leaves the defaults in force and is not looked for on
    // every call.
    settingsLoaded_ = true;
    std::ifstream in(path(settingsFileName()));
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first equals sign, so a picked entry's name may contain more of them.
        // Lines without one and unknown keys are skipped, and are gone after the next save.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "ghosts" && (value == "0" || value == "1"))
            enabled_ = value == "1";
        else if (key.rfind("pick_", 0) == 0)
            picked_[key] = value;
    }
}

// Writes the whole file from enabled_ and picked_, so the settings must have been loaded first;
// otherwise changing one would wipe the others. That is why each caller loads them before it
// changes anything. A failed write is only logged, and the change still holds in memory.
void GhostKeeper::saveSettings() {
    // Same discipline as the saved game: a new file renamed over the old one.
    const std::string target = path(settingsFileName());
    const std::string temporary = target + ".tmp";
    std::string text = std::string("ghosts=") + (enabled_ ? "1" : "0") + "\n";
    for (const auto& [key, name] : picked_)
        text += key + "=" + name + "\n";
    bool ok = false;
    if (FILE* f = std::fopen(temporary.c_str(), "w")) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        engine::log("GhostKeeper :: can not write %s", target.c_str());
    }
}

// The key serves both as the index into picked_ and as the text of the settings line, so changing
// its form would orphan picks already saved.
std::string GhostKeeper::pickKey(kGameMode mode, int width, int height) {
    return std::string("pick_") + gameModeName(mode) + "_" + std::to_string(width) + "x" +
           std::to_string(height);
}

std::string GhostKeeper::boardRunFileName(kGameMode mode, int width, int height) {
    return std::string("ghost_board_") + gameModeName(mode) + "_" + std::to_string(width) + "x" +
           std::to_string(height) + ".bin";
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

// enabled() also loads the settings, so it has to run before picked_ is looked at. If the picked
// run's file is missing or refused, the player's own best run for the same mode and size takes its
// place.
std::shared_ptr<const GhostTrack> GhostKeeper::ghostFor(kGameMode mode, int width, int height) {
    if (mode == kGameModePractice || !enabled())
        return nullptr;
    if (picked_.count(pickKey(mode, width, height)))
        if (auto board = loadKept(boardRunFileName(mode, width, height), mode, width, height))
            return board;
    return loadKept(GhostFile::fileName(mode, width, height), mode, width, height);
}

// A loaded track is kept in memory and shared. A refused file is remembered as well, so it is
// neither read nor logged again until a new one is written or the pick is dropped.
std::shared_ptr<const GhostTrack> GhostKeeper::loadKept(const std::string& name, kGameMode mode, int width,
                                                        int height) {
    auto found = loaded_.find(name);
    if (found != loaded_.end())
        return found->second;
    if (refused_.count(name))
        return nullptr;

    const std::string file = path(name);
    // Tells a missing file, which is normal and stays silent, from a damaged one. Absence is not
    // remembered, so a file that appears later is found.
    if (FILE* probe = std::fopen(file.c_str(), "rb"))
        std::fclose(probe);
    else
        return nullptr; // none kept yet
    GhostTrack track;
    std::string error;
    if (GhostFile::load(file, track, error)) {
        // The file name states mode and size, but the content decides: poses recorded in another
        // window size would not fit this race.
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

// Everything is checked and the file written before the pick changes, so a failure leaves the
// former pick and its loaded track in force.
bool GhostKeeper::pickBoardRun(kGameMode mode, int width, int height, const std::string& bytes,
                               const std::string& name, std::string& error) {
    if (!settingsLoaded_)
        loadSettings();
    GhostTrack track;
    if (!GhostFile::accept(bytes, track, error))
        return false;
    if (track.mode != mode) {
        error = "the run was driven in another mode";
        return false;
    }
    if (track.width != width || track.height != height) {
        error = "the run was driven at " + std::to_string(track.width) + "x" + std::to_string(track.height);
        return false;
    }
    const std::string file = boardRunFileName(mode, width, height);
    if (!GhostFile::save(track, path(file), error))
        return false;
    // A name is one line of the settings file.
    std::string oneLine;
    // Without this, "A", a line break and "ghosts=0" would come back as two lines, and the second
    // would switch ghosts off.
    for (char c : name)
        if (c != '\n' && c != '\r')
            oneLine += c;
    picked_[pickKey(mode, width, height)] = oneLine;
    saveSettings();
    // Replaces the cached track, which loadKept would otherwise go on returning. A race still
    // holding the former one keeps it alive through its shared pointer.
    loaded_[file] = std::make_shared<const GhostTrack>(std::move(track));
    refused_.erase(file);
    return true;
}

// Works without a pick too, since erasing or removing what is not there does no harm. Afterwards
// ghostFor falls back to the player's own best run.
void GhostKeeper::dropBoardRun(kGameMode mode, int width, int height) {
    if (!settingsLoaded_)
        loadSettings();
    const std::string file = boardRunFileName(mode, width, height);
    picked_.erase(pickKey(mode, width, height));
    saveSettings();
    std::remove(path(file).c_str());
    loaded_.erase(file);
    refused_.erase(file);
}

std::string GhostKeeper::pickedName(kGameMode mode, int width, int height) {
    if (!settingsLoaded_)
        loadSettings();
    auto found = picked_.find(pickKey(mode, width, height));
    return found == picked_.end() ? std::string() : found->second;
}

// Returns the id that record and raceEnded must be given, or 0 when this level is not recorded. A
// new id for each fresh run makes late calls from an abandoned race harmless.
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
        // Room for 3600 frames, one minute at 60 a second, to spare reallocations while driving; a
        // longer level still grows.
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
    // With one level recorded, level 2 continues the run but level 3 would leave a gap. Clearing
    // the id drops the broken run, so its remaining calls are ignored.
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
    // Counts the frames of all levels together, the same limit decode sets for the whole run. Once
    // truncated_ is set, no further level can join.
    if (recording_.frameCount() >= GhostFile::kMaxFrames) {
        truncated_ = true; // the ghost of a longer run stops where its first hour ended
        return;
    }
    recording_.levels.back().push_back(frame);
}

void GhostKeeper::raceEnded(int id, int score, bool newBest) {
    if (id == 0 || id != recordingId_)
        return;
    // Cleared before the other tests, so a run ends once whether or not it is kept, and no later
    // level can continue it.
    recordingId_ = 0;
    recording_.score = score;
    // An empty last level is refused because decode would reject the file it makes.
    if (!newBest || !keepingBestRuns_ || recording_.levels.empty() || recording_.levels.back().empty())
        return;
    const std::string name = GhostFile::fileName(recording_.mode, recording_.width, recording_.height);
    std::string error;
    // If saving fails, the cache is left alone and the earlier best run goes on being shown.
    if (!GhostFile::save(recording_, path(name), error)) {
        engine::log("GhostKeeper :: %s", error.c_str());
        return;
    }
    loaded_[name] = std::make_shared<const GhostTrack>(recording_);
    refused_.erase(name);
}
