// Scripted input for the window, played as SDL events so that it takes the same road as a
// person's keys and clicks. One command per line: wait N | key NAME | keydown NAME |
// keyup NAME | click X Y | clickitem FRAME | minimize | restore | focuslost | resize W H |
// pad attach | pad detach | pad press BUTTON | pad down BUTTON | pad up BUTTON |
// pad axis AXIS VALUE | screenshot FILE | quit. Points are the game's points from the
// bottom-left; key names are SDL's ("Up", "Return", "Space", "Escape"), controller names
// too ("a", "b", "start", "dpdown", "lefty", "righttrigger"). The pad is a controller made
// by SDL's virtual joystick, so it reaches the game as a plugged-in one does. Blank lines
// and '#' comments are skipped.
#pragma once
#include <SDL.h>

#include <engine/Types.h>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class InputScript {
  public:
    using Screenshot = std::function<bool(const std::string& file, std::string& error)>;
    // A game point as a window point (origin top-left), for clicks; the default flips y
    // by the height step() is given.
    using ToWindow = std::function<engine::Vec2(const engine::Vec2& gamePoint)>;
    // Resizes the real window (the host's part).
    using Resize = std::function<void(int width, int height)>;

    ~InputScript();
    void setToWindow(ToWindow f) { toWindow_ = std::move(f); }
    void setResize(Resize f) { resize_ = std::move(f); }

    // Checks every line first; false with "<source>:<line>: <problem>".
    bool load(std::istream& in, const std::string& sourceName, std::string& error);
    // Called before each game frame: pushes the events due now. False when a command
    // failed (error says which line); done() once the script has ended or said quit.
    bool step(float windowHeight, const Screenshot& screenshot, std::string& error);
    bool done() const { return next_ >= commands_.size() && releases_.empty(); }
    bool quitRequested() const { return quit_; }

  private:
    enum class Op {
        Wait,
        Key,
        KeyDown,
        KeyUp,
        Click,
        ClickItem,
        Minimize,
        Restore,
        FocusLost,
        Resize,
        PadAttach,
        PadDetach,
        PadPress,
        PadDown,
        PadUp,
        PadAxis,
        Screenshot,
        Quit
    };
    struct Command {
        int line = 0;
        Op op = Op::Wait;
        long count = 0;
        int key = 0;
        float x = 0, y = 0;
        std::string text;
    };
    struct Release {
        enum class Kind { Key, Mouse, PadButton } kind = Kind::Key;
        int key = 0;
        float x = 0, y = 0;
    };
    bool runPad(const Command& c, std::string& problem);
    engine::Vec2 windowPoint(float x, float y, float windowHeight) const;
    bool parse(const std::vector<std::string>& words, Command& out, std::string& problem) const;

    std::vector<Command> commands_;
    std::vector<Release> releases_; // key-ups and mouse-ups for the next frame
    size_t next_ = 0;
    long waiting_ = 0;
    bool quit_ = false;
    std::string source_;
    ToWindow toWindow_;
    Resize resize_;
    int padIndex_ = -1;
    SDL_Joystick* pad_ = nullptr;
};
