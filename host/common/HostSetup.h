// The services every host installs around the game, in one place: the data and resource
// folders, the sound backend, the leaderboard client with its transport (the offline
// board in the data folder, or the leaderboard service over HTTP), the leaderboard
// dialogs and the browser opener. Installed step by step as the host gets them ready;
// the destructor shuts the game down (once it was started) and removes every service it
// installed, so that one process can run the game again. One set-up at a time.
#pragma once
#include <engine/Engine.h>

#include <functional>
#include <memory>
#include <string>

class HostDialogs;
class HttpTransport;
class PlayerIdentity;

class HostSetup {
  public:
    HostSetup() = default;
    ~HostSetup();
    HostSetup(const HostSetup&) = delete;
    HostSetup& operator=(const HostSetup&) = delete;

    // An empty data folder keeps the saved game's default one.
    void useFolders(const std::string& dataDir, const std::string& resourceDir);
    // Also sets both volumes to full: they live in the engine and would otherwise carry
    // over from an earlier game in this process.
    void useAudio(std::shared_ptr<engine::AudioBackend> audio);
    // An empty address is the offline board in the data folder (in the browser: the service
    // that served the page); otherwise the service at that address. The identity of this install on the board
    // (valid while this set-up lives). Over HTTP the transport names the game's physics build, so it reads
    // that build's board.
    PlayerIdentity& useLeaderboard(const std::string& serviceAddress = std::string());
    // The HTTP transport useLeaderboard installed, or null for the offline board.
    std::shared_ptr<HttpTransport> http() const { return http_; }
    void useDialogs(std::shared_ptr<HostDialogs> dialogs);
    void useUrlOpener(std::function<bool(const std::string&)> opener);

    // The host's surface-created call: the game starts (the first time) at that size.
    void startGame(int width, int height);
    // For a host whose game and leaderboard client may be started by others (tests start
    // them themselves): the destructor shuts both down even if this set-up did not start them.
    void shutDownGameOnExit() {
        gameStarted_ = true;
        leaderboard_ = true;
    }
    bool gameStarted() const { return gameStarted_; }

  private:
    bool audio_ = false;
    bool leaderboard_ = false;
    bool dialogs_ = false;
    bool urlOpener_ = false;
    bool gameStarted_ = false;
    std::shared_ptr<HttpTransport> http_;
};
