// The morvasso-headless executable as a shell user meets it: help, refusals, exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs the real executable through a shell and judges it by exit code and printed text. A test
// composes the arguments, writes a script to a temporary file if it needs one, calls runHeadless
// and searches the returned output. Files are removed at the end of the test that made them.
struct Result {
    // Stays -1 when the pipe cannot be opened, and is set to -1 when the shell does not exit
    // normally. Real exit codes run from 0 to 255, so the two cannot be confused.
    int exitCode = -1;
    std::string output;
};

Result runHeadless(const std::string& arguments) {
    // Error messages go to stderr, which popen does not capture; 2>&1 folds them into the output.
    // The arguments are not quoted, so the shell splits them at spaces.
    const std::string command = std::string(MORVASSO_HEADLESS_EXE) + " " + arguments + " 2>&1";
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char buffer[4096];
    size_t n;
    // Reading goes on to the end of the output before pclose, as closing early could break the
    // pipe under a program still writing. The buffer has no terminating zero, hence the append
    // with a length.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a packed wait status, not the exit code, so it has to be unpacked before a
    // comparison with 0 or 2.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Several build trees may run these tests at once: names carry the process id.
std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
}

std::string writeScript(const std::string& name, const std::string& text) {
    const std::string path = tempPath(name);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // executable opens it.
    std::ofstream(path) << text;
    return path;
}

TEST(HeadlessCli, HelpListsTheOptionsAndCommands) {
    const Result r = runHeadless("--help");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word :
         {"--size", "--data-dir", "--resources", "--script", "--frames", "--dump", "tapitem"})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
}

TEST(HeadlessCli, BadOptionsExitWithTwo) {
    // A size needs both numbers and neither may be zero; a frame count may not be negative.
    EXPECT_EQ(runHeadless("--size 480").exitCode, 2);
    EXPECT_EQ(runHeadless("--size 0x320").exitCode, 2);
    EXPECT_EQ(runHeadless("--frames -1").exitCode, 2);
    EXPECT_EQ(runHeadless("--bogus").exitCode, 2);
}

TEST(HeadlessCli, AScriptErrorNamesTheLineAndExitsWithTwo) {
    const std::string script = writeScript("morvasso-cli-bad.txt", "wait 1\ndump\nfly 3\n");
    const Result r = runHeadless("--script " + script);
    EXPECT_EQ(r.exitCode, 2);
    // Two valid commands come first, so the reported line must be 3, under the script path exactly
    // as it was given.
    EXPECT_NE(r.output.find(script + ":3: unknown command 'fly'"), std::string::npos) << r.output;
    std::filesystem::remove(script);
}

TEST(HeadlessCli, AScriptRunsToTheEndAndDumpsToTheFile) {
    const std::string dir = tempPath("morvasso-cli-data");
    // Process ids are reused, so a folder from an earlier run could exist and make the tmpfile
    // check pass by itself.
    std::filesystem::remove_all(dir);
    const std::string script = writeScript("morvasso-cli-good.txt", "wait 3\ndump\n");
    const std::string dump = tempPath("morvasso-cli-dump.jsonl");
    const Result r =
        runHeadless("--size 854x480 --data-dir " + dir + " --script " + script + " --dump " + dump);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(dump);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // Three waited frames give frame 3. The width is 800, not 854, because the dump reports the
    // size of the chosen profile.
    EXPECT_NE(line.find("\"frame\":3"), std::string::npos) << line;
    EXPECT_NE(line.find("\"width\":800"), std::string::npos) << line;
    EXPECT_TRUE(std::filesystem::exists(dir + "/tmpfile")) << "the given data folder is used";
    std::filesystem::remove_all(dir);
    std::filesystem::remove(script);
    std::filesystem::remove(dump);
}

} // namespace
