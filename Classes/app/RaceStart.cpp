// Reading and writing the start of a race as "key=value" lines.
#include "app/RaceStart.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>

#include "app/GameApp.h"

namespace {

// Turns the starting conditions of a race into text and back, and copies them to and from a
// GameApp. parse splits the text into lines, hands each key and value to parseField, and finally
// checks the keys seen against kKeys. Numbers go through parseInteger, which enforces the range
// its caller passes. The fields shared with the saved game are left to the SavedProfile base when
// capturing, applying and comparing.
bool parseInt(const std::string& text, int& out) {
    long long v = 0;
    if (!RaceStart::parseInteger(text, -2147483647LL - 1, 2147483647LL, v))
        return false;
    out = static_cast<int>(v);
    return true;
}

bool parseBool(const std::string& text, bool& out) {
    if (text != "0" && text != "1")
        return false;
    out = text == "1";
    return true;
}

bool parseBoolTriple(const std::string& text, bool (&out)[3]) {
    // Exactly "a,b,c" with single characters: the commas sit at 1 and 3, so the flags are at
    // indexes 0, 2 and 4.
    if (text.size() != 5 || text[1] != ',' || text[3] != ',')
        return false;
    for (int i = 0; i < 3; ++i)
        if (!parseBool(std::string(1, text[i * 2]), out[i]))
            return false;
    return true;
}

bool parseSize(const std::string& text, int& w, int& h) {
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    long long width = 0, height = 0;
    // The split is at the first 'x', so "800x480x2" fails because "480x2" is not a number. The
    // results reach w and h only once both halves are valid.
    if (!RaceStart::parseInteger(text.substr(0, x), 1, 16384, width) ||
        !RaceStart::parseInteger(text.substr(x + 1), 1, 16384, height))
        return false;
    w = static_cast<int>(width);
    h = static_cast<int>(height);
    return true;
}

std::string triple(const bool (&b)[3]) {
    return std::string(b[0] ? "1" : "0") + "," + (b[1] ? "1" : "0") + "," + (b[2] ? "1" : "0");
}

} // namespace

// Every key here is mandatory in parse. A new field needs an entry here, a line in serialise and a
// branch in parseField; a key listed here but unknown to parseField would make every text fail.
const char* const RaceStart::kKeys[] = {
    "size",
    "mode",
    "level",
    "tmpScore",
    "currentEngine",
    "currentTires",
    "purchasedEngines",
    "purchasedTires",
    "totalMoney",
    "maxscore",
    "timeTrialMaxScore",
    "settingAudio",
    "settingEffect",
    "isProfileUpdated",
    "seed",
};
const int RaceStart::kKeyCount = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);

void RaceStart::captureApp(const GameApp& app) {
    // Size, mode and seed are not taken from the app, so they keep whatever values this object
    // already had.
    level = app.level;
    tmpScore = app.tmpScore;
    SavedProfile::captureApp(app);
}

void RaceStart::applyTo(GameApp& app) const {
    app.level = level;
    app.tmpScore = tmpScore;
    SavedProfile::applyTo(app);
}

std::string RaceStart::serialise() const {
    std::ostringstream out;
    out << "size=" << width << 'x' << height << '\n'
        << "mode=" << gameModeName(mode) << '\n'
        << "level=" << level << '\n'
        << "tmpScore=" << tmpScore << '\n'
        << "currentEngine=" << currentEngine << '\n'
        << "currentTires=" << currentTires << '\n'
        << "purchasedEngines=" << triple(purchasedEngines) << '\n'
        << "purchasedTires=" << triple(purchasedTires) << '\n'
        << "totalMoney=" << totalMoney << '\n'
        << "maxscore=" << maxscore << '\n'
        << "timeTrialMaxScore=" << timeTrialMaxScore << '\n'
        << "settingAudio=" << (settingAudio ? 1 : 0) << '\n'
        << "settingEffect=" << (settingEffect ? 1 : 0) << '\n'
        << "isProfileUpdated=" << isProfileUpdated << '\n'
        << "seed=" << seed << '\n';
    return out.str();
}

bool RaceStart::parseField(const std::string& key, const std::string& value, bool& known) {
    // Tells the caller why false came back: still true means a bad value, false means an unknown
    // key.
    known = true;
    if (key == "size")
        return parseSize(value, width, height);
    if (key == "mode")
        return gameModeFromName(value, mode);
    // The value is stored before its range is checked, so a refused level such as 101 is already
    // in the field. parse copes by filling a local object.
    if (key == "level")
        return parseInt(value, level) && level >= 0 && level <= 100;
    if (key == "tmpScore")
        return parseInt(value, tmpScore) && tmpScore >= 0;
    if (key == "currentEngine")
        return parseInt(value, currentEngine) && currentEngine >= 0 && currentEngine <= 2;
    if (key == "currentTires")
        return parseInt(value, currentTires) && currentTires >= 0 && currentTires <= 2;
    if (key == "purchasedEngines")
        return parseBoolTriple(value, purchasedEngines);
    if (key == "purchasedTires")
        return parseBoolTriple(value, purchasedTires);
    if (key == "totalMoney")
        return parseInt(value, totalMoney);
    if (key == "maxscore")
        return parseInt(value, maxscore);
    if (key == "timeTrialMaxScore")
        return parseInt(value, timeTrialMaxScore);
    if (key == "settingAudio")
        return parseBool(value, settingAudio);
    if (key == "settingEffect")
        return parseBool(value, settingEffect);
    if (key == "isProfileUpdated")
        return parseInt(value, isProfileUpdated);
    if (key == "seed") {
        long long v = 0;
        // The upper limit is 2^32 - 1, so the cast to uint32_t loses nothing.
        if (!parseInteger(value, 0, 4294967295LL, v))
            return false;
        seed = static_cast<uint32_t>(v);
        return true;
    }
    known = false;
    return false;
}

bool RaceStart::parse(const std::string& text, RaceStart& out, std::string& error) {
    // Everything is read into this local, so out stays untouched when any line fails.
    RaceStart r;
    std::set<std::string> seen;
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // The last line may lack a newline. One that ends with a newline adds no empty line after
        // it, but a blank line elsewhere is refused for having no '='.
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        auto fail = [&](const std::string& problem) {
            error = "line " + std::to_string(lineNo) + ": " + problem;
            return false;
        };
        // Only the first '=' separates, so any later one belongs to the value.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            return fail("expected 'key=value'");
        const std::string key = line.substr(0, eq);
        if (seen.count(key))
            return fail("'" + key + "' given twice");
        bool known = false;
        if (!r.parseField(key, line.substr(eq + 1), known))
            return fail(known ? "bad value for '" + key + "'" : "unknown key '" + key + "'");
        seen.insert(key);
    }
    // Keys may come in any order, but all must be present; an empty text is reported as 'size'
    // missing.
    for (int i = 0; i < kKeyCount; ++i)
        if (!seen.count(kKeys[i])) {
            error = std::string("'") + kKeys[i] + "' missing";
            return false;
        }
    out = r;
    return true;
}

bool RaceStart::parseInteger(const std::string& text, long long min, long long max, long long& out) {
    // Twenty characters are enough for the lowest 64-bit value, a minus sign and 19 digits.
    if (text.empty() || text.size() > 20)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Stricter than strtoll, which would also accept leading spaces and a plus sign. A minus
        // counts only in first place with something after it.
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-' && text.size() > 1))
            return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || v < min || v > max)
        return false;
    out = v;
    return true;
}

bool RaceStart::operator==(const RaceStart& o) const {
    return SavedProfile::operator==(o) && width == o.width && height == o.height && mode == o.mode &&
           level == o.level && tmpScore == o.tmpScore && seed == o.seed;
}
