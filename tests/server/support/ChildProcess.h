// A program run as a child for a test: its standard output comes back through a pipe that
// a thread of this object keeps draining (so a chatty child never blocks on a full pipe),
// and it is killed (SIGKILL) and reaped when the object goes, so no test leaves one behind.
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is the program's path. Standard error is left to the test's own, unless
    // errPath names a file to write it to.
    bool start(const std::vector<std::string>& argv, std::string& error, const std::string& errPath = "");
    // Reads output until a line containing `marker` that was not consumed by an earlier
    // call; false after timeoutMs or at end.
    bool waitForLine(const std::string& marker, int timeoutMs, std::string& line);
    // What the child wrote to standard output so far (the last few megabytes of it).
    std::string output();
    // Sends the signal and reaps the child; the exit status as waitpid gives it.
    int stop(int signal);
    // Sends the signal and leaves the child running (to be reaped by waitExit).
    void signal(int signal);
    // Waits for the child to end on its own (up to timeoutMs); its exit code, or -1.
    int waitExit(int timeoutMs);
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

  private:
    static constexpr size_t kKeepBytes = 8u << 20;
    void drain(int fd);

    pid_t pid_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable grew_;
    std::string all_;
    size_t consumed_ = 0;
    bool ended_ = false;
};
