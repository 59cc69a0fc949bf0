/*
 * Receives log lines through the engine's sink, echoes some to stderr and appends them to a
 * size-limited file. open() must come before install(), because it starts with close(), which also
 * takes the sink away. write() keeps a running size and calls rotate() before a line that would
 * pass the limit. If no file is open, lines can still reach the terminal.
 */
#include "LogFile.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

// Each prefix brings its own colon and space, so a level without one leaves no gap in the line.
const char* levelName(engine::LogLevel level) {
    switch (level) {
    case engine::LogLevel::Warning:
        return "warning: ";
    case engine::LogLevel::Error:
        return "error: ";
    default:
        return "";
    }
}

} // namespace

// A relative XDG_STATE_HOME is ignored and HOME is tried next. open() turns the empty result into
// an error.
std::string LogFile::defaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/morvasso";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::string(home) + "/.local/state/morvasso";
    return std::string();
}

LogFile::~LogFile() {
    close();
}

bool LogFile::open(const std::string& folder, long limitBytes, std::string& error) {
    close();
    if (folder.empty()) {
        error = "no folder for the log (neither XDG_STATE_HOME nor HOME is set)";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    limit_ = limitBytes > 0 ? limitBytes : kDefaultLimit;
    path_ = folder + "/morvasso.log";
    oldPath_ = path_ + ".old";
    file_ = std::fopen(path_.c_str(), "a");
    if (!file_) {
        error = "cannot open " + path_ + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Appending continues an earlier file, so its present size counts towards the limit.
    size_ = fstat(fileno(file_), &st) == 0 ? long(st.st_size) : 0;
    // One write(2) per line: a crash loses nothing already logged.
    std::setvbuf(file_, nullptr, _IOLBF, 0);
    if (size_ >= limit_)
        rotate();
    return file_ != nullptr;
}

// Needs file_ open. If the new file cannot be opened, file_ stays null, which callers must check.
void LogFile::rotate() {
    std::fclose(file_);
    std::rename(path_.c_str(), oldPath_.c_str());
    file_ = std::fopen(path_.c_str(), "w");
    size_ = 0;
    if (file_)
        std::setvbuf(file_, nullptr, _IOLBF, 0);
}

void LogFile::write(const engine::LogLine& line) {
    const bool problem = line.level != engine::LogLevel::Debug;
    const char* level = levelName(line.level);
    const char* tag = line.tag.c_str();
    const char* tagSeparator = line.tag.empty() ? "" : ": ";
    if (problem || verbose_)
        std::fprintf(stderr, "morvasso: %s%s%s%s\n", level, tag, tagSeparator, line.text.c_str());
    if (!file_)
        return;
    struct timeval now {};
    gettimeofday(&now, nullptr);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    const size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // The 5 covers the dot, three digits of milliseconds and a space.
    const long length = long(stampLength + 5 + std::strlen(level) + line.tag.size() +
                             std::strlen(tagSeparator) + line.text.size() + 2);
    // An empty file takes even a line longer than the limit, as rotating would not make room for
    // it.
    if (size_ > 0 && size_ + length > limit_) {
        rotate();
        if (!file_)
            return;
    }
    const int written = std::fprintf(file_, "%s.%03d %s%s%s%s\n", stamp, int(now.tv_usec / 1000), level, tag,
                                     tagSeparator, line.text.c_str());
    // fprintf returns a negative number on failure, which must not shrink the count.
    if (written > 0)
        size_ += written;
}

void LogFile::install() {
    if (installed_)
        return;
    // The sink captures this, so the object must stay in place while installed.
    previous_ = engine::setLogSink([this](const engine::LogLine& line) { write(line); });
    installed_ = true;
}

void LogFile::close() {
    // The old sink goes back before the file closes, so no new line is routed to a closed file.
    if (installed_) {
        engine::setLogSink(std::move(previous_));
        previous_ = nullptr;
        installed_ = false;
    }
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}
