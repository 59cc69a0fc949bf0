// What the service accepts from the outside: display names, modes, results and the numbers
// of a range query. Each check returns false with a message for the client.
#pragma once
#include <string>

namespace lb {

class InputRules {
  public:
    static constexpr size_t kMaxNameCodePoints = 32;
    static constexpr double kMaxResult = 1e9;
    static constexpr int kMaxCount = 100;
    static constexpr size_t kMaxBodyBytes = 4096;

    // 1..32 code points of well-formed UTF-8 (no overlongs, surrogates or values past
    // U+10FFFF) and no control characters (C0, DEL, C1).
    static bool validName(const std::string& name, std::string& error);
    static bool validMode(long long mode, std::string& error);
    static bool validResult(double result, std::string& error);
    // A plain decimal integer (optional leading '-'), nothing else, within long long.
    static bool parseInteger(const std::string& text, long long& out);
};

} // namespace lb
