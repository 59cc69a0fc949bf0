// Children the leaderboard tests talk to over loopback: the leaderboard service on a port
// of its own choosing, and a throw-away redis-server (no persistence) in a temp dir.
#pragma once
#include <memory>
#include <string>

#include "ChildProcess.h"

// A loopback TCP port that was free a moment ago.
int freeLoopbackPort();
// Path of redis-server, or empty when it is not installed.
std::string findRedisServer();

class ServiceProcess {
  public:
    // storeAddress as on the command line ("sqlite:PATH", "redis://127.0.0.1:PORT").
    bool start(const std::string& storeAddress, std::string& error);
    void kill(int signal);
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};

class RedisProcess {
  public:
    bool start(const std::string& dir, std::string& error);
    void kill();
    int port() const { return port_; }
    std::string storeAddress() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  private:
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};
