/*
 * Keeps a player's name, a flag that the name question was answered, and one account per board in
 * memory, mirrored in a single JSON file. The constructor loads that file once and makes up a name
 * if none usable was found; later reads come from memory. The setters change memory first and then
 * rewrite the whole file through save(), which logs its own failures, so a full disk costs
 * persistence but not the running session.
 */
#include "PlayerIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "InputRules.h"
#include "TokenCrypto.h"
#include "engine/Log.h"

using nlohmann::json;

namespace {

// The modulo keeps the number to four digits, so the name fits the buffer: hex "002a" gives 42 and
// "Player0042". Without random hex the name is "Player0000".
std::string freshName() {
    std::string hex = lb::TokenCrypto::randomHex(2);
    unsigned long n = hex.empty() ? 0 : std::strtoul(hex.c_str(), nullptr, 16);
    char buf[16];
    std::snprintf(buf, sizeof buf, "Player%04lu", n % 10000);
    return buf;
}

// write() may take only part of the text or be interrupted by a signal, so this continues from the
// first unwritten byte.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

PlayerIdentity::PlayerIdentity(const std::string& dataDir)
    : path_(dataDir.empty() ? kFileName : dataDir + "/" + kFileName) {
    load();
    // Also reached when the stored name was refused by load(). The new name is not written here;
    // it reaches the file with the next save().
    if (name_.empty())
        name_ = freshName();
}

void PlayerIdentity::load() {
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return;
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        engine::logWarning("PlayerIdentity :: %s is not a valid identity file; starting afresh",
                           path_.c_str());
        return;
    }
    std::string error;
    auto name = doc.find("name");
    if (name != doc.end() && name->is_string() && lb::InputRules::validName(name->get<std::string>(), error))
        name_ = name->get<std::string>();
    auto answered = doc.find("nameAnswered");
    nameAnswered_ = answered != doc.end() && answered->is_boolean() && answered->get<bool>();
    auto accounts = doc.find("accounts");
    if (accounts == doc.end() || !accounts->is_object())
        return;
    // A malformed entry is skipped alone and the other boards still load. The next save() writes
    // only what was loaded, so skipped entries then disappear from the file.
    for (auto it = accounts->begin(); it != accounts->end(); ++it) {
        const json& a = it.value();
        if (!a.is_object())
            continue;
        auto id = a.find("id"), token = a.find("token"), registered = a.find("registeredName");
        if (id == a.end() || token == a.end() || !id->is_string() || !token->is_string())
            continue;
        Account account{id->get<std::string>(), token->get<std::string>(), ""};
        if (registered != a.end() && registered->is_string())
            account.registeredName = registered->get<std::string>();
        accounts_[it.key()] = account;
    }
}

bool PlayerIdentity::save() {
    json accounts = json::object();
    for (const auto& [board, a] : accounts_)
        accounts[board] = {{"id", a.id}, {"token", a.token}, {"registeredName", a.registeredName}};
    std::string text =
        json{{"name", name_}, {"nameAnswered", nameAnswered_}, {"accounts", accounts}}.dump(2) + "\n";
    std::string tmp = path_ + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        engine::logWarning("PlayerIdentity :: cannot write %s: %s", tmp.c_str(), std::strerror(errno));
        return false;
    }
    // A leftover temporary file may have been created with wider permissions.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    // The descriptor is closed even after a failed step, and a failing close also counts. The
    // rename comes only after the data is synced, so the old file stays until a complete one
    // replaces it.
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path_.c_str()) != 0) {
        engine::logWarning("PlayerIdentity :: cannot write %s: %s", path_.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool PlayerIdentity::setDisplayName(const std::string& name) {
    std::string error;
    if (!lb::InputRules::validName(name, error)) {
        engine::logWarning("PlayerIdentity :: display name refused: %s", error.c_str());
        return false;
    }
    name_ = name;
    nameAnswered_ = true;
    save();
    return true;
}

void PlayerIdentity::rememberNameAnswered() {
    if (nameAnswered_)
        return;
    nameAnswered_ = true;
    save();
}

// The pointer refers into the map: it stays valid while other boards change, but not after
// forgetAccount() on this board.
const PlayerIdentity::Account* PlayerIdentity::account(const std::string& board) const {
    auto it = accounts_.find(board);
    return it == accounts_.end() ? nullptr : &it->second;
}

void PlayerIdentity::setAccount(const std::string& board, const Account& account) {
    accounts_[board] = account;
    save();
}

void PlayerIdentity::forgetAccount(const std::string& board) {
    if (accounts_.erase(board))
        save();
}
