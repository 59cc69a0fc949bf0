// Temporary data directories for the replay tests.
#include "TempDataDir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

TempDataDir::TempDataDir() {
    // mkdtemp overwrites the six X's in this string with the name it chose, so path_ is set only
    // after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "morvasso-replay-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDataDir::~TempDataDir() {
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}
