// A program run as a child for a test: its standard output comes back through a pipe, and
// it is killed (SIGKILL) and reaped when the object goes, so no test leaves one behind.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is the program's path. Standard error is left to the test's own.
    bool start(const std::vector<std::string>& argv, std::string& error);
    // Reads output until a line containing `marker`; false after timeoutMs or at end.
    bool waitForLine(const std::string& marker, int timeoutMs, std::string& line);
    // Sends the signal and reaps the child; the exit status as waitpid gives it.
    int stop(int signal);
    // Waits for the child to end on its own (up to timeoutMs); its exit code, or -1.
    int waitExit(int timeoutMs);
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};
