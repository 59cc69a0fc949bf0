// Host services reached through an installed callback, so the engine needs no browser.
#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

namespace {
Platform::UrlOpener& opener() {
    static Platform::UrlOpener instance;
    return instance;
}
bool gKeyControls = false;
} // namespace

void Platform::setUrlOpener(UrlOpener o) {
    opener() = std::move(o);
}

bool Platform::openURL(const std::string& url) {
    UrlOpener open = opener();
    if (!open) {
        logWarning("Platform :: openURL: no host opener installed, cannot open %s", url.c_str());
        return false;
    }
    return open(url);
}

void Platform::setKeyControls(bool available) {
    gKeyControls = available;
}

bool Platform::hasKeyControls() {
    return gKeyControls;
}

} // namespace engine
