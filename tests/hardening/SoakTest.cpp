// Plays the whole game for a long time with random input: touches, drags and menu taps on
// every screen, the app sent to the background and back, and the autopilot racing in
// between, at every screen profile and at one window that matches none. It checks what
// a long session breaks: no crash or sanitizer report, no engine object left behind each
// time the main menu is back (after its fade), and a saved game that is always a whole
// twelve-line record. MORVASSO_SOAK_FRAMES sets the frames per window (default 5000);
// MORVASSO_SOAK_SEED the random seed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>
#include <set>
#include <string>

#include "Autopilot.h"
#include "GameHarness.h"
#include "TouchDriver.h"
#include "app/GameApp.h"

namespace {

long envOr(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atol(value) : fallback;
}

// The autopilot's touches go through the harness like a finger's.
class HarnessTouches : public TouchDriver {
  public:
    explicit HarnessTouches(GameHarness& game) : game_(game) {}
    void touch(float x, float y) override {
        game_.touch(x, y);
        down_ = true;
    }
    void move(float x, float y) override { game_.move(x, y); }
    void release() override {
        game_.release();
        down_ = false;
    }
    void liftIfDown() {
        if (down_)
            release();
    }

  private:
    GameHarness& game_;
    bool down_ = false;
};

// Twelve decimal integers, each of the first eleven followed by one line feed, nothing else.
bool isWholeRecord(const std::string& text) {
    size_t pos = 0;
    for (int line = 0; line < 12; ++line) {
        if (pos < text.size() && text[pos] == '-')
            ++pos;
        const size_t digits = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
            ++pos;
        if (pos == digits)
            return false;
        if (line < 11 && (pos >= text.size() || text[pos++] != '\n'))
            return false;
    }
    return pos == text.size();
}

// The live engine objects once the texture cache has let go of the textures that no node
// uses any more (as on a memory warning): a cache may keep files for a later screen, but
// nothing else may outlive the screens that made it.
long liveWithoutSpareTextures() {
    engine::TextureCache::shared().removeUnusedTextures();
    return GameHarness::liveObjects();
}

struct Window {
    int width, height;
};

class Soak : public ::testing::TestWithParam<Window> {};

// The one button that ends the process is left alone: a soak that quits plays no more.
const char* const kExitItem = "main_menu_btn_exit_normal.png";

bool onExitItem(const GameHarness& game, float x, float y) {
    for (const MenuItemInfo& item : game.menuItems())
        if (item.frame == kExitItem && x >= item.rect.origin.x &&
            x <= item.rect.origin.x + item.rect.size.width && y >= item.rect.origin.y &&
            y <= item.rect.origin.y + item.rect.size.height)
            return true;
    return false;
}

} // namespace

TEST_P(Soak, RandomPlayLeavesNoLeakAndAWholeSavedGame) {
    const Window window = GetParam();
    const long frameBudget = envOr("MORVASSO_SOAK_FRAMES", 5000);
    std::mt19937 random(unsigned(envOr("MORVASSO_SOAK_SEED", 1)) * 7919u + unsigned(window.width));
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

    HarnessOptions options;
    options.width = window.width;
    options.height = window.height;
    GameHarness game(options);
    HarnessTouches touches(game);
    Autopilot autopilot;

    long frames = 0;
    auto run = [&](int n) {
        game.advance(n);
        frames += n;
    };
    auto randomPoint = [&](float& x, float& y) {
        do {
            x = float(between(0, window.width - 1));
            y = float(between(0, window.height - 1));
        } while (onExitItem(game, x, y));
    };

    game.skipToMainMenu();
    run(30); // the menu's own fade is over
    ASSERT_EQ(game.runningLayerClass(), "MainMenuScene");
    const long liveAtMenu = liveWithoutSpareTextures();
    std::string previousScreen = "MainMenuScene";
    int menuReturns = 0, races = 0, lifecycles = 0;
    long lastAtMenu = frames;
    std::set<std::string> screens;

    while (frames < frameBudget) {
        const std::string screen = game.runningLayerClass();
        screens.insert(screen);
        if (screen == "MainMenuScene" && previousScreen != "MainMenuScene") {
            // Arrived back, the fade done: everything the last screens made is gone.
            touches.liftIfDown();
            run(1);
            ++menuReturns;
            lastAtMenu = frames;
            EXPECT_EQ(liveWithoutSpareTextures(), liveAtMenu)
                << "engine objects left behind on return " << menuReturns << " from " << previousScreen
                << " after " << frames << " frames";
        }
        if (screen == "GameScene" && previousScreen != "GameScene")
            ++races;
        if (screen.find("Transition") == std::string::npos)
            previousScreen = screen;

        if (screen == "GameScene" && chance(0.7) && frames - lastAtMenu <= frameBudget / 4) {
            // Race a while as a player would, then go back to random input.
            const int stretch = between(30, 600);
            autopilot.setContinueAfterGameOver(chance(0.5));
            for (int i = 0; i < stretch && game.runningLayerClass() == "GameScene"; ++i) {
                autopilot.update(touches);
                run(1);
            }
            touches.liftIfDown();
            continue;
        }

        // Going to the background abandons whatever runs for the main menu, so a long
        // stretch away from the menu ends there at the latest.
        const bool overdue = frames - lastAtMenu > frameBudget / 4;
        const double roll = overdue ? 0.92 : std::uniform_real_distribution<double>(0, 1)(random);
        std::vector<MenuItemInfo> items = game.menuItems();
        if (roll < 0.45 && !items.empty()) {
            const MenuItemInfo& item = items[size_t(between(0, int(items.size()) - 1))];
            // By its rectangle, not its frame: several items may share one look.
            if (item.frame != kExitItem) {
                game.tap(item.rect.origin.x + item.rect.size.width / 2,
                         item.rect.origin.y + item.rect.size.height / 2);
                frames += 1;
            }
        } else if (roll < 0.70) {
            float x, y;
            randomPoint(x, y);
            game.tap(x, y);
            frames += 1;
        } else if (roll < 0.90) {
            float x, y;
            randomPoint(x, y);
            touches.touch(x, y);
            const int steps = between(1, 30);
            for (int i = 0; i < steps; ++i) {
                randomPoint(x, y);
                touches.move(x, y);
                run(1);
            }
            touches.release();
            run(1);
        } else if (roll < 0.95) {
            touches.liftIfDown();
            game.app()->applicationDidEnterBackground();
            run(between(1, 20));
            game.app()->applicationWillEnterForeground();
            ++lifecycles;
        }
        run(between(1, 40));

        ASSERT_TRUE(isWholeRecord(game.savedGameText()))
            << "after " << frames << " frames the saved game is:\n"
            << game.savedGameText();
        if (game.logs().size() > 20000)
            game.clearLogs();
    }
    touches.liftIfDown();
    std::string seen;
    for (const std::string& s : screens)
        seen += " " + s;
    std::printf("soak %dx%d: %ld frames, %d races, %d returns to the menu, %d background trips;"
                " screens:%s\n",
                window.width, window.height, frames, races, menuReturns, lifecycles, seen.c_str());
    RecordProperty("frames", int(frames));
    EXPECT_GT(menuReturns, 0) << "the soak never came back to the main menu";
}

INSTANTIATE_TEST_SUITE_P(Windows, Soak,
                         ::testing::Values(Window{320, 240}, Window{480, 320}, Window{800, 480},
                                           Window{1024, 768}, Window{1280, 768}, Window{854, 480}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });
