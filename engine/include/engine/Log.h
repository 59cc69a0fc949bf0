// One logging entry point for the engine and the game. Lines go to a replaceable sink so
// tests can capture them; logging never changes behaviour.
#pragma once
#include <functional>
#include <string>

namespace engine {

// Ordinary lines are the game's running commentary; warnings and errors are problems a
// player or packager should see (a missing file, a device that would not open).
enum class LogLevel { Debug, Warning, Error };

struct LogLine {
    std::string tag;  // empty for ordinary game lines; "libScoreLoopHelper" for the bridge
    std::string text; // the formatted line, without a trailing newline
    LogLevel level = LogLevel::Debug;
};

using LogSink = std::function<void(const LogLine&)>;

// printf-style. Lines longer than 4096 bytes are cut. Once a line of a given length has
// been logged, logging another no longer allocates (the race logs every frame).
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logTagged(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink and returns the previous one. A null sink discards everything, and
// then log() does not even format its line.
LogSink setLogSink(LogSink sink);
// True while a sink is installed.
bool logEnabled();
// The default sink writes "tag: text" or "text" to standard error.
void logToStderr(const LogLine& line);

} // namespace engine
