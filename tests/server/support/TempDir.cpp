/*
 * Creates a uniquely named directory on construction and deletes its whole tree on destruction.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, hence the writable, null-terminated copy.
    std::string pattern = (std::filesystem::temp_directory_path() / "morvasso-lb-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // Taking an error code keeps remove_all from throwing its filesystem errors out of a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
