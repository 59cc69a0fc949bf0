// Who this install is on the leaderboards: a display name the player may change and, per
// board, the account id and secret token that board issued. Kept in its own file
// ("leaderboard_identity", mode 0600) in the data directory, never in the saved game, and
// the token is never logged.
#pragma once
#include <map>
#include <string>

class PlayerIdentity {
  public:
    struct Account {
        std::string id;
        std::string token;
        std::string registeredName; // the name the board last accepted
    };

    static constexpr const char* kFileName = "leaderboard_identity";

    // Reads the file if there is one. A missing file gives a fresh "Player" name; a file
    // that cannot be read is logged with its name and replaced on the next save.
    explicit PlayerIdentity(const std::string& dataDir);

    const std::string& displayName() const { return name_; }
    // False (and nothing changes) for a name the boards would refuse.
    bool setDisplayName(const std::string& name);
    // Whether the player has answered the name question on this install, by choosing a
    // name or by declining (which keeps the "Player" name); kept in the file, so the
    // question is asked once, not at every launch.
    bool nameAnswered() const { return nameAnswered_; }
    void rememberNameAnswered();

    // Accounts are keyed by board ("embedded" or the service's base URL).
    const Account* account(const std::string& board) const;
    void setAccount(const std::string& board, const Account& account);
    void forgetAccount(const std::string& board);

    const std::string& path() const { return path_; }

  private:
    void load();
    // Writes a temporary file and renames it over the old one, so a crash never leaves a
    // half-written identity.
    bool save();

    std::string path_;
    std::string name_;
    bool nameAnswered_ = false;
    std::map<std::string, Account> accounts_;
};
