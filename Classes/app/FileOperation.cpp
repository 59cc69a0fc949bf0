// The saved-game file "tmpfile": twelve decimal integers, one per line.
#include "app/FileOperation.h"

#include <engine/Log.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kFileName = "tmpfile";
// Written first and renamed over the real file, so a save cut short never leaves a
// truncated record behind.
const char* const kTemporaryName = "tmpfile.tmp";

std::string& dataDirectory() {
    static std::string dir;
    return dir;
}

// Set when the launch found a saved game that exists but cannot be read: this session
// plays with new-game values and must never write them over the player's record.
bool& keepUnreadableFile() {
    static bool keep = false;
    return keep;
}

std::string defaultDataDirectory() {
#ifdef __ANDROID__
    return "/data/data/com.ondrava.morvasso";
#else
    std::string dir;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg == '/') {
        dir = std::string(xdg) + "/morvasso";
    } else if (home && *home) {
        dir = std::string(home) + "/.local/share/morvasso";
    } else {
        dir = "./morvasso";
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        engine::log("Morvasso LOG: can not create data directory %s", dir.c_str());
    return dir;
#endif
}

struct Field {
    const char* name;
    int MvData::*member;
};

const Field kFields[] = {
    {"currentEngine", &MvData::currentEngine},
    {"currentTires", &MvData::currentTires},
    {"totalMoney", &MvData::totalMoney},
    {"maxscore", &MvData::maxscore},
    {"timeTrialMaxScore", &MvData::timeTrialMaxScore},
    {"purchasedEngines_1", &MvData::purchasedEngines_1},
    {"purchasedEngines_2", &MvData::purchasedEngines_2},
    {"purchasedTires_1", &MvData::purchasedTires_1},
    {"purchasedTires_2", &MvData::purchasedTires_2},
    {"settingAudio", &MvData::settingAudio},
    {"settingEffect", &MvData::settingEffect},
    {"isProfileUpdated", &MvData::isProfileUpdated},
};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];

// One "%d" conversion: white space, an optional sign, digits. A number that does not
// fit an int is as unreadable as a letter.
bool readInt(const std::string& text, size_t& pos, int& out) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    size_t p = pos;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    const size_t digitsStart = p;
    long long value = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
        value = value * 10 + (text[p] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return false;
        ++p;
    }
    if (p == digitsStart)
        return false;
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    pos = p;
    return true;
}

// Whether the file's permissions let this process read (R_OK) or write (W_OK) it. The
// system answers for a plain user; root passes every check, so for root the file's mode
// bits decide: a player who made the file read-only, or took away every right, meant it.
bool permits(const std::string& path, const struct stat& st, int how) {
    if (::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) != 0)
        return false;
    if (::geteuid() == 0) {
        const mode_t bits = how == R_OK ? (S_IRUSR | S_IRGRP | S_IROTH) : (S_IWUSR | S_IWGRP | S_IWOTH);
        return (st.st_mode & bits) != 0;
    }
    return true;
}

enum class ReadResult { Read, Missing, Unreadable };

ReadResult readWholeFile(const std::string& path, std::string& out, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return ReadResult::Missing;
        why = std::strerror(errno);
        return ReadResult::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return ReadResult::Unreadable;
    }
    if (!permits(path, st, R_OK)) {
        why = std::strerror(EACCES);
        return ReadResult::Unreadable;
    }
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        why = std::strerror(errno);
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    }
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    if (failed)
        why = std::strerror(errno);
    std::fclose(f);
    return failed ? ReadResult::Unreadable : ReadResult::Read;
}

void syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void FileOperation::setDataDirectory(const std::string& dir) {
    dataDirectory() = dir;
    keepUnreadableFile() = false;
}

const std::string& FileOperation::getDataDirectory() {
    if (dataDirectory().empty())
        dataDirectory() = defaultDataDirectory();
    return dataDirectory();
}

std::string FileOperation::getFilePath() {
    return getDataDirectory() + "/" + kFileName;
}

MvData FileOperation::readFile() {
    const std::string path = getFilePath();
    MvData data;
    std::string text, why;
    switch (readWholeFile(path, text, why)) {
    case ReadResult::Missing:
        keepUnreadableFile() = false;
        engine::log("Morvasso: Saving default data...");
        saveFile(data, true, true);
        return data;
    case ReadResult::Unreadable:
        // The player's money and best scores are in there: play with new-game values
        // but leave the file for the player to mend.
        keepUnreadableFile() = true;
        engine::log("Morvasso LOG: can not read file %s (%s): playing with new-game values, the file "
                    "is not saved over",
                    path.c_str(), why.c_str());
        return data;
    case ReadResult::Read:
        keepUnreadableFile() = false;
        break;
    }

    data = parseRecord(text);
    for (const Field& field : kFields)
        engine::log("read content -> %s: %d", field.name, data.*field.member);
    return data;
}

MvData FileOperation::parseRecord(const std::string& text) {
    // Values are taken in order until the first one that cannot be read; that one and
    // the rest keep their new-file values, so a damaged file still starts a sane game.
    MvData data;
    size_t pos = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        int value = 0;
        if (!readInt(text, pos, value)) {
            log("saved game unreadable from line", i + 1);
            break;
        }
        data.*kFields[i].member = value;
    }
    // Only three engines and three sets of tires exist.
    const MvData fresh;
    if (data.currentEngine < 0 || data.currentEngine > 2)
        data.currentEngine = fresh.currentEngine;
    if (data.currentTires < 0 || data.currentTires > 2)
        data.currentTires = fresh.currentTires;
    // Money is never negative in play; a negative value can only come from damage.
    if (data.totalMoney < 0)
        data.totalMoney = fresh.totalMoney;
    return data;
}

void FileOperation::saveFile(MvData& data, bool newJuiceBest, bool newTimeTrialBest) {
    // The flags only say why the game saves; the record is the same either way.
    (void)newJuiceBest;
    (void)newTimeTrialBest;
    const std::string path = getFilePath();
    const std::string temporary = getDataDirectory() + "/" + kTemporaryName;

    if (keepUnreadableFile()) {
        engine::log("can not create file %s: it could not be read at launch and is kept as it is",
                    path.c_str());
        return;
    }
    // The record replaces the file only where the file itself could be rewritten, and the
    // replacement keeps the file's mode.
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists &&
        (!S_ISREG(existing.st_mode) || !permits(path, existing, R_OK) || !permits(path, existing, W_OK))) {
        engine::log("can not create file %s: its permissions do not allow rewriting it", path.c_str());
        return;
    }
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        engine::log("can not create file %s", path.c_str());
        return;
    }
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        engine::log("can not create file %s: its mode could not be kept", path.c_str());
        ::close(fd);
        std::remove(temporary.c_str());
        return;
    }
    FILE* f = ::fdopen(fd, "w");
    if (!f) {
        engine::log("can not create file %s", path.c_str());
        ::close(fd);
        std::remove(temporary.c_str());
        return;
    }
    bool ok = true;
    for (int i = 0; i < kFieldCount; ++i)
        ok = ok && std::fprintf(f, i + 1 < kFieldCount ? "%d\n" : "%d", data.*kFields[i].member) > 0;
    ok = ok && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        engine::log("can not create file %s", path.c_str());
        std::remove(temporary.c_str());
        return;
    }
    syncDirectory(getDataDirectory());
}

void FileOperation::log(const char* text) {
    engine::log("Morvasso LOG: %s", text);
}

void FileOperation::log(const char* text, int value) {
    engine::log("Morvasso LOG: %s -> %d", text, value);
}
