// Recording and playback through the real game: a race played back from its replay ends
// in exactly the state it was recorded in, and the files land in the data directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "ReplayCodec.h"
#include "ReplayRecorder.h"
#include "TempDataDir.h"
#include "ToolRuns.h"

TEST(RecordAndReplay, ABotRaceReplaysToTheSameFinalState) {
    TempDataDir data;
    ToolRuns::BotSettings settings;
    settings.maxFrames = 900;
    const ToolRuns::BotResult result = ToolRuns::playBot(settings, data.path());
    ASSERT_EQ(result.replays.size(), 1u);
    const Replay& replay = result.replays.front();
    EXPECT_EQ(replay.frames, 900 + 1); // the prompt frame, then the race's own
    EXPECT_FALSE(replay.events.empty());
    ASSERT_FALSE(replay.endState.empty());

    TempDataDir other;
    EXPECT_EQ(ToolRuns::playBack(replay, other.path(), ""), replay.endState);

    Replay fromDisk;
    std::string error;
    ASSERT_TRUE(ReplayCodec::load(data.file(ReplayRecorder::lastFileName()), fromDisk, error)) << error;
    EXPECT_EQ(fromDisk.events, replay.events);
}

TEST(RecordAndReplay, ARaceToItsGameOverIsKeptAsTheBestOfItsMode) {
    TempDataDir data;
    ToolRuns::BotSettings settings;
    settings.mode = kGameModeTimeTrial;
    settings.maxFrames = 20000;
    const ToolRuns::BotResult result = ToolRuns::playBot(settings, data.path());
    ASSERT_EQ(result.replays.size(), 1u);
    ASSERT_TRUE(result.races.front().ended);
    EXPECT_TRUE(std::filesystem::exists(data.file(ReplayRecorder::bestFileName(kGameModeTimeTrial))));
    EXPECT_FALSE(std::filesystem::exists(data.file(ReplayRecorder::bestFileName(kGameModeJuice))));

    TempDataDir other;
    EXPECT_EQ(ToolRuns::playBack(result.replays.front(), other.path(), ""), result.replays.front().endState);
}
