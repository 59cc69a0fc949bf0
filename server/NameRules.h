// Display names as the service stores them. On top of the shared rules (well-formed UTF-8,
// no control characters, 1 to 32 characters), a name must show something: names made
// only of invisible characters (spaces, default-ignorable and format characters, lone
// combining marks, blank look-alikes such as the Hangul fillers) are refused, as are names
// holding any format character (Unicode category Cf: bidirectional overrides and isolates,
// zero-width joiners and spaces, the soft hyphen), which can make a name read backwards or
// pass for another. What is kept is the name in Unicode normalisation form C, so that
// two spellings of "Ñ" are one name.
#pragma once
#include <string>

namespace lb {

class NameRules {
  public:
    // The stored form of `raw` in `out`; false with a message for the client.
    static bool normalise(const std::string& raw, std::string& out, std::string& error);
};

} // namespace lb
