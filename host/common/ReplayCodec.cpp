// Writing and strict reading of replay files.
#include "ReplayCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#ifndef MORVASSO_VERSION
#error "MORVASSO_VERSION must name the game's version"
#endif

namespace {

// Inclusive and applied to the absolute value: 1e6 and -1e6 pass, 1000001 does not.
constexpr float kMaxCoordinate = 1.0e6f;
constexpr size_t kMaxLineBytes = 1u << 20; // the end-state line is the long one

// Nine significant digits are enough to bring every finite float back exactly, so a replayed touch
// lands on the recorded coordinate. For example 0.1f is written as 0.100000001; six digits could
// change the value.
std::string formatFloat(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// The race start record's strict integer, narrowed to long.
bool parseLong(const std::string& text, long min, long max, long& out) {
    long long v = 0;
    if (!RaceStart::parseInteger(text, min, max, v))
        return false;
    out = static_cast<long>(v);
    return true;
}

bool parseFloat(const std::string& text, float& out) {
    if (text.empty() || text.size() > 40)
        return false;
    // strtof alone would also take leading spaces, hexadecimal, "inf" and "nan"; none of these
    // gets past this character check.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            return false;
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // The end check refuses text such as "1.2.3" or a lone "-", where strtof stops before the end.
    // ERANGE catches values a float cannot hold, such as 1e50.
    if (errno == ERANGE || *end != '\0' || !std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
        return false;
    out = v;
    return true;
}

// Runs of spaces count as one separator and leading or trailing ones vanish, so "t 5  touch" gives
// three words. Other whitespace stays inside its word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The keys every replay holds besides the start of its race.
const char* const kOwnKeys[] = {"version", "frames"};

// Stops at the first absent key and names it in missing, for the error message. The optional
// headers build, score and end are not checked.
bool required(const std::set<std::string>& seen, std::string& missing) {
    for (const char* key : kOwnKeys)
        if (!seen.count(key)) {
            missing = key;
            return false;
        }
    for (int i = 0; i < RaceStart::kKeyCount; ++i)
        if (!seen.count(RaceStart::kKeys[i])) {
            missing = RaceStart::kKeys[i];
            return false;
        }
    return true;
}

// The same length and characters as PhysicsBuild::isValidName. Keep the two in step, or a replay
// written with a name valid there would be refused here.
bool isBuildId(const std::string& value) {
    return !value.empty() && value.size() <= 64 &&
           value.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz-") == std::string::npos;
}

// One header value into the replay; false when the value does not fit the key.
bool applyHeader(const std::string& key, const std::string& value, Replay& r, bool& known) {
    // Assumed known until the race start's parser says otherwise. parse uses the flag to tell a
    // bad value from an unknown header.
    known = true;
    long v = 0;
    if (key == "version") {
        if (value.empty() || value.size() > 64)
            return false;
        r.version = value;
        return true;
    }
    if (key == "build") {
        if (!isBuildId(value))
            return false;
        r.build = value;
        return true;
    }
    // The unknown score of -1 has no written form: write leaves the line out, and parse then keeps
    // the default.
    if (key == "score") {
        if (!parseLong(value, 0, 2147483647L, v))
            return false;
        r.score = v;
        return true;
    }
    if (key == "frames") {
        if (!parseLong(value, 0, ReplayCodec::kMaxFrames, v))
            return false;
        r.frames = v;
        return true;
    }
    if (key == "end") {
        // Only the outer braces are checked; the JSON between them is not parsed.
        if (value.empty() || value.front() != '{' || value.back() != '}')
            return false;
        r.endState = value;
        return true;
    }
    return r.parseField(key, value, known);
}

} // namespace

const char* ReplayCodec::gameVersion() {
    return MORVASSO_VERSION;
}

unsigned long ReplayCodec::crc(const std::string& bytes) {
    uLong c = crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    size_t left = bytes.size();
    // crc32 takes its length as a uInt, so large input goes in pieces of at most 1 GiB. Passing c
    // back in continues the sum, which makes the result equal to that of a single pass: 2.5 GiB
    // takes three calls.
    while (left > 0) {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
        c = crc32(c, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return c;
}

// The order matters to parse: the magic comes first, every header precedes the touches, and the
// checksum is last.
std::string ReplayCodec::write(const Replay& r) {
    std::ostringstream out;
    out << kMagic << ' ' << kFormat << '\n' << "version=" << r.version << '\n';
    // An empty build must be left out rather than written as "build=", which applyHeader would
    // refuse.
    if (!r.build.empty())
        out << "build=" << r.build << '\n';
    out << r.serialise() << "frames=" << r.frames << '\n';
    if (r.score >= 0)
        out << "score=" << r.score << '\n';
    if (!r.endState.empty())
        out << "end=" << r.endState << '\n';
    for (const Replay::Event& e : r.events)
        out << "t " << e.frame << ' ' << Replay::touchName(e.kind) << ' ' << formatFloat(e.x) << ' '
            << formatFloat(e.y) << '\n';
    // The sum covers every byte up to and including the line break before the checksum line. parse
    // cuts its body at the same place.
    const std::string body = out.str();
    char sum[32];
    // Padded to eight lower-case digits because parse asks for exactly that many: a sum of 0x1a2b
    // is written as 00001a2b.
    std::snprintf(sum, sizeof sum, "checksum %08lx\n", crc(body));
    return body + sum;
}

bool ReplayCodec::parse(const std::string& text, const std::string& source, Replay& out, std::string& error) {
    auto fail = [&](size_t line, const std::string& problem) {
        error = source + ":" + std::to_string(line) + ": " + problem;
        return false;
    };
    if (text.size() > kMaxFileBytes)
        return fail(0, "file too large for a replay");
    if (text.find('\0') != std::string::npos)
        return fail(0, "not a text file (NUL byte)");

    // The checksum line is the last line; everything before it is covered.
    std::string trimmed = text;
    // Only one final line break is dropped. A blank line after the checksum would become the last
    // line and be refused.
    if (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    const size_t lastBreak = trimmed.rfind('\n');
    const size_t lineCount = static_cast<size_t>(std::count(trimmed.begin(), trimmed.end(), '\n')) + 1;
    if (lastBreak == std::string::npos)
        return fail(1, "no checksum line: not a complete replay");
    const std::string body = trimmed.substr(0, lastBreak + 1);
    const std::vector<std::string> sumWords = words(trimmed.substr(lastBreak + 1));
    // Lower case only, because the sum is compared as text with the output of %08lx.
    if (sumWords.size() != 2 || sumWords[0] != "checksum" || sumWords[1].size() != 8 ||
        sumWords[1].find_first_not_of("0123456789abcdef") != std::string::npos)
        return fail(lineCount, "the last line must be 'checksum <8 hex digits>'");
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08lx", crc(body));
    if (sumWords[1] != expected)
        return fail(lineCount, "bad checksum (file says " + sumWords[1] + ", content gives " + expected +
                                   "): the replay is damaged or was edited");

    // Filled as a local, so out keeps its old value when any line is refused.
    Replay r;
    r.version.clear();
    std::set<std::string> seen;
    bool inEvents = false;
    size_t lineNo = 0;
    size_t pos = 0;
    // body ends with a line break, so find succeeds for each line and pos reaches body.size()
    // exactly after the last one.
    while (pos < body.size()) {
        const size_t nl = body.find('\n', pos);
        const std::string line = body.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (line.size() > kMaxLineBytes)
            return fail(lineNo, "line too long");
        if (!line.empty() && line.back() == '\r')
            return fail(lineNo, "carriage return in line");
        if (lineNo == 1) {
            if (line.rfind(std::string(kMagic) + " ", 0) != 0)
                return fail(1, std::string("not a replay (first line must be '") + kMagic + " " +
                                   std::to_string(kFormat) + "')");
            long format = 0;
            if (!parseLong(line.substr(std::string(kMagic).size() + 1), 0, 1000000, format))
                return fail(1, "bad format number");
            if (format != kFormat)
                return fail(1, "replay format " + std::to_string(format) +
                                   " is not supported (this game reads format " + std::to_string(kFormat) +
                                   ")");
            continue;
        }
        if (line.rfind("t ", 0) == 0) {
            std::string missing;
            // All required headers must be in before the first touch, since the frame check below
            // relies on r.frames.
            if (!required(seen, missing))
                return fail(lineNo, "header '" + missing + "' missing before the touches");
            inEvents = true;
            const std::vector<std::string> w = words(line);
            Replay::Event e;
            if (w.size() != 5)
                return fail(lineNo, "a touch line is 't <frame> <touch|move|release> <x> <y>'");
            // With frames=100 the valid frames are 0 to 99.
            if (!parseLong(w[1], 0, r.frames - 1, e.frame))
                return fail(lineNo, "frame '" + w[1] + "' is not below frames=" + std::to_string(r.frames));
            if (!Replay::touchFromName(w[2], e.kind))
                return fail(lineNo, "unknown touch kind '" + w[2] + "'");
            if (!parseFloat(w[3], e.x) || !parseFloat(w[4], e.y))
                return fail(lineNo, "coordinates must be finite numbers of at most 1e6");
            // Equal frames are allowed: several touches may belong to one frame, and they keep
            // their order in the file.
            if (!r.events.empty() && e.frame < r.events.back().frame)
                return fail(lineNo, "touches out of frame order");
            if (r.events.size() >= kMaxEvents)
                return fail(lineNo, "too many touches");
            r.events.push_back(e);
            continue;
        }
        // A header after the touches could change values such as frames that the touches were
        // already checked against.
        if (inEvents)
            return fail(lineNo, "only touch lines may follow the first touch line");
        // Split at the first '=', so a value may contain more of them, as the end state's JSON
        // can.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            return fail(lineNo, "expected 'key=value' or a touch line");
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        // Without this check a repeated key would silently replace the earlier value.
        if (seen.count(key))
            return fail(lineNo, "header '" + key + "' given twice");
        bool known = false;
        if (!applyHeader(key, value, r, known))
            return fail(lineNo, known ? "bad value for '" + key + "'" : "unknown header '" + key + "'");
        seen.insert(key);
    }
    std::string missing;
    // Needed again after the loop, because a replay without touches never reaches the check made
    // at a touch line.
    if (!required(seen, missing))
        return fail(lineNo, "header '" + missing + "' missing");
    out = std::move(r);
    return true;
}

bool ReplayCodec::load(const std::string& path, Replay& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot open the replay";
        return false;
    }
    std::string text;
    char buf[65536];
    // The last, shorter read sets the stream's fail state but still delivers bytes, which gcount
    // reports. A file of 100000 bytes comes in as 65536, then 34464, and the third read ends the
    // loop.
    while (file.read(buf, sizeof buf) || file.gcount() > 0) {
        text.append(buf, static_cast<size_t>(file.gcount()));
        // Checked on each round, so an oversized file is given up at most one buffer past the
        // limit instead of being read whole.
        if (text.size() > kMaxFileBytes) {
            error = path + ": file too large for a replay";
            return false;
        }
    }
    Replay r;
    if (!parse(text, path, r, error))
        return false;
    // Only load compares versions. parse accepts a replay of any version, so RaceInput::decode
    // does too.
    if (r.version != gameVersion()) {
        error = path + ": recorded by Morvasso " + r.version + ", this is Morvasso " + gameVersion() +
                "; a replay only plays on the version that recorded it";
        return false;
    }
    out = std::move(r);
    return true;
}

bool ReplayCodec::save(const Replay& replay, const std::string& path, std::string& error) {
    // Written beside the target and renamed over it, so a reader never sees half a file.
    const std::string temporary = path + ".part";
    {
        // The inner block closes the file before the rename below.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) {
            error = temporary + ": cannot write the replay";
            return false;
        }
        file << write(replay);
        // Pushes the buffered text out now, so that a full disk, for example, shows in the stream
        // state before the old replay is replaced.
        file.flush();
        if (!file) {
            error = temporary + ": write failed";
            std::remove(temporary.c_str());
            return false;
        }
    }
    // Until this succeeds the target is not touched. On failure the temporary file is removed, so
    // no stray .part stays behind.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": cannot replace the replay";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
