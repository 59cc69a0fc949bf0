// Display names as the service keeps them: normalised to NFC, refused when they show
// nothing or hold format characters that can reorder or hide text.
#include <gtest/gtest.h>

#include "NameRules.h"

// One name as a client might send it, with the exact bytes expected back. Refused cases leave
// stored empty, and the test does not read it for them.
struct StoredNameCase {
    const char* label;
    std::string raw;
    bool valid;
    std::string stored; // when valid
};

class StoredNames : public ::testing::TestWithParam<StoredNameCase> {};

// Checks the stored bytes only for accepted names. For a refused name the test asks for an error
// message and sets no rule for what is left in out.
TEST_P(StoredNames, AreNormalisedOrRefused) {
    const StoredNameCase& c = GetParam();
    // The starting text differs from every expected stored name, so a call that returned true
    // without writing out would fail the comparison.
    std::string out = "untouched", error;
    EXPECT_EQ(lb::NameRules::normalise(c.raw, out, error), c.valid) << error;
    if (c.valid)
        EXPECT_EQ(out, c.stored);
    else
        EXPECT_FALSE(error.empty());
}

// The composing cases compare bytes, not looks: "Zoe" followed by a combining diaeresis is six
// code units of UTF-8 in and "Zo\xc3\xab", four bytes, out. In visibleWithCombining the first
// accent merges into the letter and the second has nothing to merge with, so it stays as a
// separate mark. Some literals are split in two because a hex escape takes in every hex digit
// after it: without the break before "def", the "de" and "f" would be read as part of \xae. Labels
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredNames,
    ::testing::Values(StoredNameCase{"plain", "Ana", true, "Ana"},
                      StoredNameCase{"decomposedAccentComposes", "Zoe\xcc\x88", true, "Zo\xc3\xab"},
                      StoredNameCase{"decomposedEnye", "N\xcc\x83o", true, "\xc3\x91o"},
                      StoredNameCase{"hangulJamoCompose", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab", true,
                                     "\xed\x95\x9c"},
                      StoredNameCase{"innerSpaceKept", "Ana Bea", true, "Ana Bea"},
                      StoredNameCase{"emoji", "\xf0\x9f\x9a\x97 car", true, "\xf0\x9f\x9a\x97 car"},
                      StoredNameCase{"visibleWithCombining", "a\xcc\x81\xcc\x81", true, "\xc3\xa1\xcc\x81"},
                      StoredNameCase{"onlySpaces", "   ", false, ""},
                      StoredNameCase{"onlyNoBreakSpaces", "\xc2\xa0\xe2\x80\x83", false, ""},
                      StoredNameCase{"onlyZeroWidthSpace", "\xe2\x80\x8b", false, ""},
                      StoredNameCase{"onlyHangulFiller", "\xe3\x85\xa4", false, ""},
                      StoredNameCase{"onlyBrailleBlank", "\xe2\xa0\x80\xe2\xa0\x80", false, ""},
                      StoredNameCase{"onlyCombiningMark", "\xcc\x81", false, ""},
                      StoredNameCase{"onlyVariationSelector", "\xef\xb8\x8f", false, ""},
                      StoredNameCase{"rightToLeftOverride",
                                     "abc\xe2\x80\xae"
                                     "def",
                                     false, ""},
                      StoredNameCase{"leftToRightMark",
                                     "\xe2\x80\x8e"
                                     "Ana",
                                     false, ""},
                      StoredNameCase{"isolate", "\xe2\x81\xa6x\xe2\x81\xa9", false, ""},
                      StoredNameCase{"zeroWidthJoiner",
                                     "a\xe2\x80\x8d"
                                     "b",
                                     false, ""},
                      StoredNameCase{"byteOrderMark",
                                     "\xef\xbb\xbf"
                                     "Ana",
                                     false, ""},
                      StoredNameCase{"tagCharacter", "Ana\xf3\xa0\x80\x81", false, ""},
                      StoredNameCase{"controlStillRefused",
                                     "a\x07"
                                     "b",
                                     false, ""},
                      StoredNameCase{"badUtf8StillRefused", "a\xff", false, ""},
                      StoredNameCase{"tooLongStillRefused", std::string(33, 'x'), false, ""}),
    [](const auto& info) { return std::string(info.param.label); });
