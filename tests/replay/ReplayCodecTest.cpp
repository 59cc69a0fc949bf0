// The replay file format: what is written is read back unchanged, and damaged or foreign
// files are refused with a message that names the file and the line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ReplayCodec.h"

namespace {

// Gives nearly every field a value that would show if it were lost; settingEffect and
// purchasedEngines[1] stay at their defaults, which the read-back test expects as true and false.
// The damage cases below search for the written form of these values, such as "size=800x480" or "t
// 499 release", so changing one here means changing those strings too.
Replay sampleReplay() {
    Replay r;
    r.version = ReplayCodec::gameVersion();
    r.width = 800;
    r.height = 480;
    r.mode = kGameModeTimeTrial;
    r.currentEngine = 2;
    r.currentTires = 1;
    r.purchasedEngines[2] = true;
    r.purchasedTires[1] = true;
    r.totalMoney = 1234;
    r.maxscore = 999;
    r.timeTrialMaxScore = 77;
    r.settingAudio = false;
    // Above 2147483647, so a reader that goes through a signed 32-bit integer would lose it, yet
    // still below the unsigned limit of 4294967295.
    r.seed = 4000000000u;
    r.frames = 500;
    r.endState = R"({"race":{"carX":1.5}})";
    // The events are in frame order and two share frame 3, so equal frames must be accepted. The
    // last one is at 499, the highest frame allowed when frames is 500. 0.1f and 353.123457f have
    // no short exact decimal form and show up a writer that prints too few digits.
    r.events = {{0, Replay::Touch::Began, 720.25f, 240},
                {3, Replay::Touch::Moved, 720.25f, 0.1f},
                {3, Replay::Touch::Moved, 720.25f, 353.123457f},
                {499, Replay::Touch::Ended, 720.25f, 353.123457f}};
    return r;
}

// The body of a file (everything before the checksum line) closed with a valid checksum,
// so that a test reaches the check it is about.
std::string sealed(const std::string& body) {
    // The line takes 9 characters of text, 8 zero-padded hex digits, a line feed and the closing
    // NUL: 19 bytes of the 32.
    char sum[32];
    std::snprintf(sum, sizeof sum, "checksum %08lx\n", ReplayCodec::crc(body));
    return body + sum;
}

// Inverse of sealed(). The final line feed is dropped first, so that rfind finds the one before
// the checksum line: "a\nchecksum 1\n" gives "a\n". The file must not be empty, because pop_back
// needs a character to remove.
std::string bodyOf(const std::string& file) {
    std::string t = file;
    t.pop_back();
    return t.substr(0, t.rfind('\n') + 1);
}

// Changes the first match only. A pattern that is not found fails the test here; otherwise the
// undamaged file would be sealed again and the case would fail later with a misleading message.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(ReplayCodec, WhatIsWrittenReadsBackUnchanged) {
    const Replay in = sampleReplay();
    const std::string text = ReplayCodec::write(in);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix check.
    EXPECT_EQ(text.rfind("MORVASSO-REPLAY 1\n", 0), 0u);
    Replay out;
    std::string error;
    ASSERT_TRUE(ReplayCodec::parse(text, "sample.txt", out, error)) << error;
    EXPECT_EQ(out.version, in.version);
    EXPECT_EQ(out.width, 800);
    EXPECT_EQ(out.height, 480);
    EXPECT_EQ(out.mode, kGameModeTimeTrial);
    EXPECT_EQ(out.currentEngine, 2);
    EXPECT_EQ(out.currentTires, 1);
    EXPECT_TRUE(out.purchasedEngines[2]);
    EXPECT_FALSE(out.purchasedEngines[1]);
    EXPECT_TRUE(out.purchasedTires[1]);
    EXPECT_EQ(out.totalMoney, 1234);
    EXPECT_EQ(out.maxscore, 999);
    EXPECT_EQ(out.timeTrialMaxScore, 77);
    EXPECT_FALSE(out.settingAudio);
    EXPECT_TRUE(out.settingEffect);
    EXPECT_EQ(out.seed, 4000000000u);
    EXPECT_EQ(out.frames, 500);
    EXPECT_EQ(out.endState, in.endState);
    // Coordinates come back bit for bit, or the replayed touches would differ.
    EXPECT_EQ(out.events, in.events);
    // Writing the parsed replay again also covers whatever the field checks above leave out: a
    // value that was written but not read back would change the text.
    EXPECT_EQ(ReplayCodec::write(out), text);
}

TEST(ReplayCodec, TheChecksumCoversEveryByteBeforeItsLine) {
    const std::string text = ReplayCodec::write(sampleReplay());
    const std::string body = bodyOf(text);
    // Sealing the body by hand gives the same file, which pins both the layout of the checksum
    // line and the bytes it is computed over.
    EXPECT_EQ(text, sealed(body));
    // Any single changed byte of the body is caught.
    for (size_t i = 0; i < body.size(); i += 7) {
        std::string damaged = text;
        // A '1' becomes '2' and anything else becomes '1', so the byte is certain to change. The
        // loop samples every seventh byte of the body.
        damaged[i] = damaged[i] == '1' ? '2' : '1';
        Replay out;
        std::string error;
        EXPECT_FALSE(ReplayCodec::parse(damaged, "d.txt", out, error)) << "byte " << i;
    }
}

// One damaged file and a fragment its error message must contain; the fragment leaves the rest of
// the wording free.
struct BadFile {
    const char* name;
    std::string text;
    const char* expected; // part of the message
};

TEST(ReplayCodec, DamagedFilesAreRefusedWithTheirLine) {
    const std::string good = ReplayCodec::write(sampleReplay());
    const std::string body = bodyOf(good);
    // Cases about the contents are sealed again after the edit, since a stale checksum would be
    // reported instead of the fault under test. Several sit just past a limit: seed 4294967296 is
    // one more than 32 bits hold, engine 3 follows the highest index 2, and frame 500 equals
    // frames, while the last valid frame is 499. Moving the first touch to frame 4 puts it after
    // the two at frame 3.
    const std::vector<BadFile> cases = {
        {"empty", "", "no checksum line"},
        {"only magic", "MORVASSO-REPLAY 1\n", "no checksum line"},
        {"no checksum", body, "checksum"},
        {"bad checksum", body + "checksum 00000000\n", "bad checksum"},
        {"short checksum", body + "checksum 1234\n", "checksum"},
        {"wrong magic", sealed(replaceOnce(body, "MORVASSO-REPLAY 1", "REPLAY 1")), ":1: not a replay"},
        {"newer format", sealed(replaceOnce(body, "MORVASSO-REPLAY 1", "MORVASSO-REPLAY 2")), "format 2"},
        {"missing key", sealed(replaceOnce(body, "seed=4000000000\n", "")), "'seed' missing"},
        {"twice", sealed(replaceOnce(body, "mode=timetrial\n", "mode=timetrial\nmode=juice\n")),
         "given twice"},
        {"unknown key", sealed(replaceOnce(body, "mode=timetrial\n", "mode=timetrial\ncolour=red\n")),
         "unknown header 'colour'"},
        {"bad mode", sealed(replaceOnce(body, "mode=timetrial", "mode=rally")), "bad value for 'mode'"},
        {"zero size", sealed(replaceOnce(body, "size=800x480", "size=0x480")), "bad value for 'size'"},
        {"engine 3", sealed(replaceOnce(body, "currentEngine=2", "currentEngine=3")), "'currentEngine'"},
        {"seed too big", sealed(replaceOnce(body, "seed=4000000000", "seed=4294967296")), "'seed'"},
        {"frames negative", sealed(replaceOnce(body, "frames=500", "frames=-5")), "'frames'"},
        {"frame past the end", sealed(replaceOnce(body, "t 499 release", "t 500 release")),
         "not below frames=500"},
        {"out of order", sealed(replaceOnce(body, "t 0 touch", "t 4 touch")), "out of frame order"},
        {"bad kind", sealed(replaceOnce(body, "t 0 touch", "t 0 press")), "unknown touch kind 'press'"},
        {"nan", sealed(replaceOnce(body, "720.25 240", "nan 240")), "finite"},
        {"huge", sealed(replaceOnce(body, "720.25 240", "1e30 240")), "finite"},
        {"short touch", sealed(replaceOnce(body, "t 0 touch 720.25 240", "t 0 touch 720.25")),
         "a touch line is"},
        {"header after touches", sealed(body + "seed=3\n"), "only touch lines"},
        {"carriage returns", sealed(replaceOnce(body, "mode=timetrial\n", "mode=timetrial\r\n")),
         "carriage return"},
        {"nul byte", std::string("MORVASSO-REPLAY 1\n\0x\nchecksum 00000000\n", 37), "NUL"},
    };
    for (const BadFile& c : cases) {
        Replay out;
        std::string error;
        EXPECT_FALSE(ReplayCodec::parse(c.text, "race.txt", out, error)) << c.name;
        // Every message must begin with the name passed to parse, which need not be a file on
        // disk. The wrong magic case also pins the line number that follows it.
        EXPECT_EQ(error.rfind("race.txt:", 0), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
}

TEST(ReplayCodec, EveryTruncationAndByteFlipIsAnsweredWithoutACrash) {
    const std::string good = ReplayCodec::write(sampleReplay());
    int refused = 0;
    // Tries every proper prefix, from the empty text up to the file less its last byte.
    for (size_t n = 0; n < good.size(); ++n) {
        Replay out;
        std::string error;
        if (!ReplayCodec::parse(good.substr(0, n), "t.txt", out, error))
            ++refused;
        // An empty error is tolerated only for the longest prefix, where n + 1 equals the file
        // size and parsing succeeds. Every shorter one must explain its refusal.
        EXPECT_FALSE(error.empty() && n + 1 < good.size());
    }
    // Only the file without its final line feed still reads.
    EXPECT_EQ(refused, static_cast<int>(good.size()) - 1);
    for (size_t i = 0; i < good.size(); ++i) {
        // The replacements include characters with a meaning in the format, a digit that can pass
        // as a valid value, and a byte outside ASCII. Acceptance is not judged here; a refusal
        // must come with a message.
        for (char c : {'\0', '\n', ' ', '=', '9', '\xff'}) {
            std::string damaged = good;
            // Writing the same byte would leave the file undamaged.
            if (damaged[i] == c)
                continue;
            damaged[i] = c;
            Replay out;
            std::string error;
            if (!ReplayCodec::parse(damaged, "f.txt", out, error)) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

// Gives each test that saves files a folder of its own. TearDown also runs after a failed ASSERT,
// so the folder goes in that case too.
class ReplayFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("replay-codec-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// save writes the version it finds in the replay, which lets the test make a file from another
// version; the refusal comes from load. The message must name the file, its version and the
// running one, so that the reader can tell which side is old.
TEST_F(ReplayFiles, AReplayOfAnotherVersionIsRefusedByName) {
    Replay r = sampleReplay();
    r.version = "0.0.1-old";
    const std::string path = (dir / "old.txt").string();
    std::string error;
    ASSERT_TRUE(ReplayCodec::save(r, path, error)) << error;
    Replay out;
    EXPECT_FALSE(ReplayCodec::load(path, out, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("0.0.1-old"), std::string::npos) << error;
    EXPECT_NE(error.find(ReplayCodec::gameVersion()), std::string::npos) << error;
}

TEST_F(ReplayFiles, SavingReplacesTheFileWholeAndLeavesNoTemporary) {
    const std::string path = (dir / "replay_last.txt").string();
    std::string error;
    Replay first = sampleReplay();
    ASSERT_TRUE(ReplayCodec::save(first, path, error)) << error;
    Replay second = sampleReplay();
    second.frames = 7;
    // The touches have to go along with the lower frame count: one at frame 499 is not below
    // frames=7, and load would refuse the file. The second file is also shorter, so remains of the
    // first would be noticed.
    second.events.clear();
    ASSERT_TRUE(ReplayCodec::save(second, path, error)) << error;
    Replay out;
    ASSERT_TRUE(ReplayCodec::load(path, out, error)) << error;
    EXPECT_EQ(out.frames, 7);
    EXPECT_TRUE(out.events.empty());
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    // A file that does not exist is reported through the return value and the message, like a
    // damaged one.
    EXPECT_FALSE(ReplayCodec::load((dir / "missing.txt").string(), out, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
}
