// The window's input scripts are checked whole before anything is played.
#include <gtest/gtest.h>

#include <sstream>

#include "InputScript.h"

// Loads scripts from strings and checks the verdict and the error text; no command is played here.
// One test takes a script of good lines, and the parameterised one expects each BadScript to be
// refused with its message. The name "play.txt" is only a label handed to load, which puts it in
// front of the line number.
TEST(InputScript, AcceptsEveryCommandAndSkipsCommentsAndBlankLines) {
    InputScript script;
    // The axis values stay within a signed 16-bit number, whose top is 32767; the refused list has
    // 40000, which is beyond it. The 20.5 shows that click takes fractions.
    std::istringstream in("# a comment\n\nwait 3\nkey Return\nkeydown Up\nkeyup Up\nclick 10 20.5\n"
                          "clickitem main_menu_btn_score_normal.png\nminimize\nrestore\n"
                          "focuslost\nresize 1000 600\npad attach\npad press a\npad down dpdown\n"
                          "pad up dpdown\npad axis righttrigger 32767\npad axis lefty -20000\npad detach\n"
                          "screenshot /tmp/x.png\nquit\n");
    std::string error;
    EXPECT_TRUE(script.load(in, "play.txt", error)) << error;
    // Guards against a load that returns true but keeps no commands: after loading there must
    // still be something to play.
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
    // A substring match, so an entry may give just the start of the problem, as "pad wants attach"
    // does.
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
                      BadScript{"\n\nquit now\n", "play.txt:3: quit takes 0 arguments"},
                      BadScript{"resize 0 480\n", "play.txt:1: resize wants a width and a height"},
                      BadScript{"resize 800\n", "play.txt:1: resize takes 2 arguments"},
                      BadScript{"pad\n", "play.txt:1: pad wants attach"},
                      BadScript{"pad shake\n",
                                "play.txt:1: pad wants attach, detach, press, down, up or axis, got"},
                      BadScript{"pad press x1\n", "play.txt:1: unknown controller button 'x1'"},
                      BadScript{"pad axis leftz 3\n", "play.txt:1: unknown controller axis 'leftz'"},
                      BadScript{"pad axis lefty 40000\n", "play.txt:1: pad axis wants a value"},
                      BadScript{"pad attach now\n", "play.txt:1: pad attach takes no argument"}));
