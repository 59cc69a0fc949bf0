// One line per answered request on standard output, written by a thread of its own so a
// slow reader of the log never holds up a request:
//   access method=GET route=/v1/scores status=200 us=87
// `route` is the matched route's pattern (never the raw target, which may carry anything
// a client sent), "-" when none matched; `us` is the time from the request's first byte to
// its answer written. Should the output stall, lines past a few megabytes are dropped and
// the count of dropped lines is written once it moves again.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace lb {

class AccessLog {
  public:
    explicit AccessLog(int fd = 1);
    ~AccessLog(); // writes what is pending
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    void request(const std::string& method, const std::string& route, int status, long long micros);
    // Any other line (start-up notes); the newline is added.
    void line(const std::string& text);

  private:
    void append(const std::string& text);
    void loop();

    int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    unsigned long long dropped_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace lb
