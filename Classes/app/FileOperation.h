// The saved-game file: twelve integers, one per line. Also the game's "Morvasso LOG:"
// log helpers.
#pragma once
#include <string>

struct MvData {
    int currentEngine = 0;
    int currentTires = 0;
    int totalMoney = 0;
    int maxscore = 0;
    int timeTrialMaxScore = 0;
    int purchasedEngines_1 = 0;
    int purchasedEngines_2 = 0;
    int purchasedTires_1 = 0;
    int purchasedTires_2 = 0;
    int settingAudio = 1;
    int settingEffect = 1;
    int isProfileUpdated = 0;
};

class FileOperation {
  public:
    // The folder that holds "tmpfile". On Android it is the application's private data
    // directory; the desktop uses the per-user data directory; tests pass their own.
    static void setDataDirectory(const std::string& dir);
    static const std::string& getDataDirectory();
    static std::string getFilePath();
    static MvData readFile();
    // The record held by a file's text: values are taken in order until the first one that
    // cannot be read, the rest keep their new-file values. Logs the first unreadable line.
    static MvData parseRecord(const std::string& text);
    static void saveFile(MvData& data, bool newJuiceBest, bool newTimeTrialBest);
    static void log(const char* text);
    static void log(const char* text, int value);
};
