/*
 * Turns SDL mouse and finger events into numbered touches, then routes game touches to whoever
 * should get them. Translator keeps which pointers are down between events and reports each change
 * to the host's sink, which maps the point and decides what follows. On the game side, deliver
 * chooses between an open dialog and the recorder plus director. The remaining functions adapt a
 * sink to the tools' touch interface, connect the dialogs to the player's identity and switch
 * SDL's text input.
 */
#include "PointerInput.h"

#include <algorithm>

#include "DesktopDialogs.h"
#include "HostTools.h"
#include "PlayerIdentity.h"
#include "TouchDriver.h"

namespace pointer {

bool Translator::handle(const SDL_Event& e, float width, float height, const WindowSink& sink) {
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
            return true;
        // The sink's answer decides whether the button counts as held. After a refusal the later
        // motion and release are swallowed too, so the sink gets no move or end for a press it
        // turned down.
        mouseDown_ = sink(kBegan, 0, float(e.button.x), float(e.button.y));
        return true;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_)
            return true;
        sink(kMoved, 0, float(e.motion.x), float(e.motion.y));
        return true;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_)
            return true;
        mouseDown_ = false;
        sink(kEnded, 0, float(e.button.x), float(e.button.y));
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        auto found = fingers_.find(e.tfinger.fingerId);
        if (found == fingers_.end()) {
            if (e.type != SDL_FINGERDOWN)
                return true; // a finger that was down before we looked
            // Numbers only grow from 1, so they stay clear of the mouse's 0 and are not reused:
            // with fingers 1 and 2 down, lifting the first and touching again gives 3.
            found = fingers_.emplace(e.tfinger.fingerId, nextFinger_++).first;
        }
        // Copied out first, because the erase below invalidates found.
        const int id = found->second;
        const int phase = e.type == SDL_FINGERDOWN ? kBegan : e.type == SDL_FINGERUP ? kEnded : kMoved;
        if (phase == kEnded)
            fingers_.erase(found);
        const float x = std::clamp(e.tfinger.x, 0.0f, 1.0f), y = std::clamp(e.tfinger.y, 0.0f, 1.0f);
        sink(phase, id, x * width, y * height);
        return true;
    }
    default:
        return false;
    }
}

void deliver(int phase, int id, const engine::Vec2& p, DesktopDialogs* dialogs, HostTools* tools) {
    if (dialogs && dialogs->isOpen()) {
        // Only a lift means something to a dialog; begins and moves stop here, reaching neither
        // recorder nor director.
        if (phase == kEnded)
            dialogs->touchEnded(p);
        return;
    }
    // The recorder is told before the director, so a touch is noted before the game reacts to it.
    if (tools)
        tools->touchDelivered(phase == kBegan   ? Replay::Touch::Began
                              : phase == kMoved ? Replay::Touch::Moved
                                                : Replay::Touch::Ended,
                              p.x, p.y);
    engine::Director* d = engine::Director::getInstance();
    if (phase == kBegan)
        d->handleTouchesBegan({id}, {p});
    else if (phase == kMoved)
        d->handleTouchesMoved({id}, {p});
    else
        d->handleTouchesEnded({id}, {p});
}

namespace {

// A release carries no position, so the last point sent is kept for it: touch at 10,20, move to
// 30,40, then release ends the touch at 30,40.
class SinkTouches : public TouchDriver {
  public:
    explicit SinkTouches(GameSink sink) : sink_(std::move(sink)) {}
    void touch(float x, float y) override { send(kBegan, x, y); }
    void move(float x, float y) override { send(kMoved, x, y); }
    void release() override { send(kEnded, last_.x, last_.y); }

  private:
    void send(int phase, float x, float y) {
        last_ = engine::Vec2(x, y);
        sink_(phase, 0, last_);
    }
    GameSink sink_;
    engine::Vec2 last_;
};

} // namespace

std::unique_ptr<TouchDriver> toolTouches(GameSink sink) {
    return std::make_unique<SinkTouches>(std::move(sink));
}

// The callbacks keep the bare identity pointer, so a non-null identity must outlive the dialogs
// returned here.
std::shared_ptr<DesktopDialogs> nameDialogs(PlayerIdentity* identity) {
    auto dialogs = std::make_shared<DesktopDialogs>(
        [identity] { return identity ? identity->displayName() : std::string(); },
        [identity](const std::string& name) { return identity && identity->setDisplayName(name); });
    dialogs->setNameMemory([identity] { return identity && identity->nameAnswered(); },
                           [identity] {
                               if (identity)
                                   identity->rememberNameAnswered();
                           });
    return dialogs;
}

// The caller owns the flag and passes the same one each time. SDL is called only on a change, so
// this can run every frame, but the flag has to start out matching SDL's actual state.
bool followTextInput(bool wanted, bool& on) {
    if (wanted == on)
        return false;
    on = wanted;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    return true;
}

} // namespace pointer
