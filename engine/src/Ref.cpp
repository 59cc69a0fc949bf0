// Reference counting and the process-wide count of live objects that the ownership
// tests compare before and after a scene is replaced.
#include "engine/Ref.h"

#include <atomic>

#include "engine/Log.h"

namespace engine {

namespace {
std::atomic<long> gLiveRefs{0};
}

Ref::Ref() {
    ++gLiveRefs;
}

Ref::~Ref() {
    --gLiveRefs;
}

void Ref::release() {
    if (refCount_ == 0) {
        // Releasing a dead object would free it twice; say so instead of corrupting memory.
        logWarning("Ref :: release called on an object with no references left");
        return;
    }
    if (--refCount_ == 0)
        delete this;
}

long Ref::liveCount() {
    return gLiveRefs.load();
}

} // namespace engine
