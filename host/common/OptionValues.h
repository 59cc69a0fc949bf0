// Number and window-size arguments of the hosts' command lines. Values are checked in full,
// so "--size 800x48O" or "--frames 1e3" is an error rather than a shorter number.
#pragma once
#include <string>

namespace OptionValues {

// A decimal count from 0 to max, digits only (no sign, no spaces).
bool parseCount(const std::string& text, long max, long& out);
// "WxH" with both sides from 1 to 16384.
bool parseSize(const std::string& text, int& width, int& height);

} // namespace OptionValues
