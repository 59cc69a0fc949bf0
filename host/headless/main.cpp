// morvasso-headless: runs the real game without a window, from a script or for a number
// of frames, printing state dumps for tools and people.
#include <engine/Engine.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "HeadlessOptions.h"
#include "HeadlessSession.h"
#include "ReplayRecorder.h"
#include "ScriptRunner.h"
#include "ToolRuns.h"
#include "VerifiedRaces.h"
#ifdef MORVASSO_HAVE_GL
#include "HeadlessGL.h"
#endif

namespace {

// Turns the command line into one run of the game and an exit code. main() settles the data
// folder, then picks the first that applies: submitting a replay, the bot, playing a replay, or
// play(), which runs a script or a number of frames. The sessions live inside the functions it
// calls, so they are gone before a temporary data folder is deleted. Progress and results go to
// standard output or the dump file, and errors to standard error.
constexpr int kUsageError = 2;

// mkdtemp replaces the X's in the string itself and creates the folder, so pattern holds the real
// path afterwards. An empty string tells the caller that it failed.
std::string makeTemporaryDataDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvasso-headless-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return std::string();
    return pattern;
}

// The order of the locals matters, as they are destroyed in reverse: the dump stream and the
// renderer must outlive the session, and the session must outlive the recorder that observes it.
int play(const HeadlessOptions& options, const std::string& dataDir) {
    std::ofstream dumpFile;
    if (!options.dumpFile.empty()) {
        dumpFile.open(options.dumpFile);
        if (!dumpFile) {
            std::cerr << "morvasso-headless: cannot write " << options.dumpFile << "\n";
            return kUsageError;
        }
    }
    std::ostream& dumps = options.dumpFile.empty() ? std::cout : dumpFile;

#ifdef MORVASSO_HAVE_GL
    // Declared before the session: the game's textures go back through its renderer.
    HeadlessGL gl(options.width, options.height);
    // Without --gl the renderer stays off for now; a script with screenshots turns it on further
    // down, still before launch().
    if (options.gl) {
        std::string glError;
        if (!gl.enable(glError)) {
            std::cerr << "morvasso-headless: --gl: " << glError << "\n";
            return 1;
        }
    }
#else
    if (options.gl) {
        std::cerr << "morvasso-headless: --gl: this build has no GL backend\n";
        return kUsageError;
    }
#endif
    HeadlessSession::Options sessionOptions;
    sessionOptions.width = options.width;
    sessionOptions.height = options.height;
    sessionOptions.dataDir = dataDir;
    sessionOptions.resourceDir = options.resources;
    sessionOptions.logDialogs = true;
    sessionOptions.leaderboardUrl = options.leaderboard;
    HeadlessSession session(sessionOptions);
    ScriptRunner runner(session, dumps);
    // Every race is recorded, so any run can be replayed from the data directory.
    ReplayRecorder recorder(dataDir);
    recorder.setEndStateSource(&ToolRuns::comparableState);
    session.setObserver(&recorder);
    if (session.http())
        VerifiedRaces::attach(*session.http(), recorder);
    // Covers the early returns below. Being declared last, it is destroyed before the recorder and
    // session it refers to. On the paths that reach the end stop() has already been called, so it
    // has to put up with a second call.
    struct StopRecording {
        ReplayRecorder& recorder;
        HeadlessSession& session;
        ~StopRecording() {
            recorder.stop();
            session.setObserver(nullptr);
        }
    } stopRecording{recorder, session};
#ifdef MORVASSO_HAVE_GL
    // Set before load(), which refuses a screenshot command while no writer is installed.
    runner.setScreenshotWriter(
        [&gl](const std::string& file, std::string& error) { return gl.screenshot(file, error); });
#endif

    if (!options.script.empty()) {
        std::ifstream file;
        // For '-' the file stays unopened and the script is read from standard input, named
        // <stdin> in messages.
        if (options.script != "-") {
            file.open(options.script);
            if (!file) {
                std::cerr << "morvasso-headless: cannot read " << options.script << "\n";
                return kUsageError;
            }
        }
        std::string error;
        const std::string name = options.script == "-" ? "<stdin>" : options.script;
        if (!runner.load(options.script == "-" ? std::cin : file, name, error)) {
            std::cerr << "morvasso-headless: " << error << "\n";
            return kUsageError;
        }
#ifdef MORVASSO_HAVE_GL
        // Draw with GL from the first frame: a render target made under the null renderer
        // (a race's hill texture) would stay empty once GL took over.
        if (runner.wantsScreenshots() && !options.gl) {
            std::string glError;
            if (!gl.enable(glError)) {
                std::cerr << "morvasso-headless: screenshots need GL: " << glError << "\n";
                return 1;
            }
        }
#endif
        // The game starts only after the whole script has been accepted, so a script error costs
        // no play.
        session.launch();
        if (!runner.run(error)) {
            std::cerr << "morvasso-headless: " << error << "\n";
            return kUsageError;
        }
        // Recording stops before lastReplay() is read, and while the session can still supply the
        // end state.
        recorder.stop();
        session.settleSubmissions();
        return ToolRuns::saveRecording(options, recorder.lastReplay(), std::cerr) ? 0 : kUsageError;
    }
    session.launch();
    // Zero or a negative count launches the game and advances no frames.
    session.advance(options.frames > 0 ? static_cast<int>(options.frames) : 0);
    recorder.stop();
    session.settleSubmissions();
    return ToolRuns::saveRecording(options, recorder.lastReplay(), std::cerr) ? 0 : kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    HeadlessOptions options;
    std::string error;
    if (!options.parse(argc, argv, error)) {
        std::cerr << "morvasso-headless: " << error << "\n" << HeadlessOptions::usage();
        return kUsageError;
    }
    if (options.help) {
        std::cout << HeadlessOptions::usage();
        return 0;
    }

    std::string dataDir = options.dataDir;
    // Remembered now because dataDir is about to be filled in, and only a folder made here may be
    // deleted at the end.
    const bool temporary = dataDir.empty();
    if (temporary) {
        dataDir = makeTemporaryDataDir();
        if (dataDir.empty()) {
            std::cerr << "morvasso-headless: cannot create a temporary data folder\n";
            return 1;
        }
    } else {
        std::error_code ec;
        // A folder that already exists is no error. With the error_code form a failure is reported
        // below instead of thrown.
        std::filesystem::create_directories(dataDir, ec);
        if (ec) {
            std::cerr << "morvasso-headless: cannot create " << dataDir << ": " << ec.message() << "\n";
            return 1;
        }
    }
    // From here on results are kept in rc instead of returned, so that each path reaches the
    // clean-up of the temporary folder.
    int rc = 0;
    if (!options.submitReplay.empty()) {
        rc = ToolRuns::submitReplay(options, dataDir, std::cout, std::cerr);
    } else if (options.bot || !options.replay.empty()) {
#ifdef MORVASSO_HAVE_GL
        // The bot and replays draw every frame too: with --gl through the real renderer.
        HeadlessGL gl(options.width, options.height);
        std::string glError;
        if (options.gl && !gl.enable(glError)) {
            std::cerr << "morvasso-headless: --gl: " << glError << "\n";
            rc = 1;
        }
#else
        if (options.gl) {
            std::cerr << "morvasso-headless: --gl: this build has no GL backend\n";
            rc = kUsageError;
        }
#endif
        // A renderer that could not be turned on has already set rc, and then nothing is played.
        if (rc == 0)
            rc = options.bot ? ToolRuns::bot(options, dataDir, std::cout)
                             : ToolRuns::replay(options, dataDir, std::cout, std::cerr);
    } else {
        rc = play(options, dataDir);
    }
    if (temporary) {
        std::error_code ec;
        // A failure to delete is ignored, so it does not change the exit code of the run.
        std::filesystem::remove_all(dataDir, ec);
    }
    return rc;
}
