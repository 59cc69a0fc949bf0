// The state a race starts from: the mode and window it runs in, the parts fitted, and the
// profile values the game holds when the race begins. Replays and race records carry it
// as "key=value" lines, and so can the saved game, so every file that holds this state
// writes and reads it the same way.
#pragma once
#include <cstdint>
#include <string>

#include "app/SavedProfile.h"
#include "race/GameMode.h"

class GameApp;

// The progress fields (engines, tires, money, best scores, settings) are SavedProfile's.
struct RaceStart : SavedProfile {
    int width = 480; // window size, points
    int height = 320;
    kGameMode mode = kGameModeJuice;
    int level = 1;
    int tmpScore = 0;  // the score carried in from the level before
    uint32_t seed = 1; // given to the game's random source when the race starts

    // Level 1 with nothing carried in: the only start a board entry can come from.
    bool isFreshStart() const { return level == 1 && tmpScore == 0; }

    // Copies the GameApp fields above from / to the running application.
    void captureApp(const GameApp& app);
    void applyTo(GameApp& app) const;

    // Every field as "key=value\n", in a fixed order.
    std::string serialise() const;
    // One line's key and value into this record. known is false for a key that is not one
    // of ours; the answer is false for such a key and for a value that does not fit it.
    bool parseField(const std::string& key, const std::string& value, bool& known);
    // Whole "key=value" lines as serialise() writes them; every key must appear exactly
    // once. False with "line N: problem".
    static bool parse(const std::string& text, RaceStart& out, std::string& error);
    static const char* const kKeys[];
    static const int kKeyCount;

    // A strict decimal integer in [min, max]: no spaces, no plus sign, no leading junk.
    static bool parseInteger(const std::string& text, long long min, long long max, long long& out);

    bool operator==(const RaceStart& o) const;
    bool operator!=(const RaceStart& o) const { return !(*this == o); }
};
