// The command line of the windowed game.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct DesktopOptions {
    int width = 800; // window size in points; it selects the resolution profile
    int height = 480;
    bool sizeAsked = false; // --size given: the remembered window size is not used
    bool fullscreen = false;
    std::string dataDir;     // empty: $XDG_DATA_HOME/morvasso or ~/.local/share/morvasso
    std::string resources;   // empty: found next to the executable (see DataLocation)
    std::string leaderboard; // empty: the embedded board; else the service's base URL
    // (frame count, file): after that many frames the window is written as a PNG.
    std::vector<std::pair<long, std::string>> screenshots;
    long quitAfter = -1; // end after this many frames
    std::string script;  // input events to play in the window (see InputScript)
    bool help = false;
    bool version = false; // print the version and the data folder in use
    bool verbose = false; // the log also goes to the terminal
    bool demo = false;    // the autopilot drives juice races
    std::string replay;   // a recorded race to play back in the window

    // False with a message for anything it does not understand.
    bool parse(int argc, char** argv, std::string& error);
    static const char* usage();
};
