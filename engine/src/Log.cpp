// The single log entry point: formats a line and hands it to the current sink.
#include "engine/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace engine {

namespace {

using SharedSink = std::shared_ptr<const LogSink>;

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

SharedSink& currentSink() {
    static SharedSink sink = std::make_shared<const LogSink>(logToStderr);
    return sink;
}

SharedSink installedSink() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    return currentSink();
}

// Each thread formats into one line kept between calls, so its strings keep their
// capacity; a sink that logs from inside itself gets a fresh line instead.
thread_local LogLine tReusedLine;
thread_local int tDepth = 0;

void emit(LogLevel level, const char* tag, const char* format, va_list args) {
    // Held by a shared pointer so that the sink runs outside the lock (it may log or swap
    // sinks itself) without copying the function.
    const SharedSink sink = installedSink();
    if (!sink || !*sink)
        return;
    char buffer[4097];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0)
        n = 0;
    size_t length = std::min(size_t(n), sizeof buffer - 1);
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
        --length;
    LogLine nested;
    LogLine& line = tDepth == 0 ? tReusedLine : nested;
    line.tag.assign(tag ? tag : "");
    line.text.assign(buffer, length);
    line.level = level;
    ++tDepth;
    (*sink)(line);
    --tDepth;
}

} // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(LogLevel::Debug, nullptr, format, args);
    va_end(args);
}

void logTagged(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(LogLevel::Debug, tag, format, args);
    va_end(args);
}

void logWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(LogLevel::Warning, nullptr, format, args);
    va_end(args);
}

void logError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(LogLevel::Error, nullptr, format, args);
    va_end(args);
}

LogSink setLogSink(LogSink sink) {
    SharedSink replacement = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
    SharedSink previous;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        previous = std::move(currentSink());
        currentSink() = std::move(replacement);
    }
    return previous ? *previous : LogSink();
}

bool logEnabled() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    return currentSink() && *currentSink();
}

void logToStderr(const LogLine& line) {
    if (line.tag.empty())
        std::fprintf(stderr, "%s\n", line.text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", line.tag.c_str(), line.text.c_str());
}

} // namespace engine
