// The saved-game file: format, first launch, damaged files and safe replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/FileOperation.h"
#include "engine/Log.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte as it is on disk, so tests can compare the exact format. A file
// that cannot be opened gives an empty string.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The stream is a temporary, so the file is flushed and closed by
// the end of the statement and can be read at once.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The twelve fields in the order they have in the file, as a vector that gtest can compare and
// print. A new field must be added here too, or the tests will not notice it.
std::vector<int> values(const MvData& d) {
    return {d.currentEngine,     d.currentTires,       d.totalMoney,         d.maxscore,
            d.timeTrialMaxScore, d.purchasedEngines_1, d.purchasedEngines_2, d.purchasedTires_1,
            d.purchasedTires_2,  d.settingAudio,       d.settingEffect,      d.isProfileUpdated};
}

// Gives each test an empty data folder and collects the log. The data directory and the log sink
// are global, so tests in one process must not run at the same time.
class SavedGameFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morvasso-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        FileOperation::setDataDirectory(dir.string());
        previous = engine::setLogSink([this](const engine::LogLine& l) { lines.push_back(l.text); });
    }
    void TearDown() override {
        // First of all, because the sink points at this object.
        engine::setLogSink(previous);
        // A test may have made the folder read-only, and nothing inside could then be deleted.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    // Compares the whole line, not a part of it.
    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    fs::path file() const { return dir / "tmpfile"; }

    fs::path dir;
    std::vector<std::string> lines;
    engine::LogSink previous;
};

TEST_F(SavedGameFile, PathIsTmpfileInTheDataDirectory) {
    EXPECT_EQ(FileOperation::getFilePath(), (dir / "tmpfile").string());
}

TEST_F(SavedGameFile, FirstReadCreatesTheNewFileRecord) {
    const MvData d = FileOperation::readFile();
    // All zero except the ninth and tenth positions counted from 0, settingAudio and
    // settingEffect, which start switched on.
    EXPECT_EQ(values(d), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}));
    // One number per line, with no line end after the last.
    EXPECT_EQ(readText(file()), "0\n0\n0\n0\n0\n0\n0\n0\n0\n1\n1\n0");
    EXPECT_TRUE(logged("Morvasso: Saving default data..."));
}

TEST_F(SavedGameFile, RoundTripKeepsEveryFieldAndLogsIt) {
    MvData d;
    d.currentEngine = 2;
    d.currentTires = 1;
    d.totalMoney = 12345;
    // The two scores differ, so exchanging them in writing or reading would show.
    d.maxscore = 9000;
    d.timeTrialMaxScore = 4321;
    d.purchasedEngines_1 = 1;
    d.purchasedEngines_2 = 1;
    d.purchasedTires_1 = 1;
    d.purchasedTires_2 = 0;
    d.settingAudio = 0;
    d.settingEffect = 1;
    d.isProfileUpdated = 1;
    FileOperation::saveFile(d, false, true);
    EXPECT_EQ(readText(file()), "2\n1\n12345\n9000\n4321\n1\n1\n1\n0\n0\n1\n1");
    // Drops what the save logged, so that the count below covers the read alone: one line per
    // field and nothing else.
    lines.clear();
    EXPECT_EQ(values(FileOperation::readFile()), values(d));
    EXPECT_TRUE(logged("read content -> currentEngine: 2"));
    EXPECT_TRUE(logged("read content -> totalMoney: 12345"));
    EXPECT_TRUE(logged("read content -> isProfileUpdated: 1"));
    EXPECT_EQ(lines.size(), 12u);
}

// The text of a damaged file and the record that reading it must give, in the order of values().
struct DamagedCase {
    const char* name;
    const char* text;
    std::vector<int> expected;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the temporary folder from one base and the parameter from the other.
class DamagedFile : public SavedGameFile, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, KeepsWhatCanBeReadAndDefaultsTheRest) {
    writeText(file(), GetParam().text);
    EXPECT_EQ(values(FileOperation::readFile()), GetParam().expected);
}

// Two rules show here. A token that is no number, or too big for an int, ends the reading, and the
// later fields keep their defaults: in "77x" the 77 counts, the x stops it and the 5 is never
// reached. A number that reads well but is out of range is replaced alone, and reading goes on:
// engine -1 or 7, tires 3 and money -5 become 0. The first score has no such limit, so -2147483648
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        DamagedCase{"empty", "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
        DamagedCase{"short", "1\n2\n300", {1, 2, 300, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
        DamagedCase{
            "any_white_space", " 1 2\t300 4\r\n5 1 1 1 1 0 0 1 ", {1, 2, 300, 4, 5, 1, 1, 1, 1, 0, 0, 1}},
        DamagedCase{"letters_in_the_middle",
                    "1\n1\n50\nabc\n7\n1\n1\n1\n1\n0\n0\n1",
                    {1, 1, 50, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
        DamagedCase{"number_glued_to_letters", "2\n2\n77x\n5", {2, 2, 77, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
        DamagedCase{
            "negative_engine", "-1\n2\n10\n0\n0\n0\n0\n0\n0\n1\n1\n0", {0, 2, 10, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
        DamagedCase{
            "engine_7_tires_3", "7\n3\n10\n0\n0\n0\n0\n0\n0\n1\n1\n0", {0, 0, 10, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
        DamagedCase{"negative_money",
                    "1\n1\n-5\n20\n30\n1\n0\n0\n0\n1\n1\n0",
                    {1, 1, 0, 20, 30, 1, 0, 0, 0, 1, 1, 0}},
        DamagedCase{"huge_number",
                    "1\n1\n99999999999999999999\n5\n5\n1\n1\n1\n1\n1\n1\n1",
                    {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
        DamagedCase{"int_limits",
                    "0\n0\n2147483647\n-2147483648\n0\n0\n0\n0\n0\n1\n1\n0",
                    {0, 0, 2147483647, -2147483648, 0, 0, 0, 0, 0, 1, 1, 0}},
        DamagedCase{"trailing_garbage",
                    "1\n2\n3\n4\n5\n1\n0\n1\n0\n1\n0\n1\nhello 99\n",
                    {1, 2, 3, 4, 5, 1, 0, 1, 0, 1, 0, 1}},
        DamagedCase{"binary", "\x01\x02\xff\n3", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SavedGameFile, ADamagedFileIsNotRewrittenByReading) {
    // The player's record is only replaced by a deliberate save.
    writeText(file(), "1\n1\n50\nabc");
    // The result does not matter here, only that the file is left alone. Writing the repaired
    // record back would lose the text for good.
    FileOperation::readFile();
    EXPECT_EQ(readText(file()), "1\n1\n50\nabc");
}

TEST_F(SavedGameFile, SaveLeavesNoTemporaryFileBehind) {
    MvData d;
    d.totalMoney = 5;
    // Two saves with different flags; neither may leave anything beside the record.
    FileOperation::saveFile(d, true, true);
    FileOperation::saveFile(d, false, false);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Comparing the full list catches both a leftover temporary file and a missing record.
    EXPECT_EQ(names, std::vector<std::string>{"tmpfile"});
}

TEST_F(SavedGameFile, SaveThatCannotWriteKeepsTheOldRecord) {
    MvData old;
    old.totalMoney = 777;
    FileOperation::saveFile(old, false, false);
    // A directory where the temporary file would go makes the write fail even for root.
    fs::create_directory(dir / "tmpfile.tmp");
    MvData next;
    next.totalMoney = 1;
    FileOperation::saveFile(next, false, false);
    // The message names the final file, although it was the temporary one that could not be
    // written.
    EXPECT_TRUE(logged("can not create file " + file().string()));
    // The new record is written beside the old one first, so a failure at that step has not
    // touched the 777.
    EXPECT_EQ(readText(file()), "0\n0\n777\n0\n0\n0\n0\n0\n0\n1\n1\n0");
}

TEST_F(SavedGameFile, SaveIntoAReadOnlyDirectoryKeepsTheOldRecord) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    MvData old;
    old.maxscore = 42;
    FileOperation::saveFile(old, false, false);
    // Without write permission on the folder no entry can be created or renamed in it; the execute
    // bit stays so that files inside can still be reached.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    MvData next;
    next.maxscore = 1;
    FileOperation::saveFile(next, true, false);
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_TRUE(logged("can not create file " + file().string()));
    EXPECT_EQ(values(FileOperation::readFile()), values(old));
}

TEST_F(SavedGameFile, AnInterruptedSaveLeavesTheOldCompleteRecord) {
    MvData old;
    old.totalMoney = 300;
    old.purchasedTires_1 = 1;
    FileOperation::saveFile(old, false, false);
    // What a crash half-way through the next save leaves on disk.
    writeText(dir / "tmpfile.tmp", "2\n2\n99");
    // Reading looks only at tmpfile, so the half-written file beside it has no effect.
    EXPECT_EQ(values(FileOperation::readFile()), values(old));
    MvData next;
    next.totalMoney = 301;
    FileOperation::saveFile(next, false, false);
    EXPECT_EQ(values(FileOperation::readFile()), values(next));
    // The next save reuses the leftover's name and moves the finished file over the record, so the
    // leftover goes away with it.
    EXPECT_FALSE(fs::exists(dir / "tmpfile.tmp"));
}

// A saved game whose permissions the player (or the system) changed. A file that exists
// but cannot be read is never replaced: the game plays with new-game values and does not
// save over it. A file that cannot be written stays as it is. A file that can be replaced
// keeps its mode.
struct PermissionCase {
    const char* name;
    mode_t mode;
    // Whether reading must give the file's own values; if false, the new-game values are expected
    // and the failure must be logged.
    bool readable;
    // Whether a save must replace the record. A write-only file is false here, because a file that
    // could not be read may not be saved over.
    bool replaced;
};

void PrintTo(const PermissionCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs one case in dir and returns what went wrong ("" when all is well). Free of gtest
// assertions so that it can run in a child process under another user.
std::string runPermissionCase(const PermissionCase& c, const fs::path& dir) {
    std::vector<std::string> log;
    // The sink refers to the local log, so the old one has to be back before this function
    // returns. Keep the single return at the end.
    engine::LogSink previous = engine::setLogSink([&](const engine::LogLine& l) { log.push_back(l.text); });
    const auto loggedAbout = [&](const std::string& what) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    // Problems are added up rather than returned at the first one, so a failure shows everything
    // that went wrong.
    std::string problem;
    const fs::path file = dir / "tmpfile";
    const std::string saved = "1\n2\n4321\n900\n800\n1\n0\n1\n0\n0\n1\n0";
    writeText(file, saved);
    ::chmod(file.c_str(), c.mode);
    FileOperation::setDataDirectory(dir.string());

    const MvData read = FileOperation::readFile();
    if (c.readable && read.totalMoney != 4321)
        problem += "the file's money was not read; ";
    if (!c.readable && values(read) != values(MvData()))
        problem += "an unreadable file did not give the new-game values; ";
    if (!c.readable && !loggedAbout(file.string()))
        problem += "the unreadable file was not logged; ";

    // Forgets what the read logged. Otherwise its complaint about the file could be taken for the
    // refused save's message.
    log.clear();
    // Starts from what was read, so where the save goes through the record differs only in the
    // money: 4321 becomes 5.
    MvData next = read;
    next.totalMoney = 5;
    // Both values of the second argument must respect the file's mode.
    FileOperation::saveFile(next, false, false);
    FileOperation::saveFile(next, true, false);

    struct stat st {};
    // The mode is judged before the chmod further down changes it. A save that puts a new file in
    // place has to carry the old mode over, which this checks.
    if (::stat(file.c_str(), &st) != 0)
        problem += "the file is gone; ";
    else if ((st.st_mode & 07777) != c.mode) {
        // The mask leaves at most four octal digits, so the buffer is large enough.
        char octal[16];
        std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(st.st_mode & 07777));
        problem += std::string("the mode became ") + octal + "; ";
    }
    ::chmod(file.c_str(), 0600);
    // Readable again after the chmod, so even a file of mode 000 can be compared with what it
    // held.
    const std::string now = readText(file);
    if (c.replaced && now != "1\n2\n5\n900\n800\n1\n0\n1\n0\n0\n1\n0")
        problem += "the save did not replace the record: " + now + "; ";
    if (!c.replaced && now != saved)
        problem += "the record was overwritten: " + now + "; ";
    if (!c.replaced && !loggedAbout("can not create file " + file.string()))
        problem += "the refused save was not logged; ";
    if (fs::exists(dir / "tmpfile.tmp"))
        problem += "a temporary file was left; ";
    engine::setLogSink(previous);
    return problem;
}

class FilePermissions : public SavedGameFile, public ::testing::WithParamInterface<PermissionCase> {};

// Also runs as root, whom the system lets read and write whatever the mode. The cases then hold
// only if the code looks at the mode itself instead of waiting for an open to fail.
TEST_P(FilePermissions, AreRespectedByLaunchAndSave) {
    EXPECT_EQ(runPermissionCase(GetParam(), dir), "");
}

// The same cases for a plain user, whose reads and writes the system itself checks.
TEST_P(FilePermissions, AreRespectedForAPlainUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "already a plain user: the case above covers it";
    const uid_t nobody = 65534;
    // The plain user must own the folder to create the record and its temporary file there.
    ASSERT_EQ(::chown(dir.c_str(), nobody, nobody), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Giving up root cannot be undone within a process, so a child does it and the test process
    // keeps its rights for the later tests and the clean-up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        std::string problem;
        // The group goes first: once the user id is changed, the process may no longer change its
        // group.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            problem = "cannot become a plain user";
        else
            problem = runPermissionCase(GetParam(), dir);
        // An empty answer would look the same as a child that died before writing, so success is
        // spelled out.
        if (problem.empty())
            problem = "ok";
        // The child leaves through _exit below and must not return from the test, or it would go
        // on to run the remaining tests as a second gtest process.
        const ssize_t written = ::write(fds[1], problem.data(), problem.size());
        ::_exit(written == static_cast<ssize_t>(problem.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[256];
    ssize_t n;
    // A pipe may deliver the text in pieces, so this reads until the end. The end comes only when
    // no write end is open, which is why the parent closes its own first.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // Collects the child so that it does not remain as a zombie.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(answer, "ok");
}

// Only the 6xx modes let the owner both read and write, and only those are replaced. With 444 and
// 400 the folder would still allow a rename over the file, so the save has to refuse by the file's
// own mode.
INSTANTIATE_TEST_SUITE_P(Modes, FilePermissions,
                         ::testing::Values(PermissionCase{"unreadable_000", 0000, false, false},
                                           PermissionCase{"write_only_200", 0200, false, false},
                                           PermissionCase{"read_only_444", 0444, true, false},
                                           PermissionCase{"read_only_400", 0400, true, false},
                                           PermissionCase{"private_600", 0600, true, true},
                                           PermissionCase{"shared_664", 0664, true, true},
                                           PermissionCase{"private_640", 0640, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SavedGameFile, AFileThatCouldNotBeReadAtLaunchIsNotSavedOverLater) {
    // Even once it can be read again, the session that started with new-game values
    // must not write them over the player's record.
    writeText(file(), "0\n0\n9999\n0\n0\n0\n0\n0\n0\n1\n1\n0");
    fs::permissions(file(), fs::perms::none);
    // This failed read is what blocks the later saves; its result is not needed.
    FileOperation::readFile();
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    MvData fresh;
    // The default record has money 0, so letting this save through would wipe out the 9999.
    FileOperation::saveFile(fresh, false, false);
    EXPECT_EQ(readText(file()), "0\n0\n9999\n0\n0\n0\n0\n0\n0\n1\n1\n0");
    // A new launch that reads it plays on with it, and saves again.
    EXPECT_EQ(FileOperation::readFile().totalMoney, 9999);
    fresh.totalMoney = 10000;
    // The good read just above lifted the block, so this save is written.
    FileOperation::saveFile(fresh, false, false);
    EXPECT_EQ(FileOperation::readFile().totalMoney, 10000);
}

TEST_F(SavedGameFile, ADirectoryInPlaceOfTheFileIsLeftAlone) {
    fs::create_directory(file());
    // A file inside shows whether the folder was emptied or replaced, which its mere existence
    // would not.
    writeText(file() / "keep", "x");
    // A directory counts as a file that exists but cannot be read: new-game values now, and no
    // save over it later.
    EXPECT_EQ(values(FileOperation::readFile()), values(MvData()));
    MvData d;
    d.totalMoney = 3;
    FileOperation::saveFile(d, false, false);
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(readText(file() / "keep"), "x");
}

TEST_F(SavedGameFile, LogHelpersAddThePrefix) {
    FileOperation::log("hello");
    FileOperation::log("money", 12);
    EXPECT_TRUE(logged("Morvasso LOG: hello"));
    EXPECT_TRUE(logged("Morvasso LOG: money -> 12"));
}

TEST(DataDirectory, DesktopDefaultFollowsXdgDataHome) {
    std::string pattern = (fs::temp_directory_path() / "morvasso-xdg-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may stop being valid when setenv changes the
    // variable.
    const std::string saved = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    // Called again after each change to the environment, so that the folder is worked out from the
    // new values. The checks below also expect it to be created, with missing parents such as
    // .local/share.
    FileOperation::setDataDirectory("");
    EXPECT_EQ(FileOperation::getDataDirectory(), pattern + "/morvasso");
    EXPECT_TRUE(fs::is_directory(pattern + "/morvasso"));

    // Without XDG_DATA_HOME the per-user folder under HOME is used.
    unsetenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", pattern.c_str(), 1);
    FileOperation::setDataDirectory("");
    EXPECT_EQ(FileOperation::getDataDirectory(), pattern + "/.local/share/morvasso");
    EXPECT_TRUE(fs::is_directory(pattern + "/.local/share/morvasso"));

    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    if (oldXdg)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    // Points the shared data directory away from the temporary folder before that is deleted, so
    // later tests do not inherit a path that is gone.
    FileOperation::setDataDirectory("");
    fs::remove_all(pattern);
}

} // namespace
