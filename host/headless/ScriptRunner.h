// Plays a script of player actions against a HeadlessSession, one command per line:
//   wait N | touch X Y | move X Y | release | tap X Y | background | foreground | dump
//   race juice|timetrial|practice | tapitem FRAME [N] | screenshot FILE
// Blank lines and lines starting with '#' are skipped. The whole script is checked before
// anything runs, so a typo on the last line does not waste a long run.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class HeadlessSession;

class ScriptRunner {
  public:
    // Writes a screenshot; false with a message on failure. Only a host with a real
    // renderer installs one; without it a script that asks for screenshots is refused.
    using ScreenshotWriter = std::function<bool(const std::string& file, std::string& error)>;

    ScriptRunner(HeadlessSession& session, std::ostream& dumpOut);
    void setScreenshotWriter(ScreenshotWriter writer) { screenshot_ = std::move(writer); }

    // Reads and checks every line; false with "<source>:<line>: <problem>" in error.
    bool load(std::istream& in, const std::string& sourceName, std::string& error);
    // Runs the loaded commands; false with the failing line named in error.
    bool run(std::string& error);
    size_t commandCount() const { return commands_.size(); }
    // Whether the loaded script takes screenshots (the host then draws with GL from the start).
    bool wantsScreenshots() const;

  private:
    enum class Op {
        Wait,
        Touch,
        Move,
        Release,
        Tap,
        Background,
        Foreground,
        Dump,
        Race,
        TapItem,
        Screenshot
    };
    struct Command {
        int line = 0;
        Op op = Op::Dump;
        int count = 0;
        float x = 0, y = 0;
        std::string text;
    };
    bool parseLine(const std::vector<std::string>& words, Command& out, std::string& problem) const;
    bool execute(const Command& c, std::string& problem);

    HeadlessSession& session_;
    std::ostream& dumpOut_;
    ScreenshotWriter screenshot_;
    std::string source_;
    std::vector<Command> commands_;
};
