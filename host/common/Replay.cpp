// Names of the replay's touch kinds.
#include "Replay.h"

const char* Replay::touchName(Touch kind) {
    switch (kind) {
    case Touch::Began:
        return "touch";
    case Touch::Moved:
        return "move";
    case Touch::Ended:
        return "release";
    case Touch::Pause:
        return "pause";
    case Touch::Resume:
        return "resume";
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return "touch";
}

bool Replay::touchFromName(const std::string& name, Touch& out) {
    // Searching through touchName keeps both directions in step, but a new kind must also be added
    // to this list or its name will not be read back.
    for (Touch t : {Touch::Began, Touch::Moved, Touch::Ended, Touch::Pause, Touch::Resume}) {
        if (name == touchName(t)) {
            out = t;
            return true;
        }
    }
    return false;
}
