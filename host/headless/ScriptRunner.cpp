// Parsing and playing headless scripts.
#include "ScriptRunner.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>

#include "HeadlessSession.h"
#include "StateDump.h"
#include "race/GameMode.h"

namespace {

// Turns script text into a list of commands and plays them in order against a HeadlessSession.
// load() splits each line into words, and parseLine() checks them with the small parsers here and
// fills a Command; run() later hands each Command to execute(), which makes the matching session
// call. Numbers, modes and argument counts are settled at load time, so execute() uses the fields
// without checking them again. A failure leaves a problem text, to which load() or run() adds the
// source name and line number before stopping.
bool parseFloat(const std::string& word, float& out) {
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Takes plain digits only: a sign is refused before strtol, which would accept it, so the result
// lies between 0 and INT_MAX. '12x' fails because end stops at the x; 3000000000 fails on the
// INT_MAX check or, where long has 32 bits, on ERANGE.
bool parseCount(const std::string& word, int& out) {
    if (word.empty() || word[0] == '-' || word[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

// The mode leaves as an int because Command keeps it in its count field; execute() casts it back
// to kGameMode.
bool parseMode(const std::string& word, int& out) {
    kGameMode mode;
    if (!gameModeFromName(word, mode))
        return false;
    out = mode;
    return true;
}

} // namespace

ScriptRunner::ScriptRunner(HeadlessSession& session, std::ostream& dumpOut)
    : session_(session), dumpOut_(dumpOut) {}

bool ScriptRunner::load(std::istream& in, const std::string& sourceName, std::string& error) {
    source_ = sourceName;
    // Loading replaces an earlier script. After a failed load the commands before the bad line
    // stay in the list, so run() belongs only after a load() that returned true.
    commands_.clear();
    std::string text;
    // Skipped lines are counted too, so the number in a message matches the line in the script.
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream words(text);
        std::vector<std::string> parts;
        for (std::string w; words >> w;)
            parts.push_back(w);
        if (parts.empty() || parts[0][0] == '#')
            continue;
        Command c;
        c.line = line;
        std::string problem;
        if (!parseLine(parts, c, problem)) {
            error = sourceName + ":" + std::to_string(line) + ": " + problem;
            return false;
        }
        commands_.push_back(c);
    }
    return true;
}

bool ScriptRunner::parseLine(const std::vector<std::string>& w, Command& c, std::string& problem) const {
    const std::string& name = w[0];
    const size_t args = w.size() - 1;
    // Counts the words after the command name: 'tap 10 20' has args 2 although w holds three
    // words.
    auto expect = [&](size_t n, const char* usage) {
        if (args == n)
            return true;
        problem = "'" + name + "' takes " + usage;
        return false;
    };
    auto point = [&]() {
        if (parseFloat(w[1], c.x) && parseFloat(w[2], c.y))
            return true;
        problem = "'" + name + "' needs two numbers, got '" + w[1] + " " + w[2] + "'";
        return false;
    };

    if (name == "wait") {
        c.op = Op::Wait;
        if (!expect(1, "a frame count"))
            return false;
        if (!parseCount(w[1], c.count)) {
            problem = "'wait' needs a non-negative frame count, got '" + w[1] + "'";
            return false;
        }
        return true;
    }
    if (name == "touch" || name == "move" || name == "tap") {
        c.op = name == "touch" ? Op::Touch : name == "move" ? Op::Move : Op::Tap;
        // point() reads w[1] and w[2], so it may run only once expect() has found exactly two
        // arguments; the && keeps that order.
        return expect(2, "X Y in window points") && point();
    }
    if (name == "release" || name == "background" || name == "foreground" || name == "dump") {
        c.op = name == "release"      ? Op::Release
               : name == "background" ? Op::Background
               : name == "foreground" ? Op::Foreground
                                      : Op::Dump;
        return expect(0, "no arguments");
    }
    if (name == "race") {
        c.op = Op::Race;
        if (!expect(1, "a mode: juice, timetrial or practice"))
            return false;
        if (!parseMode(w[1], c.count)) {
            problem = "unknown race mode '" + w[1] + "' (juice, timetrial or practice)";
            return false;
        }
        return true;
    }
    if (name == "tapitem") {
        c.op = Op::TapItem;
        if (args != 1 && args != 2) {
            problem = "'tapitem' takes a frame name and optionally which one (1 = first)";
            return false;
        }
        c.text = w[1];
        // Without a second argument the first item is meant. A given 0 is refused, so count - 1 in
        // execute() cannot fall below 0.
        c.count = 1;
        if (args == 2 && (!parseCount(w[2], c.count) || c.count == 0)) {
            problem = "'tapitem' counts items from 1, got '" + w[2] + "'";
            return false;
        }
        return true;
    }
    if (name == "screenshot") {
        c.op = Op::Screenshot;
        if (!expect(1, "a file name"))
            return false;
        // The writer must be installed before load(). Refusing here also protects execute(), which
        // calls the writer unchecked, and calling an empty std::function throws.
        if (!screenshot_) {
            problem = "screenshots need a GL renderer and this host has none (null renderer)";
            return false;
        }
        c.text = w[1];
        return true;
    }
    problem = "unknown command '" + name + "'";
    return false;
}

// Stops at the first command that fails. The commands before it have already acted on the session,
// and nothing is undone.
bool ScriptRunner::run(std::string& error) {
    for (const Command& c : commands_) {
        std::string problem;
        if (!execute(c, problem)) {
            error = source_ + ":" + std::to_string(c.line) + ": " + problem;
            return false;
        }
    }
    return true;
}

bool ScriptRunner::execute(const Command& c, std::string& problem) {
    switch (c.op) {
    case Op::Wait:
        session_.advance(c.count);
        return true;
    case Op::Touch:
        session_.touch(c.x, c.y);
        return true;
    case Op::Move:
        session_.move(c.x, c.y);
        return true;
    case Op::Release:
        session_.release();
        return true;
    case Op::Tap:
        session_.tap(c.x, c.y);
        return true;
    case Op::Background:
        session_.enterBackground();
        return true;
    case Op::Foreground:
        session_.enterForeground();
        return true;
    case Op::Dump:
        // Flushed each time, so a program following the output gets a dump as soon as it is made.
        dumpOut_ << StateDump::line() << '\n' << std::flush;
        return true;
    case Op::Race:
        session_.startRace(static_cast<kGameMode>(c.count));
        return true;
    case Op::TapItem:
        // Scripts count items from 1 and the session from 0: 'tapitem FRAME 2' asks for index 1.
        if (session_.tapItem(c.text, c.count - 1))
            return true;
        problem = c.count == 1 ? "no visible enabled menu item shows '" + c.text + "'"
                               : "fewer than " + std::to_string(c.count) +
                                     " visible enabled menu items show '" + c.text + "'";
        return false;
    case Op::Screenshot:
        return screenshot_(c.text, problem);
    }
    // Each Op returns from its own case, so this is reached only by a value outside the enum.
    problem = "unhandled command";
    return false;
}

bool ScriptRunner::wantsScreenshots() const {
    for (const auto& c : commands_)
        if (c.op == Op::Screenshot)
            return true;
    return false;
}
