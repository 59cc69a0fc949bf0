// Commands become SDL events pushed on SDL's own queue; presses made by `key` and `click`
// are released one frame later, as a quick person would.
#include "InputScript.h"

#include <SDL.h>

#include <cerrno>
#include <cstdlib>
#include <istream>
#include <sstream>

#include "SceneQuery.h"

namespace {

// Takes the whole word or nothing: strtof must stop at the end of the text, so "12px" is refused.
// errno is cleared first because strtof sets ERANGE but does not reset it. On failure out keeps
// its old value.
bool parseNumber(const std::string& text, float& out) {
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE)
        return false;
    out = v;
    return true;
}

// The scancode is looked up from the key code in SDL's current layout, so a reader of either field
// sees the same key. The zeroed event leaves the modifiers and the repeat flag at 0.
void pushKey(int key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

// Queues just the notice; the real window is neither minimised nor restored by it, and the event's
// window id stays 0.
void pushWindowEvent(SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = Uint8(what);
    SDL_PushEvent(&e);
}

void pushMouse(float x, float y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    // Adding a half before the cut to int rounds to the nearest pixel: 99.6 becomes 100 and 99.4
    // becomes 99.
    e.button.x = int(x + 0.5f);
    e.button.y = int(y + 0.5f);
    SDL_PushEvent(&e);
}

} // namespace

// Turns the words of one line into a Command, checking names, counts and ranges here so that a
// typing mistake shows up in load() and not in the middle of a run. w must hold at least one word,
// which load() ensures. Each branch sets c.op last, after its checks; a false return can leave c
// half filled, and load() then drops it.
bool InputScript::parse(const std::vector<std::string>& w, Command& c, std::string& problem) const {
    const std::string& name = w[0];
    // n leaves out the command's own name: click passes 2 and so needs three words.
    auto wantArgs = [&](size_t n) {
        if (w.size() == n + 1)
            return true;
        problem = name + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
        return false;
    };
    if (name == "wait") {
        if (!wantArgs(1))
            return false;
        char* end = nullptr;
        c.count = std::strtol(w[1].c_str(), &end, 10);
        // The number must use up the whole word, so "2.5" is refused. 0 is accepted and makes
        // step() go straight on to the next command.
        if (*end != '\0' || c.count < 0 || w[1].empty()) {
            problem = "wait wants a frame count, got '" + w[1] + "'";
            return false;
        }
        c.op = Op::Wait;
    } else if (name == "key" || name == "keydown" || name == "keyup") {
        if (!wantArgs(1))
            return false;
        // What c.key holds depends on c.op: an SDL key code here, a controller button or a
        // controller axis in the pad commands.
        c.key = SDL_GetKeyFromName(w[1].c_str());
        if (c.key == SDLK_UNKNOWN) {
            problem = "unknown key '" + w[1] + "'";
            return false;
        }
        c.op = name == "key" ? Op::Key : name == "keydown" ? Op::KeyDown : Op::KeyUp;
    } else if (name == "click") {
        if (!wantArgs(2))
            return false;
        if (!parseNumber(w[1], c.x) || !parseNumber(w[2], c.y)) {
            problem = "click wants two numbers";
            return false;
        }
        c.op = Op::Click;
    } else if (name == "clickitem" || name == "screenshot") {
        if (!wantArgs(1))
            return false;
        c.text = w[1];
        c.op = name == "clickitem" ? Op::ClickItem : Op::Screenshot;
    } else if (name == "quit" || name == "minimize" || name == "restore" || name == "focuslost") {
        if (!wantArgs(0))
            return false;
        c.op = name == "quit"       ? Op::Quit
               : name == "minimize" ? Op::Minimize
               : name == "restore"  ? Op::Restore
                                    : Op::FocusLost;
    } else if (name == "resize") {
        if (!wantArgs(2))
            return false;
        float width = 0, height = 0;
        // Fractions pass this check and are cut off when step() resizes: 800.9 gives 800.
        if (!parseNumber(w[1], width) || !parseNumber(w[2], height) || width < 1 || height < 1 ||
            width > 16384 || height > 16384) {
            problem = "resize wants a width and a height from 1 to 16384";
            return false;
        }
        c.x = width;
        c.y = height;
        c.op = Op::Resize;
    } else if (name == "pad") {
        // pad counts its words itself because the number depends on the second one: two words in
        // all for attach and detach, three for a button, four for an axis.
        if (w.size() < 2) {
            problem = "pad wants attach, detach, press, down, up or axis";
            return false;
        }
        const std::string& what = w[1];
        if (what == "attach" || what == "detach") {
            if (w.size() != 2) {
                problem = "pad " + what + " takes no argument";
                return false;
            }
            c.op = what == "attach" ? Op::PadAttach : Op::PadDetach;
        } else if (what == "press" || what == "down" || what == "up") {
            if (w.size() != 3) {
                problem = "pad " + what + " takes a button name";
                return false;
            }
            c.key = SDL_GameControllerGetButtonFromString(w[2].c_str());
            if (c.key == SDL_CONTROLLER_BUTTON_INVALID) {
                problem = "unknown controller button '" + w[2] + "'";
                return false;
            }
            c.op = what == "press" ? Op::PadPress : what == "down" ? Op::PadDown : Op::PadUp;
        } else if (what == "axis") {
            if (w.size() != 4) {
                problem = "pad axis takes an axis name and a value";
                return false;
            }
            c.key = SDL_GameControllerGetAxisFromString(w[2].c_str());
            float v = 0;
            if (c.key == SDL_CONTROLLER_AXIS_INVALID) {
                problem = "unknown controller axis '" + w[2] + "'";
                return false;
            }
            // These are the limits of SDL's signed 16-bit axis values. Triggers are stretched
            // again in runPad(), so for them the useful part is 0 to 32767.
            if (!parseNumber(w[3], v) || v < -32768 || v > 32767) {
                problem = "pad axis wants a value from -32768 to 32767";
                return false;
            }
            c.x = v;
            c.op = Op::PadAxis;
        } else {
            problem = "pad wants attach, detach, press, down, up or axis, got '" + what + "'";
            return false;
        }
    } else {
        problem = "unknown command '" + name + "'";
        return false;
    }
    return true;
}

// Unplugs a pad the script left attached. The handle belongs to SDL's joystick system, so the
// script must be destroyed before SDL is shut down.
InputScript::~InputScript() {
    if (pad_) {
        SDL_JoystickClose(pad_);
        SDL_JoystickDetachVirtual(padIndex_);
    }
}

// The host's mapping wins when it is set, and windowHeight is then ignored. Otherwise only y is
// flipped: in a window 320 high, y = 20 from the bottom becomes 300 from the top.
engine::Vec2 InputScript::windowPoint(float x, float y, float windowHeight) const {
    if (toWindow_)
        return toWindow_(engine::Vec2(x, y));
    return engine::Vec2(x, windowHeight - y);
}

// Acts on the virtual device at once instead of pushing events. Attach and detach finish inside
// the switch; the other pad commands fall out of it and need an open pad. On false, problem holds
// the reason, and step() puts the source and line in front.
bool InputScript::runPad(const Command& c, std::string& problem) {
    switch (c.op) {
    case Op::PadAttach: {
        if (pad_) {
            problem = "the pad is already plugged in";
            return false;
        }
        // Every standard button and axis, typed as a game controller: SDL maps it one to one.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // One bit for each axis: 1 shifted by the count, less 1, sets all the bits below it, so 6
        // axes give 63.
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "Morvasso script pad";
        padIndex_ = SDL_JoystickAttachVirtualEx(&desc);
        // The calls that set an axis or a button take an open joystick, not an index, so the
        // script opens its own device.
        pad_ = padIndex_ >= 0 ? SDL_JoystickOpen(padIndex_) : nullptr;
        if (!pad_) {
            // The reason is read before the detach, since another SDL call may replace it. If the
            // attach worked but the open did not, the device would stay plugged in without the
            // detach.
            problem = std::string("no virtual controller: ") + SDL_GetError();
            if (padIndex_ >= 0)
                SDL_JoystickDetachVirtual(padIndex_);
            padIndex_ = -1;
            return false;
        }
        // Triggers at rest sit at the bottom of their axis, as on a real pad.
        SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        return true;
    }
    case Op::PadDetach:
        if (!pad_) {
            problem = "no pad is plugged in";
            return false;
        }
        // The handle is closed before its device is unplugged. Clearing pad_ lets a later attach
        // succeed and keeps the destructor from closing it twice.
        SDL_JoystickClose(pad_);
        SDL_JoystickDetachVirtual(padIndex_);
        pad_ = nullptr;
        padIndex_ = -1;
        return true;
    default:
        break;
    }
    if (!pad_) {
        problem = "no pad is plugged in (pad attach first)";
        return false;
    }
    if (c.op == Op::PadAxis) {
        // Triggers count from their rest at the bottom: 0 is let go, 32767 fully pulled.
        int v = int(c.x);
        // Stretches the pull over the full axis: 0 becomes -32768, 16384 becomes 0 and 32767
        // becomes 32766.
        if (c.key == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.key == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            v = v * 2 - 32768;
        // The clamp is for negative trigger values: -1 was stretched to -32770, which does not fit
        // a Sint16.
        SDL_JoystickSetVirtualAxis(pad_, c.key, Sint16(v < -32768 ? -32768 : v > 32767 ? 32767 : v));
    } else {
        // Press and down act alike here; the release that step() notes down is what sets press
        // apart.
        SDL_JoystickSetVirtualButton(pad_, c.key, c.op == Op::PadUp ? SDL_RELEASED : SDL_PRESSED);
        // SDL only sees a virtual button's state when it updates its joysticks. When the
        // frame loop catches up several frames before it polls again, a press and its
        // release would both come before that update and the press would never be seen:
        // queue its event now.
        SDL_JoystickUpdate();
    }
    return true;
}

// Replaces the commands with those of the stream and stops at the first bad line. Words are split
// at white space, so a key name or file name has to be a single word.
bool InputScript::load(std::istream& in, const std::string& sourceName, std::string& error) {
    source_ = sourceName;
    commands_.clear();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // '#' starts a comment only as the first character of a line's first word: "wait 5 # rest"
        // is refused for having too many arguments.
        if (w.empty() || w[0][0] == '#')
            continue;
        Command c;
        c.line = number;
        std::string problem;
        if (!parse(w, c, problem)) {
            error = sourceName + ":" + std::to_string(number) + ": " + problem;
            return false;
        }
        commands_.push_back(c);
    }
    return true;
}

// Runs one frame's share of the script: first the releases due, then any wait, then commands until
// one of them ends the frame or the script is over.
bool InputScript::step(float windowHeight, const Screenshot& screenshot, std::string& error) {
    // Releases come before the wait check, so a wait does not hold a key down. Two "key A" lines
    // in a row give a down in one frame, then an up and a new down in the next.
    for (const Release& r : releases_) {
        if (r.kind == Release::Kind::Mouse)
            pushMouse(r.x, r.y, false);
        else if (r.kind == Release::Kind::PadButton && pad_)
            SDL_JoystickSetVirtualButton(pad_, r.key, SDL_RELEASED);
        else if (r.kind == Release::Kind::Key)
            pushKey(r.key, false);
    }
    releases_.clear();
    if (waiting_ > 0) {
        --waiting_;
        return true;
    }
    // Commands that break out of the switch share this frame, so keydown Up and keydown Space
    // arrive together; those that return true leave the rest for the next call.
    while (next_ < commands_.size() && !quit_) {
        const Command& c = commands_[next_++];
        auto fail = [&](const std::string& problem) {
            error = source_ + ":" + std::to_string(c.line) + ": " + problem;
            return false;
        };
        switch (c.op) {
        case Op::Wait:
            if (c.count > 0) {
                // This call is the first frame of the wait. "wait 3" stores 2, the next two calls
                // count it down to 0, and the command after it runs in the third call from now.
                waiting_ = c.count - 1;
                return true;
            }
            break;
        case Op::Key:
            pushKey(c.key, true);
            releases_.push_back(Release{Release::Kind::Key, c.key, 0, 0});
            return true; // the release needs a frame of its own
        case Op::KeyDown:
            pushKey(c.key, true);
            break;
        case Op::KeyUp:
            pushKey(c.key, false);
            break;
        case Op::Click: {
            const engine::Vec2 p = windowPoint(c.x, c.y, windowHeight);
            pushMouse(p.x, p.y, true);
            // The converted point is kept, so the button comes up exactly where it went down even
            // if the window changes size in between.
            releases_.push_back(Release{Release::Kind::Mouse, 0, p.x, p.y});
            return true;
        }
        case Op::ClickItem: {
            engine::MenuItemImage* item = SceneQuery::findMenuItem(c.text);
            if (!item)
                return fail("no visible button shows " + c.text);
            // The button's rectangle comes from this list, matched on the exact frame name. The
            // first match gets the click at its centre and the break keeps a second one from being
            // clicked.
            for (const MenuItemInfo& info : SceneQuery::menuItems()) {
                if (info.frame != c.text)
                    continue;
                const engine::Vec2 p =
                    windowPoint(info.rect.origin.x + info.rect.size.width / 2,
                                info.rect.origin.y + info.rect.size.height / 2, windowHeight);
                pushMouse(p.x, p.y, true);
                releases_.push_back(Release{Release::Kind::Mouse, 0, p.x, p.y});
                break;
            }
            return true;
        }
        case Op::Screenshot: {
            std::string problem;
            // Called directly, not queued, so events pushed earlier in this step may still be
            // waiting to be handled.
            if (!screenshot || !screenshot(c.text, problem))
                return fail(problem);
            break;
        }
        case Op::Minimize:
            pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
            break;
        case Op::Restore:
            pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
            break;
        case Op::FocusLost:
            pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            break;
        case Op::Resize:
            if (!resize_)
                return fail("this window cannot be resized");
            resize_(int(c.x), int(c.y));
            break;
        case Op::PadAttach:
        case Op::PadDetach:
        case Op::PadDown:
        case Op::PadUp:
        case Op::PadAxis: {
            std::string problem;
            if (!runPad(c, problem))
                return fail(problem);
            break;
        }
        case Op::PadPress: {
            std::string problem;
            if (!runPad(c, problem))
                return fail(problem);
            releases_.push_back(Release{Release::Kind::PadButton, c.key, 0, 0});
            return true; // the release needs a frame of its own
        }
        case Op::Quit:
            // Ends the loop, so commands after quit are not run; a later step() still sends the
            // releases.
            quit_ = true;
            break;
        }
    }
    return true;
}
