// The five profiles and the choice of one for a window.
#include <gtest/gtest.h>

#include <cmath>

#include <engine/Log.h>

#include "app/AvailableRes.h"
#include "app/GameApp.h"

namespace {

// One row of the profile table: the type to construct and the values its getters must return.
struct ProfileCase {
    ResolutionType type;
    int width, height;
    float ptm;
    int distanceFactor, maxCounter;
    float diagonal; // to the precision the profile table gives it
};

// gtest finds this through the type's namespace and uses it to name the row in failure messages
// instead of dumping its bytes.
void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class ProfileTable : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileTable, HoldsItsRow) {
    const ProfileCase& c = GetParam();
    const AvailableRes res(c.type);
    EXPECT_EQ(res.getWidth(), c.width);
    EXPECT_EQ(res.getHeight(), c.height);
    EXPECT_FLOAT_EQ(res.getPMT_RATIO(), c.ptm);
    EXPECT_EQ(res.getDISTANCE_FACTOR_BATTERIES(), c.distanceFactor);
    EXPECT_EQ(res.getMAX_COUNTER_BETTERIES(), c.maxCounter);
    EXPECT_EQ(res.getDeviceSize().width, float(c.width));
    EXPECT_EQ(res.getDeviceSize().height, float(c.height));
    // The table gives one decimal, so the tolerance is half of its last digit. For 800 x 480 the
    // diagonal is about 932.95 against 933.0 in the table.
    EXPECT_NEAR(res.getDiagonal(), c.diagonal, 0.05f);
    // Exact equality holds only while the class does the same sum: square in integers, take the
    // root in double, then narrow to float once. A root taken in float could differ in the last
    // bit.
    EXPECT_EQ(res.getDiagonal(), float(std::sqrt(double(c.width * c.width + c.height * c.height))));
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, ProfileTable,
                         ::testing::Values(ProfileCase{kRes320x240, 320, 240, 22.1f, 4, 40, 400.0f},
                                           ProfileCase{kRes480x320, 480, 320, 32.0f, 6, 60, 576.9f},
                                           ProfileCase{kRes800x480, 800, 480, 51.7f, 8, 80, 933.0f},
                                           ProfileCase{kRes1024x768, 1024, 768, 71.0f, 10, 100, 1280.0f},
                                           ProfileCase{kRes1280x768, 1280, 768, 81.4f, 12, 120, 1492.7f}));

// A window size, the profile it must lead to, and whether the two sizes are identical.
struct WindowCase {
    float w, h;
    int profileWidth, profileHeight;
    bool exact;
    float widthScale, heightScale; // only checked when not exact
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.w << "x" << c.h;
}

// The view and the director are shared by the whole process, so the window is set up before each
// case and the director's view is taken away afterwards.
class WindowSelection : public ::testing::TestWithParam<WindowCase> {
  protected:
    void SetUp() override {
        // The frame size has to be in place before the test asks GameApp to choose, since the
        // choice is made from it.
        engine::View::shared()->setFrameSize(GetParam().w, GetParam().h);
        engine::Director::getInstance()->setView(engine::View::shared());
    }
    void TearDown() override { engine::Director::getInstance()->setView(nullptr); }
};

// Checks the choice through GameApp and through AvailableRes::forWindow, so the two cannot drift
// apart, then checks that GameApp took over the size and constants of the chosen profile.
TEST_P(WindowSelection, PicksTheClosestProfile) {
    const WindowCase& c = GetParam();
    GameApp app;
    app.stablishDefaultDeviceResolution();
    ASSERT_NE(app.resolution, nullptr);
    EXPECT_EQ(app.resolution->getWidth(), c.profileWidth);
    EXPECT_EQ(app.resolution->getHeight(), c.profileHeight);
    // The browser page asks the same rule which profile's art to fetch.
    EXPECT_EQ(AvailableRes(AvailableRes::forWindow(engine::Size(c.w, c.h))).getWidth(), c.profileWidth);
    EXPECT_EQ(app.getGotResolution(), c.exact);
    EXPECT_EQ(app.getSize().width, float(c.profileWidth));
    EXPECT_EQ(app.getSize().height, float(c.profileHeight));
    EXPECT_EQ(app.getPTM_RATIO(), app.resolution->getPMT_RATIO());
    EXPECT_EQ(app.getDISTANCE_FACTOR_BATTERIES(), app.resolution->getDISTANCE_FACTOR_BATTERIES());
    EXPECT_EQ(app.getMAX_COUNTER_BETTERIES(), app.resolution->getMAX_COUNTER_BETTERIES());
    // The exact rows hold 0 in both scale fields only to fill them, so they are not compared.
    // Otherwise a scale is the window divided by the profile: 854 / 800 = 1.0675 across and 480 /
    // 480 = 1 down.
    if (!c.exact) {
        EXPECT_FLOAT_EQ(app.getWidthScale(), c.widthScale);
        EXPECT_FLOAT_EQ(app.getHeightScale(), c.heightScale);
    }
}

// The nearest diagonal decides, not width or height. 854 x 480 has a diagonal of about 979.7,
// which is 46.7 from 933.0 and 300.3 from 1280, so 800 x 480 wins. Windows beyond either end take
// the outermost profile: 4000 x 3000 the largest, 1 x 1 the smallest. Equal diagonals are not
// enough for an exact match, as the portrait row shows; both sides must agree.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowSelection,
    ::testing::Values(WindowCase{320, 240, 320, 240, true, 0, 0}, WindowCase{480, 320, 480, 320, true, 0, 0},
                      WindowCase{800, 480, 800, 480, true, 0, 0},
                      WindowCase{1024, 768, 1024, 768, true, 0, 0},
                      WindowCase{1280, 768, 1280, 768, true, 0, 0},
                      WindowCase{854, 480, 800, 480, false, 854.0f / 800, 1},
                      WindowCase{1280, 800, 1280, 768, false, 1, 800.0f / 768},
                      // Portrait: the same diagonal as 320 x 240, but not an exact match.
                      WindowCase{240, 320, 320, 240, false, 0.75f, 4.0f / 3},
                      WindowCase{4000, 3000, 1280, 768, false, 4000.0f / 1280, 3000.0f / 768},
                      WindowCase{1920, 1080, 1280, 768, false, 1920.0f / 1280, 1080.0f / 768},
                      WindowCase{100, 80, 320, 240, false, 100.0f / 320, 80.0f / 240},
                      WindowCase{1, 1, 320, 240, false, 1.0f / 320, 1.0f / 240},
                      // 488.45 lies exactly half-way between the first two diagonals (400 and 576.9):
                      // a tie keeps the smaller profile, so just above it the larger one wins.
                      WindowCase{488, 0, 320, 240, false, 488.0f / 320, 0},
                      WindowCase{489, 0, 480, 320, false, 489.0f / 480, 0}));

TEST(WindowSelectionTie, EqualDistanceKeepsTheEarlierProfile) {
    // A window whose diagonal is the exact float midpoint of two profile diagonals.
    const float mid = (AvailableRes(kRes320x240).getDiagonal() + AvailableRes(kRes480x320).getDiagonal()) / 2;
    // Distances from the midpoint to the larger and the smaller diagonal. Rounding to float could
    // make them differ by a bit, and then one profile would simply be nearer and no tie would be
    // tested.
    const float a = AvailableRes(kRes480x320).getDiagonal() - mid;
    const float b = mid - AvailableRes(kRes320x240).getDiagonal();
    ASSERT_EQ(a, b) << "the midpoint must be exactly half-way for this test to mean anything";
    // With height 0 the diagonal is the width itself, so the window's diagonal is exactly mid.
    engine::View::shared()->setFrameSize(mid, 0);
    engine::Director::getInstance()->setView(engine::View::shared());
    GameApp app;
    app.stablishDefaultDeviceResolution();
    engine::Director::getInstance()->setView(nullptr);
    // A tie keeps the smaller profile only while a later one must be strictly nearer to replace
    // it; accepting an equal distance would give 480.
    EXPECT_EQ(app.resolution->getWidth(), 320);
}

TEST(WindowSelectionLog, NamesTheWindowAndTheConstants) {
    std::vector<std::string> lines;
    // The sink writes to a local vector, so it has to be replaced before the test ends.
    engine::LogSink previous = engine::setLogSink([&](const engine::LogLine& l) { lines.push_back(l.text); });
    engine::View::shared()->setFrameSize(854, 480);
    engine::Director::getInstance()->setView(engine::View::shared());
    {
        // The inner block destroys the app while the view and the sink are still in place.
        GameApp app;
        app.stablishDefaultDeviceResolution();
    }
    engine::Director::getInstance()->setView(nullptr);
    engine::setLogSink(previous);
    // front() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "wiSize.x 854.000000 winSize.y 480.000000");
    bool constants = false;
    // All three constants of the 800 x 480 profile must stand in one line. The 8 is searched with
    // spaces around it, so that the 8 in 80 or 854 does not count.
    for (const std::string& l : lines)
        constants = constants || (l.find("51.7") != std::string::npos && l.find(" 8 ") != std::string::npos &&
                                  l.find("80") != std::string::npos);
    EXPECT_TRUE(constants) << "the chosen profile's three constants are logged";
}

} // namespace
