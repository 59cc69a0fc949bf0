// The real window under a virtual X server, played through SDL events as a person would:
// splash, menu with the name dialog, garage, settings, scores, the menu again, a race driven with the Up
// key, the pause overlay and back, and a minimise during the race, which pauses it. Each screen is checked by
// the colours of known places in its screenshot, not against a stored picture.
#include <gtest/gtest.h>

#include <engine/Texture.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

struct WindowRun {
    fs::path dir;
    int exitCode = -1;
    std::string skipReason;
};

WindowRun* gRun = nullptr; // set once the window has been played

WindowRun& windowRun() {
    static WindowRun run = [] {
        WindowRun r;
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
            r.skipReason = "xvfb-run is not installed";
            return r;
        }
        char pattern[] = "/tmp/morvasso-window-XXXXXX";
        if (!mkdtemp(pattern)) {
            r.skipReason = "no temporary folder";
            return r;
        }
        r.dir = pattern;
        const std::string d = r.dir.string();
        std::ofstream script(r.dir / "play.txt");
        script << "wait 200\nscreenshot " << d << "/splash.png\n"
               << "wait 460\nscreenshot " << d << "/menu-dialog.png\n"
               << "key Return\nwait 5\nscreenshot " << d << "/menu.png\n"
               << "click 744 142\nwait 45\nscreenshot " << d << "/garage.png\n"
               << "key Escape\nwait 45\n"
               << "click 744 92\nwait 45\nscreenshot " << d << "/settings.png\n"
               << "key Escape\nwait 45\n"
               << "clickitem main_menu_btn_score_normal.png\nwait 60\nscreenshot " << d << "/scores.png\n"
               << "key Escape\nwait 45\nscreenshot " << d << "/menu-again.png\n"
               << "key Return\nwait 45\nscreenshot " << d << "/race-start.png\n"
               << "keydown Up\nwait 10\nkeyup Up\nwait 5\nkeydown Up\nwait 120\n"
               << "screenshot " << d << "/race.png\nkeyup Up\n"
               << "key Space\nwait 30\nscreenshot " << d << "/pause.png\n"
               << "key Escape\nwait 30\nscreenshot " << d << "/resumed.png\n"
               << "minimize\nwait 10\nrestore\nwait 40\nscreenshot " << d << "/restored.png\nquit\n";
        script.close();
        // In sanitizer builds the window process reports leaks of SDL's D-Bus and X11
        // helpers and of the GL driver, none of them ours; memory errors still stop it.
        // Our own shutdown is leak-checked in process by test_gl and test_desktop.
        const std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                    "SDL_AUDIODRIVER=dummy XDG_STATE_HOME='" +
                                    d + "/state' XDG_CONFIG_HOME='" + d +
                                    "/config' xvfb-run -a -s '-screen 0 1024x768x24' '" +
                                    std::string(MORVASSO_EXE) + "' --size 800x480 --data-dir '" + d +
                                    "/data' --script '" + d + "/play.txt' > '" + d + "/log.txt' 2>&1";
        const int status = std::system(command.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }();
    gRun = &run;
    return run;
}

// Screenshots are 800 x 480; points here count from the top-left of the picture.
struct Spot {
    int x, y;
    engine::Color4B colour;
};

struct Screen {
    const char* name;
    std::vector<Spot> spots;
};

::testing::AssertionResult looksLike(const engine::Image& image, const Spot& s, int tolerance) {
    // The mean of a 5 x 5 patch, so a stray antialiased pixel does not decide.
    int sum[3] = {0, 0, 0}, n = 0;
    for (int y = s.y - 2; y <= s.y + 2; ++y)
        for (int x = s.x - 2; x <= s.x + 2; ++x) {
            if (x < 0 || y < 0 || x >= image.width || y >= image.height)
                continue;
            const size_t i = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
                sum[c] += image.rgba[i + size_t(c)];
            ++n;
        }
    if (n == 0)
        return ::testing::AssertionFailure() << "spot outside the picture";
    const int got[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
    const int want[3] = {s.colour.r, s.colour.g, s.colour.b};
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "at (" << s.x << "," << s.y << ") got (" << got[0] << "," << got[1] << "," << got[2]
                   << ") want (" << want[0] << "," << want[1] << "," << want[2] << ")";
    return ::testing::AssertionSuccess();
}

} // namespace

// The screenshots stay in /tmp for a look when something failed, and go when all passed.
class RemoveRunOnSuccess : public ::testing::Environment {
  public:
    void TearDown() override {
        if (gRun && !gRun->dir.empty() && !::testing::UnitTest::GetInstance()->Failed()) {
            std::error_code ec;
            fs::remove_all(gRun->dir, ec);
        }
    }
};
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new RemoveRunOnSuccess);

class DesktopWindow : public ::testing::TestWithParam<Screen> {
  protected:
    void SetUp() override {
        WindowRun& run = windowRun();
        if (!run.skipReason.empty())
            GTEST_SKIP() << run.skipReason;
        ASSERT_EQ(run.exitCode, 0) << "see " << (run.dir / "log.txt").string();
    }
};

TEST_P(DesktopWindow, ScreenshotShowsTheScreen) {
    const Screen& screen = GetParam();
    const fs::path file = windowRun().dir / (std::string(screen.name) + ".png");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(engine::readFileBytes(file.string(), bytes)) << file << " was not written";
    engine::Image image;
    std::string error;
    ASSERT_TRUE(engine::decodePng(bytes, file.string(), image, error)) << error;
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 480);
    for (const Spot& spot : screen.spots)
        EXPECT_TRUE(looksLike(image, spot, 14)) << screen.name;
}

const engine::Color4B kSky(13, 158, 252, 255); // the race's sky gradient near the top

INSTANTIATE_TEST_SUITE_P(
    Screens, DesktopWindow,
    ::testing::Values(Screen{"splash",
                             {{20, 20, engine::Color4B(255, 248, 225, 255)},
                              {780, 460, engine::Color4B(255, 248, 225, 255)}}},
                      // The name dialog opens with the menu: its box, and the menu's sky dimmed by the veil.
                      Screen{"menu-dialog",
                             {{140, 330, engine::Color4B(32, 43, 68, 255)},
                              {20, 20, engine::Color4B(48, 79, 104, 255)}}},
                      Screen{"menu", {{20, 20, engine::Color4B(116, 192, 252, 255)}}},
                      // Back from the scores board: the name was given, so no dialog dims the menu.
                      Screen{"menu-again", {{20, 20, engine::Color4B(116, 192, 252, 255)}}},
                      Screen{"garage", {{20, 300, engine::Color4B(255, 232, 204, 255)}}},
                      Screen{"settings", {{20, 200, engine::Color4B(208, 191, 255, 255)}}},
                      // The board is a dark panel so that its white rows read well.
                      Screen{"scores", {{400, 200, engine::Color4B(28, 61, 110, 255)}}},
                      Screen{"race-start", {{400, 5, kSky}}},
                      // Up held: the joystick knob sits at the top of its travel.
                      Screen{"race", {{400, 5, kSky}, {700, 132, engine::Color4B(255, 176, 46, 255)}}},
                      // The panel beside the buttons (the focus ring goes round "resume").
                      Screen{"pause",
                             {{258, 300, engine::Color4B(234, 234, 216, 255)},
                              {20, 20, engine::Color4B(18, 91, 148, 255)}}},
                      // Resumed and the key released: the bar shows the sky between the centred knob and
                      // the battery bonuses up there, undimmed.
                      Screen{"resumed", {{400, 5, kSky}, {720, 185, engine::Color4B(164, 219, 242, 255)}}},
                      // Minimised during the race and restored: the race is kept, paused until resumed.
                      Screen{"restored",
                             {{258, 300, engine::Color4B(234, 234, 216, 255)},
                              {20, 20, engine::Color4B(18, 91, 148, 255)}}}),
    [](const ::testing::TestParamInfo<Screen>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });
