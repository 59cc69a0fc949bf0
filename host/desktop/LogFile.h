// Where the windowed game's log goes: every line to a file in the player's state folder
// ($XDG_STATE_HOME/morvasso/morvasso.log), which is bounded: when it would grow past its
// limit it becomes morvasso.log.old (replacing the older one) and a new file starts.
// Warnings and errors also reach the terminal; with --verbose every line does.
#pragma once
#include <engine/Log.h>

#include <cstdio>
#include <string>

class LogFile {
  public:
    static constexpr long kDefaultLimit = 2L * 1024 * 1024;

    // $XDG_STATE_HOME/morvasso when XDG_STATE_HOME is an absolute path, else
    // $HOME/.local/state/morvasso; empty when neither is known.
    static std::string defaultFolder();

    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Creates the folder and opens (appends to) folder/morvasso.log. False with the reason.
    bool open(const std::string& folder, long limitBytes, std::string& error);
    // verbose: every line also goes to the terminal; else only warnings and errors.
    void setVerbose(bool verbose) { verbose_ = verbose; }
    // Writes one line (and, as configured, echoes it). Allocates nothing in the steady state.
    void write(const engine::LogLine& line);
    // Routes engine::log here until the returned sink is put back or this file closes.
    void install();
    void close();

    const std::string& path() const { return path_; }

  private:
    void rotate();

    std::string path_, oldPath_;
    std::FILE* file_ = nullptr;
    long limit_ = kDefaultLimit;
    long size_ = 0;
    bool verbose_ = false;
    bool installed_ = false;
    engine::LogSink previous_;
};
