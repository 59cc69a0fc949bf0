// Scripted input for the window, played as SDL events so that it takes the same road as a
// person's keys and clicks. One command per line: wait N | key NAME | keydown NAME |
// keyup NAME | click X Y | clickitem FRAME | minimize | restore | screenshot FILE | quit. Points are window
// points from the bottom-left, as the game counts them; key names are SDL's ("Up",
// "Return", "Space", "Escape"). Blank lines and '#' comments are skipped.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class InputScript {
  public:
    using Screenshot = std::function<bool(const std::string& file, std::string& error)>;

    // Checks every line first; false with "<source>:<line>: <problem>".
    bool load(std::istream& in, const std::string& sourceName, std::string& error);
    // Called before each game frame: pushes the events due now. False when a command
    // failed (error says which line); done() once the script has ended or said quit.
    bool step(float windowHeight, const Screenshot& screenshot, std::string& error);
    bool done() const { return next_ >= commands_.size() && releases_.empty(); }
    bool quitRequested() const { return quit_; }

  private:
    enum class Op { Wait, Key, KeyDown, KeyUp, Click, ClickItem, Minimize, Restore, Screenshot, Quit };
    struct Command {
        int line = 0;
        Op op = Op::Wait;
        long count = 0;
        int key = 0;
        float x = 0, y = 0;
        std::string text;
    };
    struct Release {
        bool mouse = false;
        int key = 0;
        float x = 0, y = 0;
    };
    bool parse(const std::vector<std::string>& words, Command& out, std::string& problem) const;

    std::vector<Command> commands_;
    std::vector<Release> releases_; // key-ups and mouse-ups for the next frame
    size_t next_ = 0;
    long waiting_ = 0;
    bool quit_ = false;
    std::string source_;
};
