// The player's progress copied between the saved record, the GameApp and a race start.
#include <gtest/gtest.h>

#include "app/RaceStart.h"
#include "app/SavedProfile.h"

namespace {

SavedProfile someProgress() {
    SavedProfile p;
    p.currentEngine = 2;
    p.currentTires = 1;
    p.purchasedEngines[2] = true;
    p.purchasedTires[1] = true;
    p.totalMoney = 1234;
    p.maxscore = 5678;
    p.timeTrialMaxScore = 910;
    p.settingAudio = false;
    p.settingEffect = true;
    p.isProfileUpdated = 1;
    return p;
}

TEST(SavedProfile, TheSavedRecordHoldsEveryValue) {
    const SavedProfile p = someProgress();
    const MvData data = p.record();
    EXPECT_EQ(data.currentEngine, 2);
    EXPECT_EQ(data.purchasedEngines_1, 0);
    EXPECT_EQ(data.purchasedEngines_2, 1);
    EXPECT_EQ(data.purchasedTires_1, 1);
    EXPECT_EQ(data.settingAudio, 0);
    EXPECT_EQ(SavedProfile::fromRecord(data), p);
}

TEST(SavedProfile, TheFirstPartsAreOwnedWhateverTheRecordSays) {
    // The record has no field for them: a new file and any other owns them.
    const SavedProfile p = SavedProfile::fromRecord(MvData{});
    EXPECT_TRUE(p.purchasedEngines[0]);
    EXPECT_TRUE(p.purchasedTires[0]);
    EXPECT_EQ(p, SavedProfile());
}

TEST(SavedProfile, ARaceStartCarriesTheSameProgress) {
    RaceStart start;
    static_cast<SavedProfile&>(start) = someProgress();
    start.level = 3;
    RaceStart back;
    std::string error;
    ASSERT_TRUE(RaceStart::parse(start.serialise(), back, error)) << error;
    EXPECT_EQ(static_cast<const SavedProfile&>(back), someProgress());
    EXPECT_EQ(back, start);
}

} // namespace
