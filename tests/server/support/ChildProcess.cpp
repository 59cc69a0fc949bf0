/*
 * Forks and executes a program while a background thread collects its standard output. drain
 * appends what it reads to all_ under mutex_ and wakes waitForLine, which moves consumed_ past
 * each line it has looked at; output copies the same buffer. pid_ is positive from a successful
 * start until stop or waitExit reaps the child, so no signal goes to a process id that has already
 * been given back. An object serves one start: assigning a second thread to a joinable reader_
 * would terminate the program.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// The kill comes before the join because drain runs until the pipe's write end is closed.
ChildProcess::~ChildProcess() {
    if (pid_ > 0)
        stop(SIGKILL);
    if (reader_.joinable())
        reader_.join();
}

bool ChildProcess::start(const std::vector<std::string>& argv, std::string& error,
                         const std::string& errPath) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Built before fork: in a process with threads, the child may make only async-signal-safe
    // calls until exec, and allocating is not one.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        error = std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, STDIN_FILENO);
        if (!errPath.empty()) {
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                dup2(err, STDERR_FILENO);
        }
        execv(args[0], args.data());
        // start still returns true when exec fails; the caller sees only an output that ends and
        // exit code 127.
        _exit(127);
    }
    // If this copy of the write end stayed open, the reader would never see end of file.
    close(pipeFds[1]);
    pid_ = pid;
    reader_ = std::thread([this, fd = pipeFds[0]] { drain(fd); });
    return true;
}

void ChildProcess::drain(int fd) {
    char buf[4096];
    while (true) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::lock_guard<std::mutex> lock(mutex_);
        all_.append(buf, static_cast<size_t>(n));
        // A chatty child (a service's access log under a benchmark) must not fill this
        // process: past the cap, the oldest half goes, consumed lines first.
        if (all_.size() > kKeepBytes) {
            // With 6 of 8 MiB consumed, 6 go; with 1 consumed, about 4 go, unread lines included.
            // Either way consumed_ ends at 0.
            size_t drop = std::max(consumed_, all_.size() / 2);
            all_.erase(0, drop);
            consumed_ -= std::min(consumed_, drop);
        }
        grew_.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    grew_.notify_all();
}

bool ChildProcess::waitForLine(const std::string& marker, int timeoutMs, std::string& line) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        size_t newline;
        while ((newline = all_.find('\n', consumed_)) != std::string::npos) {
            line = all_.substr(consumed_, newline - consumed_);
            consumed_ = newline + 1;
            if (line.find(marker) != std::string::npos)
                return true;
        }
        // Checked after the scan, so lines buffered before the end are still found; a last line
        // without a newline is not.
        if (ended_)
            return false;
        if (grew_.wait_until(lock, deadline) == std::cv_status::timeout)
            return false;
    }
}

std::string ChildProcess::output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_;
}

// The wait has no time limit, so a signal the child ignores blocks the caller until the child ends
// some other way.
int ChildProcess::stop(int signal) {
    if (pid_ <= 0)
        return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

void ChildProcess::signal(int signal) {
    if (pid_ > 0)
        kill(pid_, signal);
}

// A child killed by a signal gives -1, as a timeout does; running() tells them apart, being false
// once the child is reaped.
int ChildProcess::waitExit(int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}
