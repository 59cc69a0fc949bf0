/*
 * Collects log lines in one shared string and lets a background thread write them to a descriptor
 * in batches. Callers hold the mutex just long enough to append, and the thread takes the whole
 * string by swapping it out, so a blocked write delays no caller.
 */
#include "AccessLog.h"

#include <unistd.h>

#include <cerrno>

namespace lb {

namespace {
// 4194304 bytes of waiting text; the batch already being written does not count.
constexpr size_t kMaxPending = 4 << 20;

// A write may take only part of the text, so this goes on from where it stopped.
void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nobody reads the log any more; the service goes on
        done += static_cast<size_t>(n);
    }
}
} // namespace

// The thread starts here, which needs the other members built first; `thread_` is therefore
// declared last.
AccessLog::AccessLog(int fd) : fd_(fd), thread_([this] { loop(); }) {}

AccessLog::~AccessLog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void AccessLog::request(const std::string& method, const std::string& route, int status, long long micros) {
    std::string text;
    text.reserve(64 + route.size());
    text += "access method=";
    text += method.empty() ? "-" : method;
    text += " route=";
    text += route.empty() ? "-" : route;
    text += " status=";
    text += std::to_string(status);
    text += " us=";
    text += std::to_string(micros);
    text += '\n';
    append(text);
}

void AccessLog::line(const std::string& text) {
    append(text + "\n");
}

void AccessLog::append(const std::string& text) {
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.size() + text.size() > kMaxPending) {
            ++dropped_;
            return;
        }
        wasEmpty = pending_.empty();
        pending_ += text;
    }
    // If text was already waiting, the thread has been woken for it or is yet to look.
    if (wasEmpty)
        wake_.notify_one();
}

void AccessLog::loop() {
    std::string batch;
    while (true) {
        unsigned long long dropped = 0;
        bool stop;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            batch.swap(pending_);
            dropped = dropped_;
            dropped_ = 0;
            stop = stopping_;
        }
        if (!batch.empty())
            writeAll(fd_, batch);
        if (dropped)
            writeAll(fd_, "access-log dropped=" + std::to_string(dropped) + "\n");
        batch.clear();
        if (stop) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Lines added during the last write get one more round before the thread ends.
            if (pending_.empty())
                return;
        }
    }
}

} // namespace lb
