// The base of the game's application object; the host creates one and runs it.
#include "engine/Director.h"

namespace engine {

namespace {
Application* gApplication = nullptr;
}

Application::Application() {
    gApplication = this;
}

Application::~Application() {
    if (gApplication == this)
        gApplication = nullptr;
}

Application* Application::shared() {
    return gApplication;
}

bool Application::run() {
    if (!initInstance())
        return false;
    return applicationDidFinishLaunching();
}

} // namespace engine
