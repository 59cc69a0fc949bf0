// Command-line parsing for the desktop host. Numbers are checked in full so that "--size
// 800x48O" is an error, not 800x48.
#include "DesktopOptions.h"

#include "OptionValues.h"

using OptionValues::parseCount;
using OptionValues::parseSize;

// The text is one literal that the compiler joins from its lines, so the pointer stays valid for
// the whole run and the caller must not free it. It is kept by hand beside parse(): a new option
// needs its entry here, and a new option with a value also needs its name in the known list and a
// branch of its own.
const char* DesktopOptions::usage() {
    return "usage: morvasso [options]\n"
           "  --size WxH              window size in points (default: as the window was left\n"
           "                          last time, else 800x480), kept within the screen; it\n"
           "                          chooses the game's resolution profile. The window can be\n"
           "                          resized and maximised: the picture is scaled to fit.\n"
           "                          Its size and full-screen state are remembered in\n"
           "                          $XDG_CONFIG_HOME/morvasso/window.conf\n"
           "  --fullscreen            fill the screen (the desktop's size chooses the profile);\n"
           "                          F11 switches full screen on and off while playing\n"
           "  --data-dir DIR          folder of the saved game and the local leaderboard\n"
           "                          (default $XDG_DATA_HOME/morvasso or ~/.local/share/morvasso)\n"
           "  --resources DIR         the game's data (default: share/morvasso next to the\n"
           "                          installed program, else the build's resources folder)\n"
           "  --leaderboard URL       use the leaderboard service at URL (default: the local\n"
           "                          board in the data folder)\n"
           "  --screenshot-after N FILE  after N frames write the window to FILE (PNG) and go\n"
           "                          on; may be given several times\n"
           "  --quit-after N          end after N frames\n"
           "  --script FILE           play input from FILE: wait N, key NAME, keydown NAME,\n"
           "                          keyup NAME, click X Y, clickitem FRAME, minimize, restore,\n"
           "                          focuslost, resize W H, pad attach|detach, pad press|down|up\n"
           "                          BUTTON, pad axis AXIS VALUE, screenshot FILE, quit (points\n"
           "                          from the bottom-left; pad names as SDL's: a, dpdown, lefty)\n"
           "  --demo                  the autopilot drives juice races in the window\n"
           "  --replay FILE           plays a recorded race (every race is recorded to\n"
           "                          replay_last.txt in the data folder)\n"
           "  --verbose               also print the log to the terminal (it is always\n"
           "                          written to $XDG_STATE_HOME/morvasso/morvasso.log)\n"
           "  --version               print the version and the data folder in use\n"
           "  --help                  this text\n"
           "keys: Up/W and Down/S drive; arrows and Tab move between buttons, Enter or Space\n"
           "  presses, Escape goes back (and pauses a race), P pauses, F11 full screen.\n"
           "controller: right trigger, stick or d-pad up drive, left trigger or down reverse;\n"
           "  stick and d-pad move between buttons, A presses, B goes back, Start pauses.\n"
           "  the mouse is one finger, touch screens work as they are.\n";
}

// Reads the arguments from left to right, skipping the program's name, and writes straight into
// the members. The first error ends it, and what was read before that stays set, so a caller
// should not use the options after false. When an option with a single value is repeated the last
// one wins, while screenshots add up. --help does not end the parsing: "--help --bogus" still
// fails.
bool DesktopOptions::parse(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "--fullscreen") {
            fullscreen = true;
            continue;
        }
        if (arg == "--demo") {
            demo = true;
            continue;
        }
        if (arg == "--version") {
            version = true;
            continue;
        }
        if (arg == "--verbose") {
            verbose = true;
            continue;
        }
        // How many arguments must follow the name. An unknown name also gets 1 here, which does no
        // harm because it is refused before the number is used.
        const int values = arg == "--screenshot-after" ? 2 : 1;
        const bool known = arg == "--size" || arg == "--data-dir" || arg == "--resources" ||
                           arg == "--leaderboard" || arg == "--screenshot-after" || arg == "--quit-after" ||
                           arg == "--script" || arg == "--replay";
        // Tested before the count of values, so that a mistyped option at the end of the line is
        // reported as unknown and not as lacking a value.
        if (!known) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        // This check covers every argv[++i] below. With "morvasso --screenshot-after 60" argc is 3
        // and i is 1, so 1 + 2 >= 3 is an error; with a file name added argc is 4 and it passes.
        if (i + values >= argc) {
            error = arg + (values == 2 ? " needs N and FILE" : " needs a value");
            return false;
        }
        // Moves i onto the value, so the loop's own ++i lands on the next option. The value is
        // taken whatever it looks like: "--script --demo" sets script to "--demo" and leaves demo
        // off.
        const std::string value = argv[++i];
        if (arg == "--size") {
            // Not the same as comparing with the defaults: "--size 800x480" gives the default
            // numbers, yet it makes GameWindow::opening pass over the remembered size, full-screen
            // and maximised state.
            sizeAsked = true;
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
        } else if (arg == "--leaderboard") {
            if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) {
                error = "--leaderboard wants an http:// or https:// URL, got '" + value + "'";
                return false;
            }
            leaderboard = value;
        } else if (arg == "--screenshot-after") {
            long frames = 0;
            if (!parseCount(value, 100000000L, frames)) {
                error = "--screenshot-after wants a frame count, got '" + value + "'";
                return false;
            }
            // The second value, already covered by the check on i + values: with the option at 1,
            // the count is at 2 and the file at 3.
            const std::string file = argv[++i];
            if (file.empty()) {
                error = "--screenshot-after needs a file name";
                return false;
            }
            // Kept in the order given on the command line, not sorted by frame count.
            screenshots.emplace_back(frames, file);
        } else if (arg == "--replay") {
            replay = value;
        } else if (arg == "--quit-after") {
            if (!parseCount(value, 100000000L, quitAfter)) {
                error = "--quit-after wants a frame count, got '" + value + "'";
                return false;
            }
        }
    }
    return true;
}
