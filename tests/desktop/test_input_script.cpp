// The window's input scripts are checked whole before anything is played.
#include <gtest/gtest.h>

#include <sstream>

#include "InputScript.h"

TEST(InputScript, AcceptsEveryCommandAndSkipsCommentsAndBlankLines) {
    InputScript script;
    std::istringstream in("# a comment\n\nwait 3\nkey Return\nkeydown Up\nkeyup Up\nclick 10 20.5\n"
                          "clickitem main_menu_btn_score_normal.png\nminimize\nrestore\n"
                          "screenshot /tmp/x.png\nquit\n");
    std::string error;
    EXPECT_TRUE(script.load(in, "play.txt", error)) << error;
    EXPECT_FALSE(script.done());
}

struct BadScript {
    const char* text;
    const char* message; // "<source>:<line>: <problem>"
};

class InputScriptRefused : public ::testing::TestWithParam<BadScript> {};

TEST_P(InputScriptRefused, NamesTheLineAndTheProblem) {
    InputScript script;
    std::istringstream in(GetParam().text);
    std::string error;
    EXPECT_FALSE(script.load(in, "play.txt", error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InputScriptRefused,
    ::testing::Values(BadScript{"wait 1\njump\n", "play.txt:2: unknown command 'jump'"},
                      BadScript{"wait -4\n", "play.txt:1: wait wants a frame count"},
                      BadScript{"wait\n", "play.txt:1: wait takes 1 argument"},
                      BadScript{"key NoSuchKey\n", "play.txt:1: unknown key 'NoSuchKey'"},
                      BadScript{"click 1\n", "play.txt:1: click takes 2 arguments"},
                      BadScript{"click one two\n", "play.txt:1: click wants two numbers"},
                      BadScript{"\n\nquit now\n", "play.txt:3: quit takes 0 arguments"}));
