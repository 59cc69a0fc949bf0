// morvasso: the game in a desktop window.
#include <cstdio>

#include "DesktopHost.h"
#include "DesktopOptions.h"

int main(int argc, char** argv) {
    DesktopOptions options;
    std::string error;
    if (!options.parse(argc, argv, error)) {
        std::fprintf(stderr, "morvasso: %s\n%s", error.c_str(), DesktopOptions::usage());
        return 2;
    }
    if (options.help) {
        std::fputs(DesktopOptions::usage(), stdout);
        return 0;
    }
    DesktopHost host(options);
    return host.run();
}
