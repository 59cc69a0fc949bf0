// Whole journeys in the real window under a virtual X server, each with one input device
// only: the keyboard from launch through a garage purchase, the settings and their controls
// page, a time trial run until its battery is empty and back to the main menu; a game
// controller (SDL's virtual joystick, plugged in and out by the script) through the menus,
// the quit question and a race with its pause overlay; and the window itself: resized with
// the picture letterboxed, F11, the state remembered for the next start, and a --size too
// large for the screen. What a player would see is checked in the screenshots, what the
// game kept in its files.
#include <gtest/gtest.h>

#include <engine/Texture.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct WindowRun {
    fs::path dir;
    int exitCode = -1;
    std::string log;
};

bool haveXvfb() {
    return std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Plays script in a fresh folder (data, state and config inside it) unless dir is given,
// so that a second run can start from what the first one left.
WindowRun play(const std::string& script, const std::string& arguments, fs::path dir = fs::path()) {
    WindowRun r;
    if (dir.empty()) {
        char pattern[] = "/tmp/morvasso-journey-XXXXXX";
        if (!mkdtemp(pattern))
            return r;
        dir = pattern;
    }
    r.dir = dir;
    const std::string d = dir.string();
    std::ofstream(dir / "play.txt") << script;
    const std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                "SDL_AUDIODRIVER=dummy XDG_STATE_HOME='" +
                                d + "/state' XDG_CONFIG_HOME='" + d +
                                "/config' xvfb-run -a -s '-screen 0 1024x768x24' '" +
                                std::string(MORVASSO_EXE) + "' " + arguments + " --data-dir '" + d +
                                "/data' --script '" + d + "/play.txt' > '" + d + "/log.txt' 2>&1";
    const int status = std::system(command.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.log = readText(dir / "log.txt");
    return r;
}

::testing::AssertionResult loadShot(const fs::path& file, engine::Image& image) {
    std::vector<uint8_t> bytes;
    if (!engine::readFileBytes(file.string(), bytes))
        return ::testing::AssertionFailure() << file << " was not written";
    std::string error;
    if (!engine::decodePng(bytes, file.string(), image, error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

// The mean colour of a 5 x 5 patch at (x, y) from the top-left.
engine::Color4B patch(const engine::Image& image, int x, int y) {
    int sum[3] = {0, 0, 0}, n = 0;
    for (int py = y - 2; py <= y + 2; ++py)
        for (int px = x - 2; px <= x + 2; ++px) {
            if (px < 0 || py < 0 || px >= image.width || py >= image.height)
                continue;
            const size_t i = (size_t(py) * size_t(image.width) + size_t(px)) * 4;
            for (int c = 0; c < 3; ++c)
                sum[c] += image.rgba[i + size_t(c)];
            ++n;
        }
    if (n == 0)
        return engine::Color4B(0, 0, 0, 0);
    return engine::Color4B(uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n), 255);
}

::testing::AssertionResult near(const engine::Color4B& got, const engine::Color4B& want, int tolerance = 16) {
    if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance ||
        std::abs(got.b - want.b) > tolerance)
        return ::testing::AssertionFailure()
               << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ") want (" << int(want.r)
               << "," << int(want.g) << "," << int(want.b) << ")";
    return ::testing::AssertionSuccess();
}

// True when a patch of the focus ring's bright band is found along row y between x0 and x1.
bool ringOnRow(const engine::Image& image, int y, int x0, int x1) {
    for (int x = x0; x <= x1; ++x) {
        const size_t i = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
        if (std::abs(image.rgba[i] - 255) < 12 && std::abs(image.rgba[i + 1] - 212) < 12 &&
            std::abs(image.rgba[i + 2] - 59) < 16)
            return true;
    }
    return false;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Removes a run's folder when its test passed; keeps it for a look when not.
void cleanUp(const WindowRun& run) {
    if (!::testing::Test::HasFailure() && !run.dir.empty()) {
        std::error_code ec;
        fs::remove_all(run.dir, ec);
    }
}

const engine::Color4B kMenuSky(116, 192, 252, 255);
const engine::Color4B kPausePanel(234, 234, 216, 255);

} // namespace

class Journey : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveXvfb())
            GTEST_SKIP() << "xvfb-run is not installed";
    }
};

TEST_F(Journey, KeyboardOnlyFromLaunchToGameOverAndBack) {
    char pattern[] = "/tmp/morvasso-journey-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "data");
    // A player with 2500 to spend: engine, tires, money, best scores, parts, music, effects.
    std::ofstream(dir / "data" / "tmpfile") << "0\n0\n2500\n0\n0\n0\n0\n0\n0\n1\n1\n0\n";
    const std::string d = dir.string();
    std::ostringstream s;
    s << "wait 620\n"
      << "key Return\nwait 5\n"              // the name question: keep the name; keys are in use from now on,
      << "screenshot " << d << "/menu.png\n" // so the focus shows on the first mode
      << "key Down\nwait 2\nkey Down\nwait 2\nkey Down\nwait 2\nkey Return\nwait 45\n"
      << "screenshot " << d << "/garage.png\n"
      << "key Right\nwait 2\nkey Right\nwait 2\nkey Return\nwait 5\n" // engine 2: the question
      << "screenshot " << d << "/garage-question.png\n"
      << "key Return\nwait 30\n" // bought
      << "key Escape\nwait 45\n"
      << "key Down\nwait 2\nkey Down\nwait 2\nkey Down\nwait 2\nkey Down\nwait 2\nkey Return\nwait 45\n"
      << "key Down\nwait 2\nkey Return\nwait 2\n" // music off
      << "key Right\nwait 2\nkey Right\nwait 2\nkey Return\nwait 5\n"
      << "screenshot " << d << "/controls.png\n"
      << "key Escape\nwait 5\nkey Escape\nwait 45\n"
      << "key Down\nwait 2\nkey Return\nwait 45\n" // a time trial
      << "keydown Up\nwait 90\n"
      << "key Escape\nwait 5\nscreenshot " << d << "/pause.png\n"
      << "key Escape\nwait 5\n"
      << "wait 1500\nscreenshot " << d << "/game-over.png\nkeyup Up\nwait 2\n"
      << "key Return\nwait 5\n" // "your score was published"
      << "key Escape\nwait 45\nscreenshot " << d << "/menu-again.png\nquit\n";
    const WindowRun run = play(s.str(), "--size 800x480", dir);
    ASSERT_EQ(run.exitCode, 0) << run.log;

    engine::Image menu, garage, question, controls, pause, over, again;
    ASSERT_TRUE(loadShot(dir / "menu.png", menu));
    // The ring goes round the first row, caption and button, on the right of the screen.
    bool ring = false;
    for (int y = 150; y <= 170 && !ring; ++y)
        ring = ringOnRow(menu, y, 410, 790);
    EXPECT_TRUE(ring) << "no focus ring round the first row";
    ASSERT_TRUE(loadShot(dir / "garage.png", garage));
    EXPECT_TRUE(near(patch(garage, 20, 300), engine::Color4B(255, 232, 204, 255)));
    ASSERT_TRUE(loadShot(dir / "garage-question.png", question));
    EXPECT_TRUE(near(patch(question, 260, 280), engine::Color4B(255, 248, 225, 255))) << "the buy question";
    ASSERT_TRUE(loadShot(dir / "controls.png", controls));
    EXPECT_TRUE(near(patch(controls, 470, 227), engine::Color4B(28, 61, 110, 255))) << "the controls page";
    ASSERT_TRUE(loadShot(dir / "pause.png", pause));
    EXPECT_TRUE(near(patch(pause, 258, 300), kPausePanel));
    ASSERT_TRUE(loadShot(dir / "game-over.png", over));
    ASSERT_TRUE(loadShot(dir / "menu-again.png", again));
    EXPECT_TRUE(near(patch(again, 20, 20), kMenuSky)) << "back on the main menu";

    // What the game kept: the engine bought and fitted, the money left, the music off and a
    // time-trial best score.
    const std::vector<std::string> saved = lines(readText(dir / "data" / "tmpfile"));
    ASSERT_EQ(saved.size(), 12u) << readText(dir / "data" / "tmpfile");
    EXPECT_EQ(saved[0], "1") << "engine 2 fitted";
    EXPECT_EQ(saved[2], "500") << "2500 - 2000, and the time trial pays nothing";
    EXPECT_GT(std::atoi(saved[4].c_str()), 0) << "a time-trial best score";
    EXPECT_EQ(saved[5], "1") << "engine 2 owned";
    EXPECT_EQ(saved[9], "0") << "music off";

    // The race driven with keys was recorded like any other: its replay holds the keys'
    // finger and plays back to the same end, as the check of a submitted best does.
    const std::string replay = readText(dir / "data" / "replay_last.txt");
    EXPECT_NE(replay.find(" touch "), std::string::npos) << replay.substr(0, 2000);
    EXPECT_NE(replay.find(" move "), std::string::npos);
    const std::string command = std::string("'") + MORVASSO_HEADLESS_EXE + "' --replay '" +
                                (dir / "data" / "replay_last.txt").string() + "' > '" +
                                (dir / "replayed.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(dir / "replayed.txt");
    cleanUp(run);
}

TEST_F(Journey, ControllerOnlyThroughTheMenusAndARace) {
    char pattern[] = "/tmp/morvasso-journey-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string d = dir.string();
    std::ostringstream s;
    s << "pad attach\nwait 620\n"
      << "pad press a\nwait 5\n" // the name question; the focus shows on the first mode
      << "pad press dpdown\nwait 2\npad press dpdown\nwait 2\npad press dpdown\nwait 2\n"
      << "pad press a\nwait 45\nscreenshot " << d << "/garage.png\n"
      << "pad press b\nwait 45\n"
      << "pad press b\nwait 5\nscreenshot " << d << "/quit-question.png\n"
      << "pad press b\nwait 5\n"  // stay
      << "pad press a\nwait 45\n" // the first mode: a juice race
      << "pad axis righttrigger 32767\nwait 90\nscreenshot " << d << "/race.png\n"
      << "pad axis righttrigger 0\nwait 2\n"
      << "pad press start\nwait 5\nscreenshot " << d << "/pause.png\n"
      << "pad press a\nwait 5\n" // resume
      << "pad detach\nwait 5\npad attach\nwait 5\n"
      << "pad press start\nwait 5\nscreenshot " << d << "/pause-again.png\nquit\n";
    const WindowRun run = play(s.str(), "--size 800x480", dir);
    ASSERT_EQ(run.exitCode, 0) << run.log;

    engine::Image garage, question, race, pause, again;
    ASSERT_TRUE(loadShot(dir / "garage.png", garage));
    EXPECT_TRUE(near(patch(garage, 20, 300), engine::Color4B(255, 232, 204, 255)));
    ASSERT_TRUE(loadShot(dir / "quit-question.png", question));
    EXPECT_TRUE(near(patch(question, 260, 280), engine::Color4B(255, 248, 225, 255))) << "the quit question";
    ASSERT_TRUE(loadShot(dir / "race.png", race));
    // The trigger held: the knob at the top of its travel.
    EXPECT_TRUE(near(patch(race, 700, 132), engine::Color4B(255, 176, 46, 255)));
    ASSERT_TRUE(loadShot(dir / "pause.png", pause));
    EXPECT_TRUE(near(patch(pause, 258, 300), kPausePanel));
    ASSERT_TRUE(loadShot(dir / "pause-again.png", again));
    EXPECT_TRUE(near(patch(again, 258, 300), kPausePanel)) << "the controller plugged in again pauses";
    size_t connected = 0;
    for (size_t at = run.log.find("connected"); at != std::string::npos;
         at = run.log.find("connected", at + 1))
        ++connected;
    EXPECT_EQ(connected, 2u) << run.log;
    cleanUp(run);
}

TEST_F(Journey, TheWindowResizesLetterboxedAndIsRememberedForTheNextStart) {
    char pattern[] = "/tmp/morvasso-journey-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string d = dir.string();
    // The first splash fills its picture with one light colour: easy to tell from the bars.
    const engine::Color4B splash(255, 248, 225, 255), bar(0, 0, 0, 255);
    std::ostringstream first;
    first << "wait 30\nresize 1000 480\nwait 5\nscreenshot " << d << "/wide.png\nwait 2\n"
          << "resize 800 700\nwait 5\nscreenshot " << d << "/tall.png\nwait 2\n"
          << "key F11\nwait 10\nkey F11\nwait 10\nresize 960 600\nwait 5\nquit\n";
    const WindowRun one = play(first.str(), "--size 800x480 --verbose", dir);
    ASSERT_EQ(one.exitCode, 0) << one.log;
    engine::Image wide, tall;
    ASSERT_TRUE(loadShot(dir / "wide.png", wide));
    ASSERT_EQ(wide.width, 1000);
    EXPECT_TRUE(near(patch(wide, 50, 240), bar)) << "left bar";
    EXPECT_TRUE(near(patch(wide, 950, 240), bar)) << "right bar";
    EXPECT_TRUE(near(patch(wide, 110, 20), splash)) << "the picture's left edge";
    EXPECT_TRUE(near(patch(wide, 890, 460), splash)) << "the picture's right edge";
    ASSERT_TRUE(loadShot(dir / "tall.png", tall));
    ASSERT_EQ(tall.height, 700);
    EXPECT_TRUE(near(patch(tall, 400, 50), bar));
    EXPECT_TRUE(near(patch(tall, 400, 650), bar));
    EXPECT_TRUE(near(patch(tall, 20, 120), splash));
    EXPECT_NE(one.log.find("full screen on"), std::string::npos);
    EXPECT_NE(one.log.find("full screen off"), std::string::npos);
    const std::string state = readText(dir / "config" / "morvasso" / "window.conf");
    EXPECT_NE(state.find("width=960\nheight=600\n"), std::string::npos) << state;
    EXPECT_NE(state.find("fullscreen=0"), std::string::npos) << state;

    // The next start, without --size, opens as the window was left; F11 is remembered too.
    std::ostringstream second;
    second << "wait 5\nscreenshot " << d << "/second.png\nkey F11\nwait 10\nquit\n";
    const WindowRun two = play(second.str(), "", dir);
    ASSERT_EQ(two.exitCode, 0) << two.log;
    engine::Image again;
    ASSERT_TRUE(loadShot(dir / "second.png", again));
    EXPECT_EQ(again.width, 960);
    EXPECT_EQ(again.height, 600);
    const std::string left = readText(dir / "config" / "morvasso" / "window.conf");
    EXPECT_NE(left.find("fullscreen=1"), std::string::npos) << left;

    // A run that only opens the window (at a size it asks for) leaves the state alone.
    const WindowRun three = play("wait 3\nquit\n", "--size 640x400", dir);
    ASSERT_EQ(three.exitCode, 0) << three.log;
    EXPECT_EQ(readText(dir / "config" / "morvasso" / "window.conf"), left);
    cleanUp(one);
}

TEST_F(Journey, ASizeLargerThanTheScreenIsKeptOnIt) {
    char pattern[] = "/tmp/morvasso-journey-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const WindowRun run =
        play("wait 3\nscreenshot " + (dir / "big.png").string() + "\nquit\n", "--size 4000x2400", dir);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("does not fit the screen"), std::string::npos)
        << "said on the terminal: " << run.log;
    engine::Image big;
    ASSERT_TRUE(loadShot(dir / "big.png", big));
    // The virtual screen is 1024 x 768: the window fits it and keeps its 5:3 shape.
    EXPECT_EQ(big.width, 1024);
    EXPECT_EQ(big.height, 614);
    cleanUp(run);
}
