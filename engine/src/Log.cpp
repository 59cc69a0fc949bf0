// The single log entry point: formats a line and hands it to the current sink.
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace engine {

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& currentSink() {
    static LogSink sink = logToStderr;
    return sink;
}

LogSink installedSink() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    return currentSink();
}

void emit(const char* tag, const char* format, va_list args) {
    // Copied so that the sink runs outside the lock and may log or swap sinks itself.
    const LogSink sink = installedSink();
    if (!sink)
        return;
    char buffer[4097];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0)
        buffer[0] = '\0';
    LogLine line{tag ? tag : "", buffer};
    while (!line.text.empty() && (line.text.back() == '\n' || line.text.back() == '\r'))
        line.text.pop_back();
    sink(line);
}

} // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(nullptr, format, args);
    va_end(args);
}

void logTagged(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(tag, format, args);
    va_end(args);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

bool logEnabled() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    return static_cast<bool>(currentSink());
}

void logToStderr(const LogLine& line) {
    if (line.tag.empty())
        std::fprintf(stderr, "%s\n", line.text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", line.tag.c_str(), line.text.c_str());
}

} // namespace engine
