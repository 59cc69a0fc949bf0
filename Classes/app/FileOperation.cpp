// The saved-game file "tmpfile": twelve decimal integers, one per line.
#include "app/FileOperation.h"

#include <engine/Log.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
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

bool readWholeFile(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    std::fclose(f);
    return true;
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
    std::string text;
    if (!readWholeFile(path, text)) {
        engine::log("Morvasso: Saving default data...");
        saveFile(data, true, true);
        return data;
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
    return data;
}

void FileOperation::saveFile(MvData& data, bool newJuiceBest, bool newTimeTrialBest) {
    // The flags only say why the game saves; the record is the same either way.
    (void)newJuiceBest;
    (void)newTimeTrialBest;
    const std::string path = getFilePath();
    const std::string temporary = getDataDirectory() + "/" + kTemporaryName;

    FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) {
        engine::log("can not create file %s", path.c_str());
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
