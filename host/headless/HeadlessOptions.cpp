// Command-line parsing for the headless host.
#include "HeadlessOptions.h"

#include "OptionValues.h"
#include "race/GameMode.h"

#include <cstdio>

using OptionValues::parseCount;
using OptionValues::parseSize;

// The defaults in this text are typed by hand: 480x320, juice and 1 race repeat the initial values
// in the header and have to change together with them.
const char* HeadlessOptions::usage() {
    return "usage: morvasso-headless [options]\n"
           "  --size WxH         window size in points (default 480x320)\n"
           "  --data-dir DIR     folder of the saved game and the local leaderboard\n"
           "                     (default: a fresh temporary folder, removed at exit)\n"
           "  --resources DIR    built resources (default: the build's resources folder)\n"
           "  --script FILE      commands to play, one per line; '-' reads standard input\n"
           "  --frames N         with no script: run N frames of 1/60 s\n"
           "  --dump FILE        write dump lines to FILE instead of standard output\n"
           "  --gl               draw with OpenGL offscreen (EGL) instead of the null renderer\n"
           "  --bot              the autopilot plays races and prints a summary\n"
           "  --mode M           the bot's mode: juice, timetrial or practice (default juice)\n"
           "  --races N          how many races the bot plays (default 1)\n"
           "  --max-frames N     the bot stops a race after N frames\n"
           "  --replay FILE      plays a recorded race back and prints its final dump\n"
           "  --record FILE      also writes the last race recorded in this run to FILE\n"
           "                     (every race is recorded to DATA/replay_last.txt)\n"
           "  --leaderboard URL  use the online board at URL (http://HOST:PORT) instead of the\n"
           "                     local one: new bests go out with their races to be verified\n"
           "  --submit-replay FILE  with --leaderboard: submit the recorded race in FILE as the\n"
           "                     game would, wait for the verdict and print it as one JSON line:\n"
           "                     {\"status\": \"accepted\", \"score\": N, \"rank\": R} (exit 0) or\n"
           "                     {\"status\": \"rejected\", \"reason\": \"...\"} (exit 1)\n"
           "  --help             this text\n"
           "script commands: wait N, touch X Y, move X Y, release, tap X Y, background,\n"
           "  foreground, dump, race juice|timetrial|practice, tapitem FRAME [N],\n"
           "  screenshot FILE (writes a PNG; switches GL on if --gl was not given);\n"
           "  blank lines and # comments are skipped\n";
}

// Works through the arguments from left to right and stops at the first problem, leaving the
// fields set so far as they are. A repeated option overwrites the earlier value. Rules between
// options wait until the loop is over, so their order on the command line does not matter. --help
// does not end the parse: "--help --bogus" still fails.
bool HeadlessOptions::parse(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "--bot") {
            bot = true;
            continue;
        }
        if (arg == "--gl") {
            gl = true;
            continue;
        }
        // Options without a value have been dealt with by now, so the last argument can only be
        // one that lacks its value or an unknown one. The list of names tells the two apart. A new
        // option with a value must be added here as well as to the chain below, or it would be
        // called unknown when it comes last.
        if (i + 1 >= argc) {
            error = arg == "--size" || arg == "--data-dir" || arg == "--resources" || arg == "--script" ||
                            arg == "--frames" || arg == "--dump" || arg == "--mode" || arg == "--races" ||
                            arg == "--max-frames" || arg == "--replay" || arg == "--record" ||
                            arg == "--leaderboard" || arg == "--submit-replay"
                        ? arg + " needs a value"
                        : "unknown option '" + arg + "'";
            return false;
        }
        // The next argument is taken whatever it looks like: "--script --gl" sets the script to
        // "--gl" and leaves gl false. An unknown option also consumes its neighbour before it is
        // reported at the end of the chain.
        const std::string value = argv[++i];
        if (arg == "--size") {
            if (!parseSize(value, width, height)) {
                error = "--size wants WxH with two positive integers, got '" + value + "'";
                return false;
            }
        } else if (arg == "--data-dir") {
            dataDir = value;
        } else if (arg == "--resources") {
            resources = value;
        } else if (arg == "--script") {
            script = value;
        } else if (arg == "--dump") {
            dumpFile = value;
        } else if (arg == "--frames") {
            // Zero is a valid count here and differs from the initial -1, which means that
            // --frames was not given. The check against --script below depends on that difference.
            if (!parseCount(value, 100000000L, frames)) {
                error = "--frames wants a non-negative integer, got '" + value + "'";
                return false;
            }
        } else if (arg == "--mode") {
            // The converted mode is thrown away; the call only checks the name, and the text
            // itself is stored.
            kGameMode named;
            if (!gameModeFromName(value, named)) {
                error = "--mode wants juice, timetrial or practice, got '" + value + "'";
                return false;
            }
            mode = value;
        } else if (arg == "--races" || arg == "--max-frames") {
            long& target = arg == "--races" ? races : maxFrames;
            // parseCount has to run first, so that the comparison with 0 sees the new value and
            // not the default. Zero is refused for these two options, unlike for --frames.
            if (!parseCount(value, 100000000L, target) || target == 0) {
                error = arg + " wants a positive integer, got '" + value + "'";
                return false;
            }
        } else if (arg == "--replay") {
            replay = value;
        } else if (arg == "--record") {
            record = value;
        } else if (arg == "--leaderboard") {
            if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) {
                error = "--leaderboard wants an http:// or https:// URL, got '" + value + "'";
                return false;
            }
            leaderboard = value;
        } else if (arg == "--submit-replay") {
            submitReplay = value;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    // Each way of driving the run adds one, and at most one may be chosen: --bot with --replay
    // FILE makes 2 and is refused. None at all is accepted, which leaves room for a plain --frames
    // run. An option given an empty value counts as not given.
    if ((bot ? 1 : 0) + (replay.empty() ? 0 : 1) + (script.empty() ? 0 : 1) + (submitReplay.empty() ? 0 : 1) >
        1) {
        error = "--bot, --replay, --submit-replay and --script do not go together";
        return false;
    }
    if (!submitReplay.empty() && leaderboard.empty()) {
        error = "--submit-replay needs --leaderboard URL";
        return false;
    }
    // Testing for 0 or more also catches an explicit "--frames 0". Only the combination with a
    // script is refused; --frames next to --bot or --replay passes.
    if (!script.empty() && frames >= 0) {
        error = "--frames and --script do not go together";
        return false;
    }
    return true;
}
