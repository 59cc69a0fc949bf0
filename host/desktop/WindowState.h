// The window as the player last left it (its size when not full screen or maximised, and
// whether it was full screen or maximised; written only when the player changed it), kept in
// $XDG_CONFIG_HOME/morvasso/window.conf
// (~/.config/morvasso when XDG_CONFIG_HOME is not set) so the next start opens it the
// same way. The file is a few "key=value" lines; anything it cannot use is skipped with
// a warning, never trusted. It is written to a temporary file first and renamed over the
// old one, so a save cut short leaves the old state, not half a file.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

struct WindowState {
    static constexpr int kMaxSide = 16384;

    int width = 0, height = 0; // 0: nothing remembered
    bool fullscreen = false;
    bool maximized = false;

    bool hasSize() const { return width > 0 && height > 0; }

    // The file's folder from the environment; empty when neither variable gives one.
    static std::string defaultFolder();
    static std::string fileIn(const std::string& folder) { return folder + "/window.conf"; }

    // Reads what it can; problems ("<source>:<line>: ...") go to warnings. A missing file
    // is no problem: the state stays empty.
    static WindowState parse(std::istream& in, const std::string& source, std::vector<std::string>& warnings);
    static WindowState load(const std::string& file, std::vector<std::string>& warnings);
    std::string text() const;
    // Creates the folder when needed; false with a reason.
    bool save(const std::string& file, std::string& error) const;
};
