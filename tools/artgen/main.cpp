// artgen <resources folder> <output folder>: builds every sheet, image, font and sound the
// game loads.
#include <cstdio>
#include <thread>

#include "ArtBuilder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: artgen <resources folder> <output folder>\n");
        return 2;
    }
    artgen::ArtBuilder builder(argv[1], argv[2], std::thread::hardware_concurrency());
    std::string error;
    if (!builder.build(error)) {
        std::fprintf(stderr, "artgen: %s\n", error.c_str());
        return 1;
    }
    std::printf("artgen: %zu files in %s\n", builder.written().size(), argv[2]);
    return 0;
}
