/*
 * Runs the lb::InputRules checks for names, results, modes and integers on accepted and refused
 * values. Names go through a parameterised suite, where each NameCase becomes its own test named
 * after its label; the other rules loop over short lists inside one test. The checks report
 * through a bool plus an output argument, and a refused name must also leave a message in error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InputRules.h"

using lb::InputRules;

struct NameCase {
    const char* label;
    // Held as std::string so that a name may contain a NUL: the "nul" case passes length 3
    // explicitly, because a plain literal would stop after "a".
    std::string name;
    bool valid;
};

class NameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRules, AcceptsOnlyShortCleanUtf8) {
    std::string error;
    EXPECT_EQ(InputRules::validName(GetParam().name, error), GetParam().valid) << error;
    if (!GetParam().valid) {
        EXPECT_FALSE(error.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameRules,
    ::testing::Values(
        NameCase{"ascii", "Player0042", true},
        NameCase{"accents",
                 "Zo\xc3\xab \xc3\x91"
                 "and\xc3\xba",
                 true},
        NameCase{"cjk", "\xe6\x97\xa5\xe6\x9c\xac", true}, NameCase{"emoji", "\xf0\x9f\x9a\x97 car", true},
        NameCase{"sqlLooking", "Robert'); DROP TABLE players;--", true},
        NameCase{"exactly32CodePoints",
                 std::string(16, 'a') +
                     [] {
                         // Sixteen ASCII letters plus sixteen two-byte characters make 32 code
                         // points in 48 bytes, so a limit that counted bytes would wrongly refuse
                         // this name.
                         std::string s;
                         for (int i = 0; i < 16; ++i)
                             s += "\xc3\xa9";
                         return s;
                     }(),
                 true},
        NameCase{"empty", "", false}, NameCase{"33ascii", std::string(33, 'x'), false},
        NameCase{"loneContinuation", "ab\x80", false}, NameCase{"truncatedSequence", "ab\xe6\x97", false},
        NameCase{"overlongSlash", "\xc0\xaf", false}, NameCase{"surrogate", "\xed\xa0\x80", false},
        NameCase{"pastUnicode", "\xf4\x90\x80\x80", false}, NameCase{"invalidLead", "\xff", false},
        NameCase{"newline", "two\nlines", false}, NameCase{"nul", std::string("a\0b", 3), false},
        NameCase{"delete", "a\x7f", false}, NameCase{"c1Control", "a\xc2\x85", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ResultRules, FiniteNonNegativeUpToABillion) {
    std::string error;
    for (double ok : {0.0, 1.0, 42.9, 1e9})
        EXPECT_TRUE(InputRules::validResult(ok, error)) << ok;
    // NaN compares false with every number, so a check written only as "below 0 or above 1e9"
    // would let it through.
    for (double bad : {-1.0, -0.001, 1e9 + 1, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(InputRules::validResult(bad, error)) << bad;
}

TEST(ModeRules, OnlyJuiceAndTimeTrial) {
    std::string error;
    EXPECT_TRUE(InputRules::validMode(0, error));
    EXPECT_TRUE(InputRules::validMode(1, error));
    // The low 32 bits of 1LL << 40 are all zero, so narrowing the value to int before the check
    // would turn it into the valid mode 0.
    for (long long bad : {-1LL, 2LL, 1LL << 40})
        EXPECT_FALSE(InputRules::validMode(bad, error));
}

TEST(IntegerParsing, PlainDecimalOnly) {
    long long v = 0;
    EXPECT_TRUE(InputRules::parseInteger("10", v));
    EXPECT_EQ(v, 10);
    EXPECT_TRUE(InputRules::parseInteger("-3", v));
    EXPECT_EQ(v, -3);
    // The whole text has to be a number: "10abc" and " 1" fail although they contain one. The
    // twenty-digit value is past the range of long long and must fail, not wrap or clamp.
    for (const char* bad : {"", "-", "1.5", "1e3", " 1", "0x10", "10abc", "99999999999999999999"})
        EXPECT_FALSE(InputRules::parseInteger(bad, v)) << bad;
}
