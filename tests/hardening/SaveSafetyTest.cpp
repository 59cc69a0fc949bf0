// A save cut short by the system killing the game must never leave a damaged saved game:
// a child process saves two different records in turn as fast as it can and is killed with
// SIGKILL at random moments; after every kill the file must hold one of the two records,
// complete, and read back as that record.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "app/FileOperation.h"
#include "engine/Log.h"

namespace {

MvData recordA() {
    MvData d;
    d.currentEngine = 1;
    d.totalMoney = 1234567;
    d.maxscore = 98765;
    d.purchasedEngines_1 = 1;
    d.settingAudio = 0;
    return d;
}

MvData recordB() {
    MvData d;
    d.currentEngine = 2;
    d.currentTires = 2;
    d.totalMoney = 7;
    d.timeTrialMaxScore = 2000000000;
    d.purchasedEngines_2 = 1;
    d.purchasedTires_1 = 1;
    d.purchasedTires_2 = 1;
    d.settingEffect = 0;
    d.isProfileUpdated = 1;
    return d;
}

std::string text(const MvData& d) {
    std::ostringstream s;
    s << d.currentEngine << '\n'
      << d.currentTires << '\n'
      << d.totalMoney << '\n'
      << d.maxscore << '\n'
      << d.timeTrialMaxScore << '\n'
      << d.purchasedEngines_1 << '\n'
      << d.purchasedEngines_2 << '\n'
      << d.purchasedTires_1 << '\n'
      << d.purchasedTires_2 << '\n'
      << d.settingAudio << '\n'
      << d.settingEffect << '\n'
      << d.isProfileUpdated;
    return s.str();
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Saves A, B, A, B... until killed. Tells the parent through the pipe once the first save
// is done, so every kill lands while saves are running.
[[noreturn]] void saveForever(int ready) {
    engine::setLogSink([](const engine::LogLine&) {});
    MvData a = recordA(), b = recordB();
    FileOperation::saveFile(a, false, false);
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        std::_Exit(3);
    for (;;) {
        FileOperation::saveFile(b, true, false);
        FileOperation::saveFile(a, false, true);
    }
}

} // namespace

TEST(SaveSafety, KilledWhileSavingLeavesOneCompleteRecord) {
    const int kills =
        std::getenv("MORVASSO_SAVE_KILLS") ? std::atoi(std::getenv("MORVASSO_SAVE_KILLS")) : 200;
    TempDir dir;
    FileOperation::setDataDirectory(dir.path());
    const std::string path = FileOperation::getFilePath();
    const std::string a = text(recordA()), b = text(recordB());
    std::mt19937 random(20260101);
    std::uniform_int_distribution<int> delayMicros(0, 3000);

    int sawA = 0, sawB = 0;
    for (int i = 0; i < kills; ++i) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            saveForever(pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char byte = 0;
        ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1) << "the saving child died before saving";
        ::close(pipeFds[0]);
        ::usleep(useconds_t(delayMicros(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child stopped on its own after kill " << i;

        const std::string saved = readAll(path);
        ASSERT_TRUE(saved == a || saved == b) << "after kill " << i << " the file holds:\n" << saved;
        (saved == a ? sawA : sawB)++;
        // The game's own reader gets the same record, whatever the kill left beside it.
        EXPECT_EQ(text(FileOperation::parseRecord(readAll(path))), saved);
    }
    RecordProperty("kills", kills);
    std::printf("save safety: %d kills survived (%d left record A, %d record B)\n", kills, sawA, sawB);
    // Both records must have been caught, or the kills did not land among the saves.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}

TEST(SaveSafety, StrayTemporaryFromAKilledSaveDoesNotBlockTheNextSave) {
    TempDir dir;
    FileOperation::setDataDirectory(dir.path());
    engine::LogSink previous = engine::setLogSink([](const engine::LogLine&) {});
    {
        std::ofstream stray(dir.file("tmpfile.tmp"));
        stray << "5\n5\n"; // half a record, as a kill between write and rename leaves it
    }
    MvData b = recordB();
    FileOperation::saveFile(b, false, false);
    engine::setLogSink(previous);
    EXPECT_EQ(readAll(FileOperation::getFilePath()), text(b));
}
