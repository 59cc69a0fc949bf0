// The mouse and the fingers as the game's touches: sequences of SDL events against the
// touches they must give, in window points.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "PointerInput.h"

namespace {

// Hand-made SDL events go one at a time into a pointer::Translator, and the touches it passes to a
// callback are written as short strings and compared with the expected list. The events are plain
// structs, so no window, video driver or real device takes part. The callback's return value
// matters: true takes a touch, while false on a press refuses it, and the translator then holds
// nothing for it. Each test, and each table row, starts with its own translator, because held
// buttons and finger numbers live inside it.
constexpr float kWidth = 800, kHeight = 400; // what finger coordinates scale to

// SDL sets which to SDL_TOUCH_MOUSEID on mouse events it makes from touches; the default 0 stands
// for an ordinary mouse.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event down(int x, int y) {
    return mouseButton(SDL_MOUSEBUTTONDOWN, x, y);
}
SDL_Event up(int x, int y) {
    return mouseButton(SDL_MOUSEBUTTONUP, x, y);
}
SDL_Event motion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// x and y are fractions of the window, as SDL reports them: 0.25, 0.5 in the 800 by 400 window is
// the touch at 200,200.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// "B0@10,20" is touch 0 beginning at (10, 20); M moves, E ends.
std::string touchText(int phase, int id, float x, float y) {
    // Any phase other than kBegan and kMoved prints as E.
    const char kind = phase == pointer::kBegan ? 'B' : phase == pointer::kMoved ? 'M' : 'E';
    // int() cuts the fraction off, so an expected string is only dependable when the product is
    // exact. The table uses fractions such as 0.25 and 0.75, which a float holds exactly.
    return kind + std::to_string(id) + "@" + std::to_string(int(x)) + "," + std::to_string(int(y));
}

struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<std::string> touches;
};

TEST(PointerInput, EventSequencesGiveTouches) {
    // Id 0 is the mouse and fingers count up from 1. A number is not reused after a lift: SDL
    // finger 9 is touch 2 at first and touch 3 when it comes back, though 1 and 2 are both free by
    // then.
    const Case cases[] = {
        {"a click is finger 0 from press to release",
         {down(10, 20), motion(30, 40), up(50, 60)},
         {"B0@10,20", "M0@30,40", "E0@50,60"}},
        {"the mouse moving with no button held touches nothing",
         {motion(5, 5), up(6, 6), down(7, 7), up(8, 8), motion(9, 9)},
         {"B0@7,7", "E0@8,8"}},
        {"other buttons are not fingers",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_RIGHT), motion(2, 2),
          mouseButton(SDL_MOUSEBUTTONUP, 3, 3, SDL_BUTTON_RIGHT)},
         {}},
        {"SDL's mouse copies of touches are dropped; the finger itself counts",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 400, 200, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f), motion(410, 210, SDL_TOUCH_MOUSEID),
          mouseButton(SDL_MOUSEBUTTONUP, 410, 210, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERUP, 77, 0.5f, 0.5f)},
         {"B1@400,200", "E1@400,200"}},
        {"each finger keeps its id from down to up; a new finger gets a new one",
         {finger(SDL_FINGERDOWN, 5, 0.25f, 0.5f), finger(SDL_FINGERDOWN, 9, 0.75f, 0.5f),
          finger(SDL_FINGERMOTION, 5, 0.25f, 0.25f), finger(SDL_FINGERUP, 9, 0.75f, 0.5f),
          finger(SDL_FINGERMOTION, 5, 0.5f, 0.25f), finger(SDL_FINGERUP, 5, 0.5f, 0.25f),
          finger(SDL_FINGERDOWN, 9, 0.0f, 1.0f), finger(SDL_FINGERUP, 9, 0.0f, 1.0f)},
         {"B1@200,200", "B2@600,200", "M1@200,100", "E2@600,200", "M1@400,100", "E1@400,100", "B3@0,400",
          "E3@0,400"}},
        {"a finger first seen moving or lifting was down before: nothing",
         {finger(SDL_FINGERMOTION, 3, 0.5f, 0.5f), finger(SDL_FINGERUP, 3, 0.5f, 0.5f)},
         {}},
        {"finger coordinates beyond the window stay on its edge",
         {finger(SDL_FINGERDOWN, 1, -0.5f, 1.5f), finger(SDL_FINGERUP, 1, 2.0f, -1.0f)},
         {"B1@0,400", "E1@800,0"}},
        {"the mouse and a finger at once",
         {down(1, 1), finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f), motion(2, 2),
          finger(SDL_FINGERUP, 4, 0.5f, 0.5f), up(3, 3)},
         {"B0@1,1", "B1@400,200", "M0@2,2", "E1@400,200", "E0@3,3"}},
    };
    for (const Case& c : cases) {
        pointer::Translator translator;
        std::vector<std::string> got;
        // handle must return true even for events that give no touch, such as a right click or a
        // dropped mouse copy.
        for (const SDL_Event& e : c.events)
            EXPECT_TRUE(translator.handle(e, kWidth, kHeight, [&](int phase, int id, float x, float y) {
                got.push_back(touchText(phase, id, x, y));
                return true;
            })) << c.what;
        EXPECT_EQ(got, c.touches) << c.what;
        // Each row ends with everything released or never held, so a button or finger still
        // counted here is a leak.
        EXPECT_FALSE(translator.mouseDown()) << c.what;
        EXPECT_EQ(translator.fingersDown(), 0) << c.what;
    }
}

// A press the host does not take (the desktop's bars around the picture) holds nothing:
// its motion and release are not touches either.
TEST(PointerInput, RefusedPressHoldsNothing) {
    pointer::Translator translator;
    std::vector<std::string> got;
    const auto sink = [&](int phase, int id, float x, float y) {
        got.push_back(touchText(phase, id, x, y));
        // The touch is recorded before it is refused, which is why B0@50,10 is in the expected
        // list. The motion to x 150 would be accepted here, yet it never arrives, since its press
        // was refused.
        return x >= 100; // left of 100 is a bar
    };
    for (const SDL_Event& e : {down(50, 10), motion(150, 10), up(150, 10), down(120, 10), up(130, 10)})
        translator.handle(e, kWidth, kHeight, sink);
    EXPECT_EQ(got, (std::vector<std::string>{"B0@50,10", "B0@120,10", "E0@130,10"}));
}

TEST(PointerInput, OtherEventsAreNotPointerEvents) {
    pointer::Translator translator;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // False tells the caller that the event was not a pointer event, even though this callback
    // would accept any touch.
    EXPECT_FALSE(translator.handle(key, kWidth, kHeight, [](int, int, float, float) { return true; }));
}

} // namespace
