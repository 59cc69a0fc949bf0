// Reading the physics build's name from the resource folder.
#include "PhysicsBuild.h"

#include <engine/Engine.h>

#include <fstream>
#include <mutex>

namespace {

// One lock guards both the override and the values read from the file, since races may ask from
// several threads.
struct Cache {
    std::mutex lock;
    std::string root;
    std::string build;
    bool loaded = false;
    std::string override;
};

Cache& cache() {
    static Cache c;
    return c;
}

} // namespace

bool PhysicsBuild::isValidName(const std::string& build) {
    return !build.empty() && build.size() <= 64 &&
           build.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz-") == std::string::npos;
}

void PhysicsBuild::setOverride(const std::string& build) {
    std::lock_guard<std::mutex> hold(cache().lock);
    cache().override = build;
}

std::string PhysicsBuild::current() {
    Cache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    // The override wins before the folder is looked at, and the cached file value stays untouched
    // for when it is cleared.
    if (!c.override.empty())
        return c.override;
    const std::string root = engine::FileUtils::shared().getResourceRoot();
    if (c.loaded && c.root == root)
        return c.build;
    // Marked as loaded before reading, so a missing or damaged file is also remembered: the empty
    // name is returned without reading or logging again until the resource root changes.
    c.loaded = true;
    c.root = root;
    c.build.clear();
    std::ifstream in(root + "/" + kFileName);
    std::string line;
    // Only the first line counts, and it must match exactly: a trailing space or carriage return
    // makes it invalid.
    if (in && std::getline(in, line) && isValidName(line))
        c.build = line;
    else
        engine::log("PhysicsBuild :: %s/%s missing or damaged; races of this game cannot be verified",
                    root.c_str(), kFileName);
    return c.build;
}
