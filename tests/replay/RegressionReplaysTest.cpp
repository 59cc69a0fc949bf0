// Plays every committed regression race and compares its final state with the recorded
// one, field for field. A difference means the race no longer behaves as it did when
// the file was made: fix the fault, or re-record when the change is intended
// (tests/replay/README.md).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "RegressionRaces.h"
#include "ReplayCodec.h"
#include "TempDataDir.h"
#include "ToolRuns.h"

namespace {

// The first differing leaf, so that a failure names the field that moved.
std::string firstDifference(const nlohmann::json& a, const nlohmann::json& b, const std::string& at) {
    if (a.type() != b.type())
        return at + ": " + a.dump() + " vs " + b.dump();
    if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!b.contains(it.key()))
                return at + "/" + it.key() + ": missing on replay";
            const std::string d = firstDifference(it.value(), b[it.key()], at + "/" + it.key());
            if (!d.empty())
                return d;
        }
        for (auto it = b.begin(); it != b.end(); ++it)
            if (!a.contains(it.key()))
                return at + "/" + it.key() + ": only on replay";
        return "";
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return at + ": sizes differ";
        for (size_t i = 0; i < a.size(); ++i) {
            const std::string d = firstDifference(a[i], b[i], at + "/" + std::to_string(i));
            if (!d.empty())
                return d;
        }
        return "";
    }
    return a == b ? "" : at + ": recorded " + a.dump() + ", replayed " + b.dump();
}

} // namespace

class RegressionReplay : public ::testing::TestWithParam<RegressionRace> {};

TEST_P(RegressionReplay, EndsInTheRecordedState) {
    const RegressionRace& race = GetParam();
    const std::string path = std::string(MORVASSO_REPLAY_DIR) + "/" + race.name + ".txt";
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing: record the races (README)";
    Replay replay;
    std::string error;
    ASSERT_TRUE(ReplayCodec::load(path, replay, error)) << error;
    ASSERT_FALSE(replay.endState.empty());
    TempDataDir data;
    const std::string replayed = ToolRuns::playBack(replay, data.path(), "");
    EXPECT_EQ(firstDifference(nlohmann::json::parse(replay.endState), nlohmann::json::parse(replayed), ""),
              "")
        << race.what;
}

INSTANTIATE_TEST_SUITE_P(Races, RegressionReplay, ::testing::ValuesIn(regressionRaces()),
                         [](const ::testing::TestParamInfo<RegressionRace>& info) {
                             return info.param.name;
                         });
