// Menu keys go to the engine's navigator as they come; the drive direction is worked out
// afresh from everything held whenever one of them changes.
#include "DesktopInput.h"

#include <engine/Navigation.h>

#include <cmath>
#include <cstdlib>

#include "DesktopDialogs.h"

namespace {

using engine::NavKey;

// About a quarter of the stick's travel. The value is not rescaled past it, so the drive starts at
// roughly 0.24 (8000 / 32767) rather than creeping up from zero.
constexpr int kStickDriveDeadZone = 8000;
constexpr float kAxisRange = 32767.0f;

bool isPadEvent(Uint32 type) {
    return type == SDL_CONTROLLERDEVICEADDED || type == SDL_CONTROLLERDEVICEREMOVED ||
           type == SDL_CONTROLLERAXISMOTION || type == SDL_CONTROLLERBUTTONDOWN ||
           type == SDL_CONTROLLERBUTTONUP;
}

} // namespace

DesktopInput::~DesktopInput() {
    closeControllers();
}

// Every controller in the map was opened exactly once on the map's behalf, so one close each
// balances them.
void DesktopInput::closeControllers() {
    for (auto& entry : controllers_)
        SDL_GameControllerClose(entry.second.controller);
    controllers_.clear();
    held_ = Held::None;
}

void DesktopInput::navigate(int navKey) {
    engine::Navigator::shared().handleKey(NavKey(navKey));
}

// Returns true when the event was a keyboard or controller event, even if nothing reacted to it,
// and false for everything else, which the caller still has to deal with.
bool DesktopInput::handle(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        handleKey(e.key);
        return true;
    }
    if (!isPadEvent(e.type))
        return false;
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // For an added device, which is a device index; all later events carry the instance id
        // instead. The map is therefore keyed by the id read from the opened controller.
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            auto found = controllers_.find(id);
            if (found != controllers_.end()) {
                // SDL counts opens per controller, so this close only undoes the extra one and the
                // stored pointer stays usable.
                SDL_GameControllerClose(c); // already open: SDL opened it once more
            } else {
                controllers_[id].controller = c;
                SDL_Log("morvasso: controller %s connected", SDL_GameControllerName(c));
            }
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED: {
        auto found = controllers_.find(e.cdevice.which);
        if (found != controllers_.end()) {
            SDL_GameControllerClose(found->second.controller);
            controllers_.erase(found);
        }
        // Taken over without navigating: unplugging one pad must not move the focus because
        // another is holding a direction. Its repeat delay starts over, and the drive is
        // recomputed without the lost pad.
        held_ = padDirection();
        heldFrames_ = 0;
        applyDrive();
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        auto found = controllers_.find(e.caxis.which);
        if (found == controllers_.end())
            break;
        Pad& pad = found->second;
        switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTY:
            pad.stickY = e.caxis.value;
            break;
        case SDL_CONTROLLER_AXIS_LEFTX:
            pad.stickX = e.caxis.value;
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            pad.triggerLeft = e.caxis.value;
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            pad.triggerRight = e.caxis.value;
            break;
        default:
            // Other axes, such as the right stick, are consumed without touching the focus or the
            // drive.
            return true;
        }
        holdDirection(padDirection());
        applyDrive();
        break;
    }
    default:
        // Only button down and button up get here, since isPadEvent() let through just five types
        // and the other three have their own cases.
        handleControllerButton(e.cbutton);
        break;
    }
    return true;
}

void DesktopInput::handleKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode k = key.keysym.sym;
    const bool down = key.type == SDL_KEYDOWN;
    // Recorded before the dialog check, on press and release alike. A key let go while a panel is
    // open would otherwise still count as held after it closes and keep driving.
    if (k == SDLK_UP || k == SDLK_w)
        upKey_ = down;
    if (k == SDLK_DOWN || k == SDLK_s)
        downKey_ = down;
    if (dialogs_ && dialogs_->isOpen()) {
        applyDrive();
        if (!down)
            return;
        // Backspace and focus moves repeat with a held key, while Enter and Escape need a fresh
        // press. W and S do not move the focus here, unlike in the menus below.
        if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && !key.repeat)
            dialogs_->pressFocused();
        else if ((k == SDLK_ESCAPE || k == SDLK_AC_BACK) && !key.repeat)
            dialogs_->cancel();
        else if (k == SDLK_BACKSPACE)
            dialogs_->backspace();
        else if (k == SDLK_LEFT || k == SDLK_UP || (k == SDLK_TAB && (key.keysym.mod & KMOD_SHIFT)))
            dialogs_->moveFocus(-1);
        else if (k == SDLK_RIGHT || k == SDLK_DOWN || k == SDLK_TAB)
            dialogs_->moveFocus(1);
        // An open panel swallows the key, so the navigator and the fullscreen toggle never see it.
        return;
    }
    applyDrive();
    if (!down)
        return;
    if (k == SDLK_F11) {
        if (!key.repeat && toggleFullscreen_)
            toggleFullscreen_();
        return;
    }
    // Moving the focus repeats with the key; pressing, going back and pausing do not.
    switch (k) {
    case SDLK_UP:
    case SDLK_w:
        navigate(int(NavKey::Up));
        return;
    case SDLK_DOWN:
    case SDLK_s:
        navigate(int(NavKey::Down));
        return;
    case SDLK_LEFT:
        navigate(int(NavKey::Left));
        return;
    case SDLK_RIGHT:
        navigate(int(NavKey::Right));
        return;
    case SDLK_TAB:
        navigate(int((key.keysym.mod & KMOD_SHIFT) ? NavKey::Previous : NavKey::Next));
        return;
    default:
        break;
    }
    if (key.repeat)
        return;
    if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE)
        navigate(int(NavKey::Activate));
    else if (k == SDLK_ESCAPE || k == SDLK_AC_BACK)
        navigate(int(NavKey::Back));
    else if (k == SDLK_p || k == SDLK_PAUSE)
        navigate(int(NavKey::Pause));
}

// The d-pad state is stored first, for releases too, because both padDirection() and
// driveDirection() read it. Buttons of a controller that is not in the map are ignored.
void DesktopInput::handleControllerButton(const SDL_ControllerButtonEvent& b) {
    auto found = controllers_.find(b.which);
    if (found == controllers_.end())
        return;
    Pad& pad = found->second;
    const bool down = b.type == SDL_CONTROLLERBUTTONDOWN;
    if (b.button == SDL_CONTROLLER_BUTTON_DPAD_UP)
        pad.dpadUp = down;
    else if (b.button == SDL_CONTROLLER_BUTTON_DPAD_DOWN)
        pad.dpadDown = down;
    else if (b.button == SDL_CONTROLLER_BUTTON_DPAD_LEFT)
        pad.dpadLeft = down;
    else if (b.button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
        pad.dpadRight = down;
    if (dialogs_ && dialogs_->isOpen()) {
        applyDrive();
        if (!down)
            return;
        if (b.button == SDL_CONTROLLER_BUTTON_A)
            dialogs_->pressFocused();
        else if (b.button == SDL_CONTROLLER_BUTTON_B)
            dialogs_->cancel();
        else if (b.button == SDL_CONTROLLER_BUTTON_DPAD_LEFT || b.button == SDL_CONTROLLER_BUTTON_DPAD_UP)
            dialogs_->moveFocus(-1);
        else if (b.button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT || b.button == SDL_CONTROLLER_BUTTON_DPAD_DOWN)
            dialogs_->moveFocus(1);
        return;
    }
    switch (b.button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: {
        // A press takes the button's own direction, even if another is still down; a release falls
        // back to what remains held. With Up held, pressing Right moves right, and releasing Right
        // moves up again. If Up is released first, the direction stays Right and nothing moves.
        Held direction = padDirection();
        if (down) {
            direction = b.button == SDL_CONTROLLER_BUTTON_DPAD_UP     ? Held::Up
                        : b.button == SDL_CONTROLLER_BUTTON_DPAD_DOWN ? Held::Down
                        : b.button == SDL_CONTROLLER_BUTTON_DPAD_LEFT ? Held::Left
                                                                      : Held::Right;
            held_ = Held::None; // a new press moves at once, even in the same direction
        }
        holdDirection(direction);
        applyDrive();
        return;
    }
    default:
        break;
    }
    if (!down)
        return;
    switch (b.button) {
    case SDL_CONTROLLER_BUTTON_A:
        navigate(int(NavKey::Activate));
        break;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK:
        navigate(int(NavKey::Back));
        break;
    case SDL_CONTROLLER_BUTTON_START:
        navigate(int(NavKey::Pause));
        break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        navigate(int(NavKey::Previous));
        break;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        navigate(int(NavKey::Next));
        break;
    default:
        break;
    }
}

// The first controller with any direction wins. Within one controller the d-pad comes before the
// stick, and on the d-pad the order is up, down, left, right.
DesktopInput::Held DesktopInput::padDirection() const {
    for (const auto& entry : controllers_) {
        const Pad& pad = entry.second;
        if (pad.dpadUp)
            return Held::Up;
        if (pad.dpadDown)
            return Held::Down;
        if (pad.dpadLeft)
            return Held::Left;
        if (pad.dpadRight)
            return Held::Right;
        // The larger push of the stick decides between its two axes.
        if (std::abs(pad.stickY) >= std::abs(pad.stickX)) {
            if (pad.stickY < -kStickThreshold)
                return Held::Up;
            if (pad.stickY > kStickThreshold)
                return Held::Down;
        } else {
            if (pad.stickX < -kStickThreshold)
                return Held::Left;
            if (pad.stickX > kStickThreshold)
                return Held::Right;
        }
    }
    return Held::None;
}

// Navigates only when the direction changes, so the stream of axis events from a stick held over
// gives one step; further steps come from update(). Each change restarts the repeat delay.
void DesktopInput::holdDirection(Held held) {
    if (held == held_)
        return;
    held_ = held;
    heldFrames_ = 0;
    if (held != Held::None)
        navigate(int(held == Held::Up     ? NavKey::Up
                     : held == Held::Down ? NavKey::Down
                     : held == Held::Left ? NavKey::Left
                                          : NavKey::Right));
}

// Returns -1 to 1, positive for up or the right trigger. A held keyboard key overrides the
// controllers, and both keys together give 0. Otherwise the strongest controller wins; of two
// equally strong ones, the first found.
float DesktopInput::driveDirection() const {
    if (upKey_ || downKey_)
        return float(upKey_) - float(downKey_);
    float best = 0;
    for (const auto& entry : controllers_) {
        const Pad& pad = entry.second;
        float d = 0;
        // The triggers work against each other once past their dead zone: right at 32767 and left
        // at 16384 leave 16383, about half drive.
        const int pull = (pad.triggerRight > kTriggerDeadZone ? pad.triggerRight : 0) -
                         (pad.triggerLeft > kTriggerDeadZone ? pad.triggerLeft : 0);
        // Up and down pressed together cancel out, and the triggers or the stick decide instead.
        if (pad.dpadUp != pad.dpadDown) {
            d = pad.dpadUp ? 1.0f : -1.0f;
        } else if (pull != 0) {
            d = float(pull) / kAxisRange;
        } else if (std::abs(pad.stickY) > kStickDriveDeadZone) {
            d = -float(pad.stickY) / kAxisRange; // the stick's y counts down
        }
        if (std::fabs(d) > std::fabs(best))
            best = d;
    }
    // SDL axes reach -32768, which divided by 32767 is slightly more than 1, hence the clamp.
    return std::fmax(-1.0f, std::fmin(1.0f, best));
}

void DesktopInput::applyDrive() {
    keys_.setJoystick(driveDirection());
}

// Counts frames, so it has to run once per frame for the repeat timing to hold. A held direction
// repeats first after kRepeatDelayFrames and then every kRepeatFrames. An open panel freezes the
// count, but keys_ is still updated.
void DesktopInput::update() {
    if (held_ != Held::None && !(dialogs_ && dialogs_->isOpen())) {
        ++heldFrames_;
        if (heldFrames_ >= kRepeatDelayFrames && (heldFrames_ - kRepeatDelayFrames) % kRepeatFrames == 0)
            navigate(int(held_ == Held::Up     ? NavKey::Up
                         : held_ == Held::Down ? NavKey::Down
                         : held_ == Held::Left ? NavKey::Left
                                               : NavKey::Right));
    }
    keys_.update();
}

// Forgets everything held while leaving the controllers open. A button that is physically still
// down counts again only after a new press, and an axis only after its next motion event. The
// final applyDrive() passes on the resulting zero.
void DesktopInput::releaseAll() {
    upKey_ = downKey_ = false;
    for (auto& entry : controllers_) {
        Pad& pad = entry.second;
        pad.stickX = pad.stickY = pad.triggerLeft = pad.triggerRight = 0;
        pad.dpadUp = pad.dpadDown = pad.dpadLeft = pad.dpadRight = false;
    }
    held_ = Held::None;
    heldFrames_ = 0;
    applyDrive();
}
