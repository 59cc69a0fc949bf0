// morvasso: the game in a desktop window.
#include <cstdio>

#include "DataLocation.h"
#include "DesktopHost.h"
#include "DesktopOptions.h"
#include "LogFile.h"

#ifndef MORVASSO_VERSION
#define MORVASSO_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    DesktopOptions options;
    std::string error;
    if (!options.parse(argc, argv, error)) {
        std::fprintf(stderr, "morvasso: %s\n%s", error.c_str(), DesktopOptions::usage());
        return 2;
    }
    if (options.help) {
        std::fputs(DesktopOptions::usage(), stdout);
        return 0;
    }
    // Without its data the game could only show a black window: say where it looked and stop.
    std::vector<std::string> looked{options.resources};
    if (options.resources.empty())
        looked = DataLocation::candidates(DataLocation::executableFolder());
    const std::string data = DataLocation::find(looked);
    if (options.version)
        std::printf("morvasso %s\n", MORVASSO_VERSION);
    if (data.empty()) {
        std::fprintf(stderr, "morvasso: no game data found (%s)\n", DataLocation::describe(looked).c_str());
        return 1;
    }
    if (options.version) {
        std::printf("%s\n", data.c_str());
        return 0;
    }
    options.resources = data;
    // The game talks a lot; the terminal gets its warnings and errors, the file all of it.
    LogFile logFile;
    std::string logProblem;
    const bool logOpen = logFile.open(LogFile::defaultFolder(), LogFile::kDefaultLimit, logProblem);
    logFile.setVerbose(options.verbose);
    logFile.install();
    if (!logOpen)
        engine::logWarning("%s; the log is not kept", logProblem.c_str());
    DesktopHost host(options);
    return host.run();
}
