// Parsing takes whole lines of the form key=value; numbers are checked in full.
#include "WindowState.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Takes plain decimal digits for 1 to kMaxSide. "0800" passes as 800, while "+800", "800px" and
// "16385" fail. The caller's number is written only on success, so a bad value leaves the earlier
// one standing.
bool parseSide(const std::string& text, int& out) {
    // Five digits at most keep the number to 99999, so atoi cannot overflow an int; the digit test
    // means it cannot stop early at trailing text either.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int v = std::atoi(text.c_str());
    if (v < 1 || v > WindowState::kMaxSide)
        return false;
    out = v;
    return true;
}

bool parseFlag(const std::string& text, bool& out) {
    if (text != "0" && text != "1")
        return false;
    out = text == "1";
    return true;
}

// The carriage return counts as blank because getline leaves it on the line when a file has CRLF
// endings.
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    // Without this return a string of nothing but blanks would reach substr with npos as its
    // start, which throws.
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

} // namespace

std::string WindowState::defaultFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') // a relative value is to be ignored
        return std::string(config) + "/morvasso";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::string(home) + "/.config/morvasso";
    return std::string();
}

// The flags go straight into the result, but the two sides wait in locals until the end because a
// size is only taken as a pair. When a key is repeated, the last valid value wins: width=800
// followed by width=abc keeps 800 and adds a warning.
WindowState WindowState::parse(std::istream& in, const std::string& source,
                               std::vector<std::string>& warnings) {
    WindowState s;
    int width = 0, height = 0;
    std::string line;
    // Blank and comment lines are counted too, so the numbers in the warnings match the file.
    // Reading ends after 1000 lines without a warning, which bounds the work on a huge file.
    for (int number = 1; std::getline(in, line) && number <= 1000; ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        // The split is at the first equals sign, so "width=8=0" gives the value "8=0", which
        // parseSide refuses.
        const size_t eq = line.find('=');
        const std::string where = source + ":" + std::to_string(number) + ": ";
        if (eq == std::string::npos) {
            warnings.push_back(where + "not a key=value line");
            continue;
        }
        const std::string key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
        // Stays true for an unknown key, so that line gets one warning and not a second one about
        // its value.
        bool ok = true;
        if (key == "width")
            ok = parseSide(value, width);
        else if (key == "height")
            ok = parseSide(value, height);
        else if (key == "fullscreen")
            ok = parseFlag(value, s.fullscreen);
        else if (key == "maximized")
            ok = parseFlag(value, s.maximized);
        else
            warnings.push_back(where + "unknown key '" + key + "'");
        if (!ok)
            warnings.push_back(where + "bad value for " + key);
    }
    // A size only counts whole.
    if (width > 0 && height > 0) {
        s.width = width;
        s.height = height;
    } else if (width > 0 || height > 0) {
        // A side still at 0 was either absent or refused above. With width=800 and height=0 the
        // file gets two warnings: the bad value, then this one.
        warnings.push_back(source + ": a width without a height or the other way round; size ignored");
    }
    return s;
}

WindowState WindowState::load(const std::string& file, std::vector<std::string>& warnings) {
    std::ifstream in(file);
    if (!in) {
        if (errno != ENOENT)
            warnings.push_back(file + ": " + std::strerror(errno));
        return WindowState();
    }
    return parse(in, file, warnings);
}

// Writes what parse reads back: the heading lines start with # and are skipped, the sides appear
// only as a pair, and the flags are 0 or 1, the two forms parseFlag takes.
std::string WindowState::text() const {
    std::ostringstream out;
    out << "# The Morvasso window as the player last left it, written by the game when the window\n"
           "# was resized, maximised or switched to or from full screen.\n";
    if (hasSize())
        out << "width=" << width << "\nheight=" << height << "\n";
    out << "fullscreen=" << (fullscreen ? 1 : 0) << "\nmaximized=" << (maximized ? 1 : 0) << "\n";
    return out.str();
}

bool WindowState::save(const std::string& file, std::string& error) const {
    const std::filesystem::path path(file);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        error = "cannot create " + path.parent_path().string() + ": " + ec.message();
        return false;
    }
    // The temporary file sits in the same folder because rename cannot replace a file across file
    // systems. mkstemp fills in the six X characters in place, so the string then holds the real
    // name for the rename and the removal.
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write next to " + file + ": " + std::strerror(errno);
        return false;
    }
    const std::string body = text();
    bool ok = true;
    // write may take fewer bytes than asked, so each pass goes on from what is done. An
    // interrupted call is tried again; any other failure ends the loop.
    for (size_t done = 0; ok && done < body.size();) {
        const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    // The data is flushed before the rename, so that the final name does not come to point at
    // contents still waiting to reach the disk.
    ok = ok && ::fsync(fd) == 0;
    // Kept now because close and later calls may overwrite errno.
    const int writeErrno = errno;
    // close stands on the left of the && so that the descriptor is released even when writing
    // failed.
    ok = ::close(fd) == 0 && ok;
    // The rename is tried only after everything else succeeded; on a failure the old file is still
    // in place and only the temporary one is removed.
    if (!ok || std::rename(temporary.c_str(), file.c_str()) != 0) {
        error = "cannot write " + file + ": " + std::strerror(ok ? errno : writeErrno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
