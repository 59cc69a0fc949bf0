/*
 * Starts the leaderboard service and redis-server as child processes and decides when each is
 * ready for a test. The service binds port 0 and prints the port it got, which launch reads from
 * its output. For redis a port is picked beforehand with freeLoopbackPort, and start polls
 * redisServesCommands until that very process answers, trying another port if it exits. Each
 * wrapper owns its ChildProcess, so dropping or replacing the wrapper's child also kills and reaps
 * the process.
 */
#include "LoopbackServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef MORVASSO_LEADERBOARD_BIN
#error "MORVASSO_LEADERBOARD_BIN must name the service binary"
#endif

namespace {} // namespace

bool redisServesCommands(int port, pid_t pid) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Applies to each blocking call, so a server that accepts but stays silent costs about two
    // seconds rather than hanging the caller's polling loop.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    const std::string ask = "INFO server\r\nPING\r\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
        // The INFO bulk reply ("$N\r\n" N bytes "\r\n"), then PING's one-line reply.
        char buf[4096];
        while (true) {
            size_t head = reply.find("\r\n");
            if (head != std::string::npos && !reply.empty() && reply[0] == '$') {
                // For "$5\r\nhello\r\n+PONG\r\n" head is 2 and infoEnd is 2 + 2 + 5 + 2 = 11, the
                // index of the '+'. Reading goes on until a line end follows that index, since
                // either reply may arrive in pieces.
                size_t infoEnd = head + 2 + std::strtoul(reply.c_str() + 1, nullptr, 10) + 2;
                if (reply.size() > infoEnd && reply.find("\r\n", infoEnd) != std::string::npos)
                    break;
            } else if (head != std::string::npos) {
                break; // an error instead of INFO
            }
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            reply.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    // The loop also ends on a timeout or a closed connection, so the reply may be empty, an error
    // or cut short here.
    if (reply.empty() || reply[0] != '$')
        return false;
    size_t head = reply.find("\r\n");
    size_t infoEnd = head + 2 + std::strtoul(reply.c_str() + 1, nullptr, 10) + 2;
    if (reply.size() <= infoEnd)
        return false;
    std::string info = reply.substr(head + 2, infoEnd - head - 2);
    std::string ping = reply.substr(infoEnd);
    // The line ends around the number make it match whole: pid 12 must not match "process_id:123".
    return info.find("\r\nprocess_id:" + std::to_string(pid) + "\r\n") != std::string::npos &&
           ping.compare(0, 7, "+PONG\r\n") == 0;
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it was. Nothing
// reserves the port after the close, so a caller must cope with losing it. Returns 0 when no port
// could be bound.
int freeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

std::string findRedisServer() {
    for (const char* candidate : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"})
        if (access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

bool ServiceProcess::start(const std::string& storeAddress, std::string& error,
                           const std::vector<std::string>& extra, const std::string& errPath) {
    std::vector<std::string> plain = {"--unverified-scores"};
    plain.insert(plain.end(), extra.begin(), extra.end());
    return launch(storeAddress, error, plain, errPath);
}

bool ServiceProcess::startVerified(const std::string& storeAddress, std::string& error,
                                   const std::vector<std::string>& extra, const std::string& errPath) {
    return launch(storeAddress, error, extra, errPath);
}

bool ServiceProcess::launch(const std::string& storeAddress, std::string& error,
                            const std::vector<std::string>& extra, const std::string& errPath) {
    // Replacing the pointer destroys an earlier child first, so a restart never has two services
    // of this object running at once.
    child_ = std::make_unique<ChildProcess>();
    std::vector<std::string> argv = {MORVASSO_LEADERBOARD_BIN, "--listen", "127.0.0.1:0", "--store",
                                     storeAddress};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!child_->start(argv, error, errPath))
        return false;
    std::string line;
    // Also returns false early when the output ends, so a service that exits at startup does not
    // cost the full ten seconds.
    if (!child_->waitForLine("listening on", 10000, line)) {
        error = "the service did not report its port";
        return false;
    }
    port_ = std::atoi(line.substr(line.rfind(':') + 1).c_str());
    return port_ > 0;
}

// Returns after the process has been reaped, so a test can start the service again on the same
// store at once. From here child() is null, while port() keeps the old number.
void ServiceProcess::kill(int signal) {
    if (child_)
        child_->stop(signal);
    child_.reset();
}

// Each attempt takes a new port, so port() and storeAddress() must be read again after every
// start. Only an exit of the server leads to another attempt; a failed fork or a minute without
// readiness ends the start.
bool RedisProcess::start(const std::string& dir, std::string& error, const RedisSettings& settings) {
    std::string server = findRedisServer();
    if (server.empty()) {
        error = "redis-server is not installed";
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        child_ = std::make_unique<ChildProcess>();
        // Staying in the foreground keeps the server the direct child: its pid is the one INFO
        // reports and the one waitExit can reap.
        if (!child_->start({server, "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                            "--appendonly", settings.appendonly, "--appendfsync", settings.appendfsync,
                            "--dir", dir, "--daemonize", "no", "--loglevel", "warning"},
                           error))
            return false;
        // A loaded machine can take seconds to start it and to read back a large append-only
        // file; it either gets ready, or exits (it lost the port to another process).
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (redisServesCommands(port_, child_->pid()))
                return true;
            // Used as a quick check that reaps the server if it has exited; running() would
            // otherwise stay true for a dead child.
            child_->waitExit(1);
            if (!child_->running())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (child_->running()) {
            child_->stop(SIGKILL);
            error = "redis-server did not get ready on port " + std::to_string(port_) + " within a minute";
            return false;
        }
        // It exited, most likely because another process took the port first: try another.
    }
    error = "redis-server did not start";
    return false;
}

// SIGKILL gives the server no chance to shut down in order, and the data directory is left in
// place, so a later start on the same directory finds what had been written.
void RedisProcess::kill() {
    if (child_)
        child_->stop(SIGKILL);
    child_.reset();
}
