// The window's picture in a window of any size, the bounds of a requested size, and the
// remembered window state with its file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameWindow.h"
#include "WindowFrame.h"
#include "WindowState.h"

namespace fs = std::filesystem;

// Tables of sizes and file texts run through WindowFrame::fit, fitWindowSize and
// WindowState::parse, one test per row, while single tests cover the choice of opening window and
// the state file on disk. Sizes flow from a request or a remembered state, through the screen's
// bounds, to the window, whose picture is then fitted inside it. The tests that write files share
// a fixture that gives each its own temporary folder. The test of the default folder changes the
// environment of the whole process and has to put it back.
struct FitCase {
    engine::Size game, window, drawable;
    engine::Size picture;
    engine::Vec2 offset;
};

class WindowFrameFit : public ::testing::TestWithParam<FitCase> {};

// Picture and offset are in drawable pixels, while toWindow and toGame work in window points. The
// two differ only in the high-DPI row, where 480 points are 960 pixels.
TEST_P(WindowFrameFit, ThePictureIsScaledToFitAndCentred) {
    const FitCase c = GetParam();
    const WindowFrame f = WindowFrame::fit(c.game, c.window, c.drawable);
    EXPECT_FLOAT_EQ(f.picture.width, c.picture.width);
    EXPECT_FLOAT_EQ(f.picture.height, c.picture.height);
    EXPECT_FLOAT_EQ(f.offset.x, c.offset.x);
    EXPECT_FLOAT_EQ(f.offset.y, c.offset.y);
    // The picture's corners go to the game's corners and back.
    bool inside = false;
    // Game y counts up from the bottom, so the picture's top left corner is (0, height) in game
    // units.
    const engine::Vec2 topLeft = f.toWindow(engine::Vec2(0, c.game.height));
    const engine::Vec2 back = f.toGame(topLeft.x, topLeft.y, &inside);
    // The trip there and back goes through float scaling, so a small error is allowed.
    EXPECT_NEAR(back.x, 0, 1e-3);
    EXPECT_NEAR(back.y, c.game.height, 1e-3);
    EXPECT_TRUE(inside);
    const engine::Vec2 middle = f.toGame(c.window.width / 2, c.window.height / 2, &inside);
    EXPECT_NEAR(middle.x, c.game.width / 2, 1);
    EXPECT_NEAR(middle.y, c.game.height / 2, 1);
}

// The scale is the smaller of the two drawable to game ratios, and the space left over is halved.
// For the high-DPI row the ratios are 1920/480 = 4 and 960/320 = 3, so the picture is 1440 by 960
// and the offset (1920 - 1440) / 2 = 240. In the 4:3 row 480 * 1.28 = 614.4 becomes 614 whole
// pixels.
INSTANTIATE_TEST_SUITE_P(Windows, WindowFrameFit,
                         ::testing::Values(
                             // the window it started in: nothing moves
                             FitCase{{800, 480}, {800, 480}, {800, 480}, {800, 480}, {0, 0}},
                             // wider: bars left and right
                             FitCase{{800, 480}, {1000, 480}, {1000, 480}, {800, 480}, {100, 0}},
                             // taller: bars above and below
                             FitCase{{800, 480}, {800, 700}, {800, 700}, {800, 480}, {0, 110}},
                             // full screen on a 4:3 screen, scaled up
                             FitCase{{800, 480}, {1024, 768}, {1024, 768}, {1024, 614}, {0, 77}},
                             // high-DPI: twice the pixels of the window's points
                             FitCase{{480, 320}, {960, 480}, {1920, 960}, {1440, 960}, {240, 0}},
                             // smaller than the game: scaled down
                             FitCase{{1280, 768}, {640, 480}, {640, 480}, {640, 384}, {0, 48}}));

TEST(WindowFrame, APointOverTheBarsIsOutsideTheGame) {
    const WindowFrame f = WindowFrame::fit({800, 480}, {1000, 480}, {1000, 480});
    // Starts as the opposite of the expected answer, so the check passes only if toGame writes the
    // flag.
    bool inside = true;
    f.toGame(50, 240, &inside);
    EXPECT_FALSE(inside);
    // The left bar is 100 wide, so x is 150 - 100 = 50, and y is turned over: 480 - 100 = 380.
    const engine::Vec2 p = f.toGame(150, 100, &inside);
    EXPECT_TRUE(inside);
    EXPECT_FLOAT_EQ(p.x, 50);
    EXPECT_FLOAT_EQ(p.y, 380); // SDL's y counts down from the top
}

// A usable size of 0 by 0 means that the screen's size is not known.
struct SizeCase {
    WindowSize requested, usable, expected;
};

class WindowSizeBounds : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WindowSizeBounds, KeptOnTheScreenAndNotTooSmall) {
    const SizeCase c = GetParam();
    EXPECT_EQ(fitWindowSize(c.requested, c.usable), c.expected)
        << c.requested.width << "x" << c.requested.height << " on " << c.usable.width << "x"
        << c.usable.height;
}

// The upper bound comes first, then the lower one of 320 by 240. 2560x1440 is scaled by 1050/1440,
// giving 1866.67, cut to 1866. 5000x480 shrinks to about 1024x98, and then only the height is
// raised to 240, so the shape is lost. 100x100 needs the larger factor, 3.2, and becomes 320x320.
// On the 300x200 screen the lower bound gives way, so the window never exceeds the screen.
INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizeBounds,
                         ::testing::Values(SizeCase{{800, 480}, {1920, 1050}, {800, 480}},
                                           // too big: shrunk to the usable area, shape kept
                                           SizeCase{{2560, 1440}, {1920, 1050}, {1866, 1050}},
                                           // a thin strip: shrunk, then held at the smallest height
                                           SizeCase{{5000, 480}, {1024, 740}, {1024, 240}},
                                           // too small: grown to the smallest window, shape kept
                                           SizeCase{{160, 120}, {1920, 1050}, {320, 240}},
                                           SizeCase{{100, 100}, {1920, 1050}, {320, 320}},
                                           // the screen unknown: only the lower bound
                                           SizeCase{{16384, 16384}, {0, 0}, {16384, 16384}},
                                           // a screen smaller than the smallest window
                                           SizeCase{{800, 480}, {300, 200}, {300, 200}}));

TEST(WindowOpening, TheCommandLineWinsElseTheRememberedWindowOpens) {
    WindowState remembered;
    remembered.width = 1000;
    remembered.height = 600;
    remembered.fullscreen = true;
    // The third argument says whether the size was asked for. Here it is false, so 800x480 is only
    // a fallback and the remembered 1000x600 wins.
    GameWindow::Opening o = GameWindow::opening(800, 480, false, false, remembered, {1920, 1050});
    EXPECT_EQ(o.width, 1000);
    EXPECT_EQ(o.height, 600);
    EXPECT_TRUE(o.fullscreen);
    o = GameWindow::opening(640, 400, true, false, remembered, {1920, 1050});
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 400);
    EXPECT_FALSE(o.fullscreen) << "an asked size means a window";
    // A default WindowState holds no size, so the fallback is used.
    o = GameWindow::opening(800, 480, false, false, WindowState(), {1920, 1050});
    EXPECT_EQ(o.width, 800);
    EXPECT_FALSE(o.fullscreen);
    // An asked size is still held to the screen: 1050/2000 = 0.525, and 3000 * 0.525 = 1575.
    o = GameWindow::opening(3000, 2000, true, false, WindowState(), {1920, 1050});
    EXPECT_EQ(o.width, 1575);
    EXPECT_EQ(o.height, 1050);
}

// A width and height of 0 mean that no size was remembered.
struct StateCase {
    const char* text;
    int width, height;
    bool fullscreen, maximized;
    size_t warnings;
};

class WindowStateParse : public ::testing::TestWithParam<StateCase> {};

TEST_P(WindowStateParse, TakesWhatItCanAndSaysWhatItSkipped) {
    const StateCase c = GetParam();
    std::istringstream in(c.text);
    std::vector<std::string> warnings;
    const WindowState s = WindowState::parse(in, "window.conf", warnings);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.fullscreen, c.fullscreen);
    EXPECT_EQ(s.maximized, c.maximized);
    EXPECT_EQ(warnings.size(), c.warnings);
    // rfind with position 0 can match only at the start, so each warning must begin with the name
    // given to parse.
    for (const std::string& w : warnings)
        EXPECT_EQ(w.rfind("window.conf", 0), 0u) << w;
}

// A bad width costs two warnings when the height is good: one for the number, one for the height
// left without its partner. Zero is out of range, so width=0 and height=0 are refused one by one.
// A bad line does not stop the reading: maximized=1 still counts after fullscreen=yes. Spaces
// around keys and values and a carriage return at the line's end are ignored.
INSTANTIATE_TEST_SUITE_P(
    Files, WindowStateParse,
    ::testing::Values(StateCase{"# comment\nwidth=1000\nheight=600\nfullscreen=1\nmaximized=0\n", 1000, 600,
                                true, false, 0},
                      StateCase{"  width = 900 \r\nheight=500\r\n", 900, 500, false, false, 0},
                      StateCase{"", 0, 0, false, false, 0},
                      // numbers are checked whole and bounded
                      StateCase{"width=10e3\nheight=600\n", 0, 0, false, false, 2},
                      StateCase{"width=-5\nheight=600\n", 0, 0, false, false, 2},
                      StateCase{"width=99999\nheight=600\n", 0, 0, false, false, 2},
                      StateCase{"width=0\nheight=0\n", 0, 0, false, false, 2},
                      // half a size is no size
                      StateCase{"width=1000\n", 0, 0, false, false, 1},
                      StateCase{"fullscreen=yes\nmaximized=1\n", 0, 0, false, true, 1},
                      StateCase{"colour=red\njust text\n", 0, 0, false, false, 2}));

class WindowStateFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/morvasso-window-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // A test may have made the folder read-only, and its entries could not be removed until
        // the owner's rights are back. The error_code overloads keep a failed clean-up from
        // throwing.
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(WindowStateFile, SavedAndLoadedBackInAFolderItMakes) {
    WindowState s;
    s.width = 1024;
    s.height = 640;
    s.maximized = true;
    // Neither config nor morvasso exists yet, so save has to make both levels.
    const std::string file = (dir / "config" / "morvasso" / "window.conf").string();
    std::string error;
    ASSERT_TRUE(s.save(file, error)) << error;
    std::vector<std::string> warnings;
    const WindowState back = WindowState::load(file, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(back.width, 1024);
    EXPECT_EQ(back.height, 640);
    EXPECT_TRUE(back.maximized);
    EXPECT_FALSE(back.fullscreen);
    // Nothing is left over from the write beside the file.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(fs::path(file).parent_path())) {
        (void)e;
        ++entries;
    }
    // Only window.conf itself may be there; a temporary file left behind would make it 2.
    EXPECT_EQ(entries, 1u);
}

TEST_F(WindowStateFile, AFailedSaveLeavesTheOldFileWhole) {
    // Permission bits do not stop root, so the save below would succeed and the test would fail
    // for no good reason.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    WindowState old;
    old.width = 800;
    old.height = 480;
    const std::string file = (dir / "window.conf").string();
    std::string error;
    ASSERT_TRUE(old.save(file, error)) << error;
    // Without the write right no entry can be created or renamed in the folder, but window.conf
    // can still be read. The file itself stays writable, so the save fails only as long as it goes
    // through a new file and does not overwrite the old one in place.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    WindowState next = old;
    next.width = 1200;
    EXPECT_FALSE(next.save(file, error));
    EXPECT_NE(error.find("window.conf"), std::string::npos) << error;
    std::vector<std::string> warnings;
    EXPECT_EQ(WindowState::load(file, warnings).width, 800);
}

// A first start has no file yet, so load gives a state without a size and does not warn.
TEST_F(WindowStateFile, AMissingFileIsNoProblem) {
    std::vector<std::string> warnings;
    const WindowState s = WindowState::load((dir / "nothing.conf").string(), warnings);
    EXPECT_FALSE(s.hasSize());
    EXPECT_TRUE(warnings.empty());
}

TEST(WindowStateFolder, XdgConfigHomeWhenAbsoluteElseTheHomeConfig) {
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied before the first setenv, because changing the environment may invalidate what getenv
    // returned. After that the old pointers serve only as a sign that the variable was set.
    const std::string savedConfig = oldConfig ? oldConfig : "", savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/player", 1);
    setenv("XDG_CONFIG_HOME", "/etc/player-config", 1);
    EXPECT_EQ(WindowState::defaultFolder(), "/etc/player-config/morvasso");
    setenv("XDG_CONFIG_HOME", "relative/config", 1); // not absolute: to be ignored
    EXPECT_EQ(WindowState::defaultFolder(), "/home/player/.config/morvasso");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(WindowState::defaultFolder(), "/home/player/.config/morvasso");
    unsetenv("HOME");
    // With neither variable to build on, the answer is an empty string and not a relative path.
    EXPECT_EQ(WindowState::defaultFolder(), "");
    // Both variables are unset by now, so one that was missing at the start needs no restoring.
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(WindowStateFile, AFolderThatCannotBeMadeIsAReasonNotACrash) {
    // The temporary stream closes at the end of this statement, so the file is on disk before save
    // runs. A plain file in the folder's place stops root too, so this test needs no skip.
    std::ofstream(dir / "config") << "a file where the folder should be";
    WindowState s;
    s.width = 800;
    s.height = 480;
    std::string error;
    EXPECT_FALSE(s.save((dir / "config" / "morvasso" / "window.conf").string(), error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}
