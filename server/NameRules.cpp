/*
 * Turns a client's display name into the one form that is stored. The raw bytes must pass the
 * shared InputRules check first, then ICU composes them to NFC, and the composed text is walked
 * once for format characters and for something visible. The result goes through InputRules again
 * before it reaches the caller.
 */
#include "NameRules.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "InputRules.h"

namespace lb {

namespace {

// A character counted here is not refused by itself: a space inside a name is fine, but a name
// made up of nothing else is not.
bool invisible(UChar32 c) {
    if (u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return true;
    switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        break;
    }
    // Drawn as blank by every font, though not classed as space.
    return c == 0x2800 || c == 0x3164 || c == 0xffa0 || c == 0x115f || c == 0x1160;
}

} // namespace

bool NameRules::normalise(const std::string& raw, std::string& out, std::string& error) {
    if (!InputRules::validName(raw, error))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) {
        error = "name cannot be checked now";
        return false;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(raw);
    icu::UnicodeString normal = nfc->normalize(text, status);
    if (U_FAILURE(status)) {
        error = "name cannot be normalised";
        return false;
    }
    bool visible = false;
    for (int32_t i = 0; i < normal.length();) {
        UChar32 c = normal.char32At(i);
        if (u_charType(c) == U_FORMAT_CHAR) {
            error = "name contains a format or direction control character";
            return false;
        }
        visible = visible || !invisible(c);
        // One code point takes one or two UTF-16 units, so stepping by its own length never lands
        // in the middle of a surrogate pair.
        i += U16_LENGTH(c);
    }
    if (!visible) {
        error = "name has no visible character";
        return false;
    }
    std::string result;
    normal.toUTF8String(result);
    // Normalising can change the length; the stored form must still fit the rules.
    if (!InputRules::validName(result, error))
        return false;
    // Written only once every check has passed, so a refusal leaves the caller's string as it was.
    out = std::move(result);
    return true;
}

} // namespace lb
