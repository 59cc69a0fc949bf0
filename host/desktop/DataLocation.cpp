#include "DataLocation.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Set by the build: the data folder as seen from the installed executable's folder, and
// the build tree's resource folder as seen from the built executable's folder.
#ifndef MORVASSO_DATA_FROM_BINDIR
#define MORVASSO_DATA_FROM_BINDIR "../share/morvasso"
#endif
#ifndef MORVASSO_BUILD_DATA_FROM_EXE
#define MORVASSO_BUILD_DATA_FROM_EXE "../../resources"
#endif

// Files the game cannot start without: the one text font and the button click.
const char* const kNeeded[] = {"fonts/arial.ttf", "click.mp3"};

} // namespace

std::string DataLocation::executableFolder() {
    char path[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0)
        return std::string();
    path[n] = '\0';
    return fs::path(path).parent_path().string();
}

std::vector<std::string> DataLocation::candidates(const std::string& exeFolder) {
    if (exeFolder.empty())
        return {};
    std::vector<std::string> out;
    for (const char* relative : {MORVASSO_DATA_FROM_BINDIR, MORVASSO_BUILD_DATA_FROM_EXE})
        out.push_back((fs::path(exeFolder) / relative).lexically_normal().string());
    for (std::string& dir : out)
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
    return out;
}

bool DataLocation::holdsGameData(const std::string& dir) {
    if (dir.empty())
        return false;
    std::error_code ec;
    for (const char* file : kNeeded)
        if (!fs::is_regular_file(fs::path(dir) / file, ec))
            return false;
    return true;
}

std::string DataLocation::find(const std::vector<std::string>& candidates) {
    for (const std::string& dir : candidates)
        if (holdsGameData(dir))
            return dir;
    return std::string();
}

std::string DataLocation::describe(const std::vector<std::string>& candidates) {
    if (candidates.empty())
        return "cannot tell where the executable is";
    std::string text = "looked in ";
    for (size_t i = 0; i < candidates.size(); ++i)
        text += (i ? ", " : "") + candidates[i];
    return text;
}
