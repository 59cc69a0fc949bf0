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

bool parseNumber(const std::string& text, float& out) {
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE)
        return false;
    out = v;
    return true;
}

void pushKey(int key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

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
    e.button.x = int(x + 0.5f);
    e.button.y = int(y + 0.5f);
    SDL_PushEvent(&e);
}

} // namespace

bool InputScript::parse(const std::vector<std::string>& w, Command& c, std::string& problem) const {
    const std::string& name = w[0];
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
        if (*end != '\0' || c.count < 0 || w[1].empty()) {
            problem = "wait wants a frame count, got '" + w[1] + "'";
            return false;
        }
        c.op = Op::Wait;
    } else if (name == "key" || name == "keydown" || name == "keyup") {
        if (!wantArgs(1))
            return false;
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
    } else if (name == "quit" || name == "minimize" || name == "restore") {
        if (!wantArgs(0))
            return false;
        c.op = name == "quit" ? Op::Quit : name == "minimize" ? Op::Minimize : Op::Restore;
    } else {
        problem = "unknown command '" + name + "'";
        return false;
    }
    return true;
}

bool InputScript::load(std::istream& in, const std::string& sourceName, std::string& error) {
    source_ = sourceName;
    commands_.clear();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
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

bool InputScript::step(float windowHeight, const Screenshot& screenshot, std::string& error) {
    for (const Release& r : releases_) {
        if (r.mouse)
            pushMouse(r.x, r.y, false);
        else
            pushKey(r.key, false);
    }
    releases_.clear();
    if (waiting_ > 0) {
        --waiting_;
        return true;
    }
    while (next_ < commands_.size() && !quit_) {
        const Command& c = commands_[next_++];
        auto fail = [&](const std::string& problem) {
            error = source_ + ":" + std::to_string(c.line) + ": " + problem;
            return false;
        };
        switch (c.op) {
        case Op::Wait:
            if (c.count > 0) {
                waiting_ = c.count - 1;
                return true;
            }
            break;
        case Op::Key:
            pushKey(c.key, true);
            releases_.push_back(Release{false, c.key, 0, 0});
            return true; // the release needs a frame of its own
        case Op::KeyDown:
            pushKey(c.key, true);
            break;
        case Op::KeyUp:
            pushKey(c.key, false);
            break;
        case Op::Click:
            pushMouse(c.x, windowHeight - c.y, true);
            releases_.push_back(Release{true, 0, c.x, windowHeight - c.y});
            return true;
        case Op::ClickItem: {
            engine::MenuItemImage* item = SceneQuery::findMenuItem(c.text);
            if (!item)
                return fail("no visible button shows " + c.text);
            for (const MenuItemInfo& info : SceneQuery::menuItems()) {
                if (info.frame != c.text)
                    continue;
                const float x = info.rect.origin.x + info.rect.size.width / 2;
                const float y = windowHeight - (info.rect.origin.y + info.rect.size.height / 2);
                pushMouse(x, y, true);
                releases_.push_back(Release{true, 0, x, y});
                break;
            }
            return true;
        }
        case Op::Screenshot: {
            std::string problem;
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
        case Op::Quit:
            quit_ = true;
            break;
        }
    }
    return true;
}
