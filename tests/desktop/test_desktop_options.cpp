// The window's command line: good options land in their fields, bad ones are refused with
// a message naming them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DesktopOptions.h"

namespace {

// Feeds argument lists to DesktopOptions::parse and checks both outcomes: true with the values in
// their fields, or false with a text in the error string. This helper plays the part of main,
// putting a program name in front because the lists hold only what follows it. Two tests cover the
// empty line and a full one, and a parameterised test sends each BadLine through the same helper.
bool parse(std::vector<std::string> args, DesktopOptions& out, std::string& error) {
    args.insert(args.begin(), "morvasso");
    // The pointers are taken after the insert, which may move the strings. They point into this
    // function's own copy of args, so they stay writable and valid until parse returns. An empty
    // list gives a count of 1.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return out.parse(int(argv.size()), argv.data(), error);
}

} // namespace

TEST(DesktopOptions, DefaultsAreAnEightHundredByFourEightyWindow) {
    DesktopOptions o;
    std::string error;
    ASSERT_TRUE(parse({}, o, error));
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 480);
    EXPECT_FALSE(o.fullscreen);
}

TEST(DesktopOptions, EveryOptionIsRead) {
    DesktopOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--size",
                       "1024x768",
                       "--fullscreen",
                       "--data-dir",
                       "/tmp/d",
                       "--resources",
                       "/r",
                       "--leaderboard",
                       "http://127.0.0.1:8080",
                       "--screenshot-after",
                       "30",
                       "a.png",
                       "--screenshot-after",
                       "90",
                       "b.png",
                       "--quit-after",
                       "100",
                       "--script",
                       "s.txt",
                       "--verbose",
                       "--version"},
                      o, error))
        << error;
    EXPECT_EQ(o.width, 1024);
    EXPECT_EQ(o.height, 768);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.resources, "/r");
    EXPECT_EQ(o.leaderboard, "http://127.0.0.1:8080");
    // A repeated option adds an entry instead of replacing the last one, and the order is kept.
    // This has to be an ASSERT, since index 1 is read next.
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_EQ(o.screenshots[1].first, 90);
    EXPECT_EQ(o.screenshots[1].second, "b.png");
    EXPECT_EQ(o.quitAfter, 100);
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_TRUE(o.verbose);
    EXPECT_TRUE(o.version);
}

struct BadLine {
    std::vector<std::string> args;
    // Must occur somewhere in the error; the rest of the wording is free.
    const char* mentions;
};

class DesktopOptionsRefused : public ::testing::TestWithParam<BadLine> {};

TEST_P(DesktopOptionsRefused, WithAMessage) {
    DesktopOptions o;
    std::string error;
    EXPECT_FALSE(parse(GetParam().args, o, error));
    EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
}

// "800x48O" ends in the letter O, so reading digits up to the first bad character and accepting 48
// would fail here. The sizes also cover a zero and a negative width, and "--screenshot-after 5"
// has its N but no FILE.
INSTANTIATE_TEST_SUITE_P(
    Lines, DesktopOptionsRefused,
    ::testing::Values(BadLine{{"--bogus"}, "--bogus"}, BadLine{{"--size"}, "needs a value"},
                      BadLine{{"--size", "800"}, "WxH"}, BadLine{{"--size", "800x48O"}, "WxH"},
                      BadLine{{"--size", "0x480"}, "WxH"}, BadLine{{"--size", "-800x480"}, "WxH"},
                      BadLine{{"--quit-after", "ten"}, "frame count"},
                      BadLine{{"--screenshot-after", "5"}, "needs N and FILE"},
                      BadLine{{"--leaderboard", "file:///etc/passwd"}, "http"}));
