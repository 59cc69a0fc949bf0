// morvasso-reference-races: the reference races run by the browser build's own simulation,
// under node at build time. It prints the text the physics build's name is hashed from
// (the game version and the races' end states); the build hashes it into the page's
// physics_build, as the native verifier does for the native game.
//   node morvasso-reference-races.js RESOURCE_DIR
#include <engine/Engine.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "ReferenceRaces.h"
#include "ReplayCodec.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: morvasso-reference-races RESOURCE_DIR\n";
        return 2;
    }
    const std::string resources = argv[1];
    std::error_code ec;
    if (!std::filesystem::is_directory(resources, ec)) {
        std::cerr << "morvasso-reference-races: no resource folder " << resources << "\n";
        return 2;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "morvasso-reference-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::cerr << "morvasso-reference-races: cannot create a temporary data folder\n";
        return 2;
    }
    engine::setLogSink(nullptr); // the race logs every frame
    const std::string states = ReferenceRaces::run(dir, resources);
    std::filesystem::remove_all(dir, ec);
    std::cout << ReferenceRaces::buildText(states, ReplayCodec::gameVersion()) << std::flush;
    return std::cout ? 0 : 1;
}
