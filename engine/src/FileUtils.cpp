// Resolves resource names against the folder the art builder fills.
#include "engine/FileUtils.h"

#include <sys/stat.h>

namespace engine {

FileUtils& FileUtils::shared() {
    static FileUtils instance;
    return instance;
}

std::string FileUtils::fullPathForFilename(const std::string& file) const {
    if (file.empty() || file.front() == '/' || root_.empty())
        return file;
    if (root_.back() == '/')
        return root_ + file;
    return root_ + "/" + file;
}

bool FileUtils::isFileExist(const std::string& path) const {
    struct stat st;
    return ::stat(fullPathForFilename(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace engine
