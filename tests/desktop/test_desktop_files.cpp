// The windowed game's own files: its log in the state folder, bounded with one old file
// kept and only problems echoed to the terminal; and where it finds its data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DataLocation.h"
#include "LogFile.h"

namespace fs = std::filesystem;

namespace {

// Runs the log and the search for game data against real files in throwaway folders under /tmp,
// which TempFolder creates and removes again with everything in them. The log tests open a
// LogFile, write lines built by line(), close it and only then read the files back. The data test
// fills the candidate folders step by step with touch() and asks after each step which one is
// found. The test of the log's default folder works on environment variables instead, and puts
// them back afterwards.
struct TempFolder {
    TempFolder() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/morvasso-files-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() {
        // With an error code remove_all reports a failure without throwing; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// A file that cannot be opened reads as empty text, not as an error.
std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the one-byte file is complete
    // when touch returns.
    std::ofstream(file) << "x";
}

engine::LogLine line(const std::string& text, engine::LogLevel level = engine::LogLevel::Debug) {
    engine::LogLine l;
    l.text = text;
    l.level = level;
    return l;
}

} // namespace

TEST(LogFile, KeepsEveryLineAndEchoesOnlyProblemsUnlessVerbose) {
    struct Case {
        bool verbose;
        bool debugEchoed;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        TempFolder dir;
        LogFile log;
        std::string error;
        // Neither "state" nor "morvasso" exists yet, so open has to create the folders on the way.
        ASSERT_TRUE(log.open((dir.path / "state" / "morvasso").string(), LogFile::kDefaultLimit, error))
            << error;
        log.setVerbose(c.verbose);
        // Only the writes are captured; the checks come after the capture has ended, so their own
        // output cannot mix with the echo.
        testing::internal::CaptureStderr();
        log.write(line("GameScene :: Constructor. inGameScene = 1"));
        log.write(line("click.mp3: cannot read file", engine::LogLevel::Warning));
        log.write(line("no GL context", engine::LogLevel::Error));
        const std::string terminal = testing::internal::GetCapturedStderr();
        log.close();
        const std::string file = readAll(dir.path / "state" / "morvasso" / "morvasso.log");
        EXPECT_NE(file.find("GameScene :: Constructor. inGameScene = 1\n"), std::string::npos) << file;
        EXPECT_NE(file.find("warning: click.mp3: cannot read file\n"), std::string::npos) << file;
        EXPECT_NE(file.find("error: no GL context\n"), std::string::npos) << file;
        // Compares two truths: the debug line is on the terminal exactly when the case is verbose.
        // The file has it in both cases.
        EXPECT_EQ(terminal.find("inGameScene") != std::string::npos, c.debugEchoed) << terminal;
        EXPECT_NE(terminal.find("morvasso: warning: click.mp3: cannot read file\n"), std::string::npos)
            << terminal;
        EXPECT_NE(terminal.find("morvasso: error: no GL context\n"), std::string::npos) << terminal;
    }
}

TEST(LogFile, StaysBoundedAndKeepsOneOldFile) {
    TempFolder dir;
    const long limit = 4000;
    LogFile log;
    std::string error;
    ASSERT_TRUE(log.open(dir.path.string(), limit, error)) << error;
    // Each line takes 30 to 32 bytes with its newline, nearly 32000 in all, or about eight times
    // the limit. The log therefore rolls over several times and each new old file has to replace
    // the one before.
    for (int i = 0; i < 1000; ++i)
        log.write(line("SCORE -----> realDistance = " + std::to_string(i)));
    log.close();
    EXPECT_LE(long(fs::file_size(dir.path / "morvasso.log")), limit);
    EXPECT_LE(long(fs::file_size(dir.path / "morvasso.log.old")), limit);
    // The old file must be more than half full, which shows that the log rolls over near its limit
    // and not much too early.
    EXPECT_GT(long(fs::file_size(dir.path / "morvasso.log.old")), limit / 2);
    // The newest line is in the current file and nothing but the two files exists.
    EXPECT_NE(readAll(dir.path / "morvasso.log").find("realDistance = 999\n"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST(LogFile, AFileAlreadyOverItsLimitIsSetAsideAtOpen) {
    TempFolder dir;
    // 5001 bytes with the newline, over the limit of 4000 before the log is even opened.
    std::ofstream(dir.path / "morvasso.log") << std::string(5000, 'a') << "\n";
    LogFile log;
    std::string error;
    ASSERT_TRUE(log.open(dir.path.string(), 4000, error)) << error;
    log.write(line("GameApp :: applicationDidFinishLaunching"));
    log.close();
    // The file is moved whole and not trimmed, so in this case the old file may be larger than the
    // limit.
    EXPECT_EQ(fs::file_size(dir.path / "morvasso.log.old"), 5001u);
    EXPECT_EQ(readAll(dir.path / "morvasso.log").find("aaaa"), std::string::npos);
}

TEST(LogFile, FolderFollowsTheStateHomeThenHome) {
    struct Case {
        const char* state; // null: unset
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/srv/state", "/home/p", "/srv/state/morvasso"},
        {nullptr, "/home/p", "/home/p/.local/state/morvasso"},
        {"relative/state", "/home/p", "/home/p/.local/state/morvasso"}, // must be absolute to count
        {"", "/home/p", "/home/p/.local/state/morvasso"},
    };
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied because setenv may invalidate what getenv returned. The pointers themselves serve
    // later only to tell unset from set.
    const std::string state = savedState ? savedState : "", home = savedHome ? savedHome : "";
    for (const Case& c : cases) {
        if (c.state)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(LogFile::defaultFolder(), c.expected) << (c.state ? c.state : "(unset)");
    }
    // A variable that was unset is unset again; setting it to an empty string would leave a
    // different environment for later tests.
    if (savedState)
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
}

TEST(DataLocation, TheInstalledLayoutComesFirstThenTheBuildTree) {
    TempFolder dir;
    const fs::path exe = dir.path / "prefix" / "bin";
    fs::create_directories(exe);
    const std::vector<std::string> candidates = DataLocation::candidates(exe.string());
    ASSERT_EQ(candidates.size(), 2u);
    // Neither holds data yet: nothing is found and the message names both places.
    EXPECT_EQ(DataLocation::find(candidates), "");
    const std::string told = DataLocation::describe(candidates);
    EXPECT_NE(told.find(candidates[0]), std::string::npos) << told;
    EXPECT_NE(told.find(candidates[1]), std::string::npos) << told;
    // Half a data folder is no data folder.
    touch(fs::path(candidates[1]) / "fonts" / "arial.ttf");
    // The font alone is not enough; the folder counts once click.mp3 is there as well.
    EXPECT_EQ(DataLocation::find(candidates), "");
    touch(fs::path(candidates[1]) / "click.mp3");
    EXPECT_EQ(DataLocation::find(candidates), candidates[1]);
    touch(fs::path(candidates[0]) / "fonts" / "arial.ttf");
    touch(fs::path(candidates[0]) / "click.mp3");
    // The second folder is still complete, so it is the order of the list that decides.
    EXPECT_EQ(DataLocation::find(candidates), candidates[0]);
    // Both are beside the executable's folder, never inside a fixed path.
    for (const std::string& c : candidates)
        EXPECT_EQ(c.rfind(dir.path.string(), 0), 0u) << c;
}
