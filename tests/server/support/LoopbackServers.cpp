#include "LoopbackServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#ifndef MORVASSO_LEADERBOARD_BIN
#error "MORVASSO_LEADERBOARD_BIN must name the service binary"
#endif

namespace {

bool canConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

} // namespace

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
    child_ = std::make_unique<ChildProcess>();
    std::vector<std::string> argv = {MORVASSO_LEADERBOARD_BIN, "--listen", "127.0.0.1:0", "--store",
                                     storeAddress};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!child_->start(argv, error, errPath))
        return false;
    std::string line;
    if (!child_->waitForLine("listening on", 10000, line)) {
        error = "the service did not report its port";
        return false;
    }
    port_ = std::atoi(line.substr(line.rfind(':') + 1).c_str());
    return port_ > 0;
}

void ServiceProcess::kill(int signal) {
    if (child_)
        child_->stop(signal);
    child_.reset();
}

bool RedisProcess::start(const std::string& dir, std::string& error, const RedisSettings& settings) {
    std::string server = findRedisServer();
    if (server.empty()) {
        error = "redis-server is not installed";
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        child_ = std::make_unique<ChildProcess>();
        if (!child_->start({server, "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                            "--appendonly", settings.appendonly, "--appendfsync", settings.appendfsync,
                            "--dir", dir, "--daemonize", "no", "--loglevel", "warning"},
                           error))
            return false;
        for (int i = 0; i < 200; ++i) {
            if (canConnect(port_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        child_->stop(SIGKILL); // lost the port to someone else; try another
    }
    error = "redis-server did not start";
    return false;
}

void RedisProcess::kill() {
    if (child_)
        child_->stop(SIGKILL);
    child_.reset();
}
