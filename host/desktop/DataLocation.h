// Where the game's built data (sheets, fonts, sounds) is: next to the executable in the
// installed layout (<prefix>/bin/morvasso reads <prefix>/share/morvasso), else where the
// build tree puts it. Both are relative to the executable, so a moved install or a moved
// build tree keeps working.
#pragma once
#include <string>
#include <vector>

class DataLocation {
  public:
    // The folder holding the running executable, without a trailing slash; empty when
    // the system will not say.
    static std::string executableFolder();
    // The folders to try, in order, for an executable in exeFolder.
    static std::vector<std::string> candidates(const std::string& exeFolder);
    // True when dir holds the files every start needs.
    static bool holdsGameData(const std::string& dir);
    // The first candidate that holds the data; empty when none does.
    static std::string find(const std::vector<std::string>& candidates);
    // "looked in A, B" for the error a player sees.
    static std::string describe(const std::vector<std::string>& candidates);
};
