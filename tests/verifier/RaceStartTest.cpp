// The start of a race as key=value lines: what is written reads back, and each damaged
// line is named.
#include <gtest/gtest.h>

#include "app/RaceStart.h"

// A negative totalMoney has to survive the trip, unlike a negative tmpScore, which the next test
// expects to be refused. The seed is 2^32 - 1, the largest that fits in 32 bits.
TEST(RaceStart, WhatIsWrittenReadsBackUnchanged) {
    RaceStart s;
    s.width = 1280;
    s.height = 768;
    s.mode = kGameModeTimeTrial;
    s.level = 3;
    s.tmpScore = 4567;
    s.currentEngine = 2;
    s.currentTires = 1;
    s.purchasedEngines[2] = true;
    s.purchasedTires[1] = true;
    s.totalMoney = -5;
    s.maxscore = 100;
    s.timeTrialMaxScore = 200;
    s.settingAudio = false;
    s.isProfileUpdated = 1;
    s.seed = 4294967295u;
    RaceStart back;
    std::string error;
    ASSERT_TRUE(RaceStart::parse(s.serialise(), back, error)) << error;
    EXPECT_EQ(back, s);
    EXPECT_FALSE(back.isFreshStart());
    EXPECT_TRUE(RaceStart().isFreshStart());
}

TEST(RaceStart, DamagedLinesAreNamed) {
    const std::string good = RaceStart().serialise();
    // Changes the first match in a copy of the good text. The searched text must occur in it:
    // otherwise find gives npos and replace throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // Every case damages one thing, so the error can be tied to it. The last seed is one more than
    // the largest that the round trip above accepts.
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"engine out of range", replaced("currentEngine=0", "currentEngine=3"),
         "line 5: bad value for 'currentEngine'"},
        {"negative carried score", replaced("tmpScore=0", "tmpScore=-1"), "bad value for 'tmpScore'"},
        {"plus sign", replaced("level=1", "level=+1"), "bad value for 'level'"},
        {"size without x", replaced("size=480x320", "size=480"), "line 1: bad value for 'size'"},
        {"unknown key", good + "turbo=1\n", "unknown key 'turbo'"},
        {"twice", good + "seed=2\n", "'seed' given twice"},
        {"missing", replaced("seed=1\n", ""), "'seed' missing"},
        {"no equals sign", replaced("mode=juice", "mode juice"), "expected 'key=value'"},
        {"seed past 32 bits", replaced("seed=1", "seed=4294967296"), "bad value for 'seed'"},
    };
    for (const auto& c : cases) {
        RaceStart out;
        std::string error;
        EXPECT_FALSE(RaceStart::parse(c.text, out, error)) << c.name;
        // The expected text may be any part of the message, so the line number is checked just
        // where a case spells it out.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}
