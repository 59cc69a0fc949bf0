/*
 * Expands "${...}" placeholders in drawing text and derives the variables for a button's two
 * looks. The expander copies plain text through and replaces each placeholder with a computed
 * number, a variable's value or the expanded text of another file, calling itself for the last.
 * Arithmetic goes to a small parser that records a problem instead of throwing, and the expander
 * puts the file name in front of it. The look variables are prepared separately, in a map the
 * caller can then pass to the expander.
 */
#include "SvgTemplate.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace artgen {

namespace {

bool readText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Returns -1 for anything but a hex digit, which darken() takes as a sign to leave the colour
// alone.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Recursive descent over one expression; variables must hold plain numbers.
class Expression {
  public:
    Expression(const std::string& text, const std::map<std::string, std::string>& vars)
        : text_(text), vars_(vars) {}
    // The methods below carry on with a placeholder value after an error, so value counts only
    // when this returns true. Leftover text is reported only if nothing went wrong earlier, since
    // an early stop also leaves text behind.
    bool parse(double& value, std::string& problem) {
        value = sum();
        skipSpace();
        if (problem_.empty() && pos_ != text_.size())
            problem_ = "unexpected \"" + text_.substr(pos_) + "\"";
        problem = problem_;
        return problem_.empty();
    }

  private:
    void skipSpace() {
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
    }
    // Loops rather than recursing on the right, so equal operators group from the left: "10-4-3"
    // is 3, not 9.
    double sum() {
        double v = product();
        for (;;) {
            skipSpace();
            if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-'))
                return v;
            const char op = text_[pos_++];
            const double r = product();
            v = op == '+' ? v + r : v - r;
        }
    }
    // Sits below sum() and so binds tighter: in "2+3*4" sum() reads 2, then gets 12 from here and
    // returns 14.
    double product() {
        double v = factor();
        for (;;) {
            skipSpace();
            if (pos_ >= text_.size() || (text_[pos_] != '*' && text_[pos_] != '/'))
                return v;
            const char op = text_[pos_++];
            const double r = factor();
            if (op == '/' && r == 0) {
                problem_ = "division by zero";
                return 0;
            }
            v = op == '*' ? v * r : v / r;
        }
    }
    double factor() {
        skipSpace();
        if (pos_ >= text_.size()) {
            problem_ = "expression ends early";
            return 0;
        }
        const char c = text_[pos_];
        if (c == '-') {
            ++pos_;
            // The sign covers just the next factor, so "2*-3" works and "-2+5" is 3.
            return -factor();
        }
        if (c == '(') {
            ++pos_;
            // Starts again at the lowest precedence, so brackets can hold any expression, nested
            // ones included.
            const double v = sum();
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != ')')
                problem_ = "missing )";
            else
                ++pos_;
            return v;
        }
        if ((c >= '0' && c <= '9') || c == '.')
            return number(text_, pos_);
        size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
            ++pos_;
        // Stays empty when the character fits no factor, as with the "*" in "1+*2"; the check
        // below then reports it as an unknown variable.
        const std::string name = text_.substr(start, pos_ - start);
        auto it = vars_.find(name);
        if (name.empty() || it == vars_.end()) {
            problem_ = "unknown variable \"" + name + "\"";
            return 0;
        }
        size_t at = 0;
        const double v = number(it->second, at);
        // The whole value has to be numeric: "12px" parses as 12 but stops at 2 of 4 characters
        // and is refused.
        if (at != it->second.size())
            problem_ = "variable " + name + " is not a number";
        return v;
    }
    // Reads the longest number at the position and moves past it. When std::stod throws, used is
    // still 0, so the position stays put.
    double number(const std::string& s, size_t& at) {
        size_t used = 0;
        double v = 0;
        try {
            v = std::stod(s.substr(at), &used);
        } catch (...) {
            problem_ = "bad number in \"" + s + "\"";
        }
        at += used;
        return v;
    }

    // Both are references, so an Expression must not outlive its arguments; evaluate() uses one
    // within a single statement.
    const std::string& text_;
    const std::map<std::string, std::string>& vars_;
    size_t pos_ = 0;
    std::string problem_;
};

} // namespace

bool SvgTemplate::evaluate(const std::string& expression, const std::map<std::string, std::string>& vars,
                           double& value, std::string& problem) {
    return Expression(expression, vars).parse(value, problem);
}

bool SvgTemplate::expand(const std::string& text, const std::string& fileName,
                         const std::map<std::string, std::string>& vars, const std::string& resourceDir,
                         std::string& out, std::string& error) {
    // Cleared before text is read, so out must not be the same string as text. After a failure it
    // holds the part expanded so far.
    out.clear();
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = text.find("${", pos);
        if (start == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, start - pos);
        size_t end = text.find('}', start);
        if (end == std::string::npos) {
            error = fileName + ": unterminated variable";
            return false;
        }
        // Skips the "${" and stops before the "}": in "a${W}b" start is 1 and end is 4, leaving
        // one character, "W".
        const std::string name = text.substr(start + 2, end - start - 2);
        if (!name.empty() && name[0] == '=') {
            double value = 0;
            std::string problem;
            if (!evaluate(name.substr(1), vars, value, problem)) {
                error = fileName + ": ${" + name + "}: " + problem;
                return false;
            }
            char buf[32];
            // Fixed notation with three decimals, so 10/3 goes into the drawing as 3.333 and never
            // with an exponent.
            std::snprintf(buf, sizeof buf, "%.3f", value);
            out += buf;
            pos = end + 1;
            continue;
        }
        auto it = vars.find(name);
        if (it == vars.end()) {
            error = fileName + ": variable " + name + " has no value";
            return false;
        }
        if (!it->second.empty() && it->second[0] == '@') {
            std::string included;
            const std::string path = resourceDir + "/" + it->second.substr(1);
            if (!readText(path, included)) {
                error = fileName + ": cannot read " + path + " for " + name;
                return false;
            }
            // An included piece may use the same variables (its colours, its label).
            std::string expanded;
            // Passes the included path as the file name, so errors point at that file, while its
            // own "@" values still resolve from resourceDir. Values without "@" are inserted as
            // they are, with no further expansion.
            if (!expand(included, path, vars, resourceDir, expanded, error))
                return false;
            out += expanded;
        } else {
            out += it->second;
        }
        pos = end + 1;
    }
    return true;
}

std::map<std::string, std::string> SvgTemplate::withLook(std::map<std::string, std::string> vars,
                                                         bool pressed) {
    // SHIFT and DEPTH add up to 4 in both looks, so the face moves down by as much as the edge
    // shrinks. Values already in the map are replaced.
    vars["SHIFT"] = pressed ? "2" : "0";
    vars["DEPTH"] = pressed ? "2" : "4";
    if (pressed) {
        for (const char* key : {"LIGHT", "DARK"}) {
            auto it = vars.find(key);
            // Looked up with find() so that a missing tone is not added as an empty value.
            if (it != vars.end())
                it->second = darken(it->second, 0.78f);
        }
    }
    return vars;
}

std::string SvgTemplate::darken(const std::string& colour, float factor) {
    if (colour.size() != 7 || colour[0] != '#')
        return colour;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        int hi = hexDigit(colour[1 + 2 * i]), lo = hexDigit(colour[2 + 2 * i]);
        if (hi < 0 || lo < 0)
            return colour;
        // Adding 0.5 rounds to nearest: "#ff8000" at 0.78 gives 199, 100 and 0, hence "#c76400". A
        // factor up to 1 keeps each channel at two digits, which buf is sized for.
        rgb[i] = int(float(hi * 16 + lo) * factor + 0.5f);
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return buf;
}

} // namespace artgen
