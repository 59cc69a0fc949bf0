// The command line of morvasso-headless.
#pragma once
#include <string>

struct HeadlessOptions {
    int width = 480;
    int height = 320;
    std::string dataDir;   // empty: a fresh temporary folder, removed at exit
    std::string resources; // empty: the build's resource folder
    std::string script;    // a file, "-" for standard input, empty for none
    std::string dumpFile;  // empty: standard output
    long frames = -1;      // with no script: how many frames to run
    bool help = false;
    // Tools: the autopilot, replay playback and recording.
    bool bot = false;
    std::string mode = "juice"; // the bot's race mode
    long races = 1;
    long maxFrames = -1;      // the bot's cap per race (-1: a default per mode)
    std::string replay;       // a replay file to play back
    std::string record;       // also write the last recorded race here
    bool gl = false;          // draw with the offscreen GL renderer from the start
    std::string leaderboard;  // the online board's URL; empty: the local board
    std::string submitReplay; // a recorded race to submit to it

    // False with a message for anything it does not understand.
    bool parse(int argc, char** argv, std::string& error);
    static const char* usage();
};
