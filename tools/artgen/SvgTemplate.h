// Fills "${NAME}" variables of an SVG drawing, so that one drawing serves a family of
// pictures (every button, every caption, every level's mountains). The pressed look of a
// button is derived here rather than drawn twice.
#pragma once
#include <map>
#include <string>

namespace artgen {

class SvgTemplate {
  public:
    // Variable values that start with "@" name a file (relative to resourceDir) whose text
    // is inserted. "${=expr}" is arithmetic (+ - * / and brackets) on numbers and numeric
    // variables, so a drawing can place its parts from its own size. Returns false with "<file>: <problem>"
    // for an unknown variable or file.
    static bool expand(const std::string& text, const std::string& fileName,
                       const std::map<std::string, std::string>& vars, const std::string& resourceDir,
                       std::string& out, std::string& error);

    // Adds the variables of the normal or the pressed look: SHIFT (design points the face
    // moves down), DEPTH (visible height of the button's lower edge) and, when pressed,
    // darker LIGHT and DARK tones.
    static std::map<std::string, std::string> withLook(std::map<std::string, std::string> vars, bool pressed);

    static bool evaluate(const std::string& expression, const std::map<std::string, std::string>& vars,
                         double& value, std::string& problem);

    // "#rrggbb" times factor (0..1); other text is returned unchanged.
    static std::string darken(const std::string& colour, float factor);
};

} // namespace artgen
