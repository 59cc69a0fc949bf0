/*
 * Tests names, modes, results and integer text, and reports a refusal by returning false.
 * validName walks the string through decodeUtf8, so its limit counts code points rather than
 * bytes, and parseInteger writes its output only once the whole text has passed.
 */
#include "InputRules.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace lb {

namespace {

// Decodes one code point at s[i]; returns its length, or 0 when the bytes are not
// well-formed UTF-8.
size_t decodeUtf8(const std::string& s, size_t i, unsigned long& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    size_t len;
    unsigned long min;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        // min is the smallest value that needs this many bytes: C0 80 decodes to 0, below 0x80,
        // and is refused below as overlong.
        len = 2, cp = lead & 0x1f, min = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        len = 3, cp = lead & 0x0f, min = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        len = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Must precede the loop, which would otherwise read past a sequence cut off at the end.
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return len;
}

} // namespace

bool InputRules::validName(const std::string& name, std::string& error) {
    size_t codePoints = 0;
    for (size_t i = 0; i < name.size();) {
        unsigned long cp = 0;
        size_t len = decodeUtf8(name, i, cp);
        if (len == 0) {
            error = "name is not valid UTF-8";
            return false;
        }
        if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) {
            error = "name contains a control character";
            return false;
        }
        i += len;
        ++codePoints;
    }
    if (codePoints == 0 || codePoints > kMaxNameCodePoints) {
        error = "name must have 1 to 32 characters";
        return false;
    }
    return true;
}

bool InputRules::validMode(long long mode, std::string& error) {
    if (mode == 0 || mode == 1)
        return true;
    error = "mode must be 0 or 1";
    return false;
}

// Both bounds are accepted; NaN and the infinities are not.
bool InputRules::validResult(double result, std::string& error) {
    if (std::isfinite(result) && result >= 0 && result <= kMaxResult)
        return true;
    error = "result must be a number from 0 to 1e9";
    return false;
}

bool InputRules::parseInteger(const std::string& text, long long& out) {
    // The longest value without leading zeros, -9223372036854775808, has 20 characters.
    if (text.empty() || text.size() > 20)
        return false;
    // strtoll alone would also take leading spaces and a '+', so the characters are checked first.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-' && text.size() > 1))
            return false;
    }
    // strtoll sets errno on overflow but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    out = v;
    return true;
}

} // namespace lb
