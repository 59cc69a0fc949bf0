// Children the leaderboard tests talk to over loopback: the leaderboard service on a port
// of its own choosing, and a throw-away redis-server in a temp dir, set up as the service
// requires (append-only file, fsync'd before every answer) unless asked otherwise.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

// A loopback TCP port that was free a moment ago.
int freeLoopbackPort();
// Path of redis-server, or empty when it is not installed.
std::string findRedisServer();
// Whether the redis-server of process `pid` serves commands on `port`: it answers PING with
// PONG (not -LOADING, as it does while it reads back its append-only file, nor a refused
// connection while it starts), and INFO names `pid` as its process, so a server that lost
// the port to another test's is not mistaken for ours.
bool redisServesCommands(int port, pid_t pid);

class ServiceProcess {
  public:
    // storeAddress as on the command line ("sqlite:PATH", "redis://127.0.0.1:PORT");
    // extra options after it. errPath: where its standard error goes ("" for the test's).
    // Started this way the service keeps plain boards that take bare scores
    // (--unverified-scores): the HTTP API and the client's board handling are tested on them.
    bool start(const std::string& storeAddress, std::string& error,
               const std::vector<std::string>& extra = {}, const std::string& errPath = "");
    // The service as it runs in public: every score comes with its race and is verified
    // by morvasso-verifier workers before it enters the board of its physics build.
    bool startVerified(const std::string& storeAddress, std::string& error,
                       const std::vector<std::string>& extra = {}, const std::string& errPath = "");
    void kill(int signal);
    ChildProcess* child() { return child_.get(); }
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    bool launch(const std::string& storeAddress, std::string& error, const std::vector<std::string>& extra,
                const std::string& errPath);
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};

struct RedisSettings {
    std::string appendonly = "yes";
    std::string appendfsync = "always";
};

class RedisProcess {
  public:
    bool start(const std::string& dir, std::string& error, const RedisSettings& settings = {});
    void kill();
    int port() const { return port_; }
    std::string storeAddress() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  private:
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};
