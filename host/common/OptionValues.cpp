/*
 * Turns command-line text into bounded numbers, with parseSize splitting at the first 'x' and
 * handing both halves to parseCount; outputs are written only on success.
 */
#include "OptionValues.h"

#include <cerrno>
#include <cstdlib>

namespace OptionValues {

bool parseCount(const std::string& text, long max, long& out) {
    // strtol would skip leading spaces and accept a sign, so the first character must already be a
    // digit.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v > max)
        return false;
    out = v;
    return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    long w = 0, h = 0;
    // In "800x600x2" the second half is "600x2", which parseCount refuses at its 'x'.
    if (x == std::string::npos || !parseCount(text.substr(0, x), 16384, w) ||
        !parseCount(text.substr(x + 1), 16384, h) || w == 0 || h == 0)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

} // namespace OptionValues
