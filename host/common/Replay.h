// Everything that decides a race, and the touches the player made during it: enough to
// play the same race again frame for frame. The race is a pure function of these values
// because the physics steps a fixed amount per frame and the only random source is seeded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "race/GameMode.h"

class GameApp;

struct Replay {
    enum class Touch { Began, Moved, Ended };

    // One touch event, delivered before the race frame it belongs to. Frame 0 is the
    // first frame the race's scene runs.
    struct Event {
        long frame = 0;
        Touch kind = Touch::Began;
        float x = 0;
        float y = 0;
        bool operator==(const Event& o) const {
            return frame == o.frame && kind == o.kind && x == o.x && y == o.y;
        }
    };

    std::string version; // the game version that recorded it
    int width = 480;     // window size, points
    int height = 320;
    kGameMode mode = kGameModeJuice;
    // GameApp's state when the race began: fitted parts, money, bests, hand-over values.
    int level = 1;
    int tmpScore = 0;
    int currentEngine = 0;
    int currentTires = 0;
    bool purchasedEngines[3] = {true, false, false};
    bool purchasedTires[3] = {true, false, false};
    int totalMoney = 0;
    int maxscore = 0;
    int timeTrialMaxScore = 0;
    bool settingAudio = true;
    bool settingEffect = true;
    int isProfileUpdated = 0;
    uint32_t seed = 1;    // given to the game's random source at frame 0
    long frames = 0;      // race frames covered; playback runs exactly this many
    std::string endState; // optional: the recorded final state (one JSON line, no "frame")
    std::vector<Event> events;

    // Copies the GameApp fields above from / to the running application.
    void captureApp(const GameApp& app);
    void applyTo(GameApp& app) const;

    static const char* modeName(kGameMode mode);
    static bool modeFromName(const std::string& name, kGameMode& out);
    static const char* touchName(Touch kind);
    static bool touchFromName(const std::string& name, Touch& out);
};
