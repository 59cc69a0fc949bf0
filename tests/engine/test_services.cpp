// The small services: the log and its sink, the recording audio backend behind the audio
// facade, resource paths, and opening a URL through the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine/Audio.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

using namespace engine;

namespace {

// Exercises services shared by the whole process by swapping in something observable: a log sink
// that stores lines, an audio backend that lists its calls, a URL opener that notes addresses, and
// a temporary resource root. Such settings outlive a test, so what is swapped in has to be put
// back or detached at the end. The log fixture does this for the sink by saving the previous one
// in SetUp and restoring it in TearDown, and the tests that change the sink again restore the
// fixture's own.
class CapturedLog : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = setLogSink([this](const LogLine& l) { lines.push_back(l); });
    }
    void TearDown() override { setLogSink(previous); }
    LogSink previous;
    std::vector<LogLine> lines;
};

TEST_F(CapturedLog, FormatsPrintfStyleAndKeepsTheTag) {
    log("GameScene :: Constructor. inGameScene = %d", 1);
    logTagged("libScoreLoopHelper", "score %s %.1f\n", "sent", 2.5);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].tag, "");
    EXPECT_EQ(lines[0].text, "GameScene :: Constructor. inGameScene = 1");
    EXPECT_EQ(lines[1].tag, "libScoreLoopHelper");
    // The newline at the end of the format is dropped, so the sink decides how lines are
    // separated.
    EXPECT_EQ(lines[1].text, "score sent 2.5");
}

TEST_F(CapturedLog, ProblemsCarryTheirLevel) {
    log("GameApp :: applicationDidFinishLaunching");
    logWarning("%s: cannot read file", "click.mp3");
    logError("no %s", "context");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, LogLevel::Debug);
    EXPECT_EQ(lines[1].level, LogLevel::Warning);
    EXPECT_EQ(lines[1].text, "click.mp3: cannot read file");
    EXPECT_EQ(lines[2].level, LogLevel::Error);
    EXPECT_EQ(lines[2].text, "no context");
}

TEST_F(CapturedLog, ASinkThatLogsGetsBothLinesWhole) {
    // A sink may log from inside itself; the inner line must not overwrite the outer one.
    std::vector<std::string> seen;
    LogSink outer = setLogSink([&seen](const LogLine& l) {
        // The test on the text ends the nesting: the inner line does not match, so the sink logs
        // once more and no further.
        if (l.text == "outer line")
            log("inner line");
        seen.push_back(l.text);
    });
    log("outer line");
    // The temporary sink refers to the local list, so the fixture's sink goes back as soon as the
    // logging is done.
    setLogSink(outer);
    ASSERT_EQ(seen.size(), 2u);
    // The inner call finishes before the outer one stores its text, which puts the inner line
    // first. The outer text must still be intact by then.
    EXPECT_EQ(seen[0], "inner line");
    EXPECT_EQ(seen[1], "outer line");
}

TEST_F(CapturedLog, CutsVeryLongLines) {
    const std::string longText(10000, 'x');
    log("%s", longText.c_str());
    ASSERT_EQ(lines.size(), 1u);
    // The 10000 characters are cut to 4096, and the line is still delivered rather than dropped.
    EXPECT_EQ(lines[0].text.size(), 4096u);
}

TEST_F(CapturedLog, SetSinkReturnsThePreviousOneAndNullDiscards) {
    // The returned sink is the fixture's own, kept here so that it can be installed again.
    LogSink mine = setLogSink(nullptr);
    log("dropped");
    EXPECT_TRUE(lines.empty());
    setLogSink(mine);
    log("kept");
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(CapturedLog, EnabledExactlyWhileASinkIsInstalled) {
    EXPECT_TRUE(logEnabled());
    LogSink mine = setLogSink(nullptr);
    EXPECT_FALSE(logEnabled());
    log("dropped %d %f", 1, 2.0);
    setLogSink(mine);
    EXPECT_TRUE(logEnabled());
    log("kept %d", 3);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "kept 3");
}

TEST_F(CapturedLog, OpenUrlUsesTheHostOrSaysItCannot) {
    Platform::setUrlOpener(nullptr);
    EXPECT_FALSE(Platform::openURL("https://example.org/morvasso"));
    ASSERT_EQ(lines.size(), 1u);
    // Without an opener the address goes to the log, so it is not lost when the call returns
    // false.
    EXPECT_NE(lines[0].text.find("https://example.org/morvasso"), std::string::npos);
    std::vector<std::string> opened;
    Platform::setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(Platform::openURL("https://example.org/page"));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/page"}));
    // The opener holds a reference to the local list and must be removed before that list goes out
    // of scope.
    Platform::setUrlOpener(nullptr);
}

TEST(DefaultLogSink, WritesTagAndTextToStandardError) {
    ::testing::internal::CaptureStderr();
    logToStderr(LogLine{"tag", "text"});
    logToStderr(LogLine{"", "plain"});
    // The tag and its colon appear only when the tag is not empty.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tag: text\nplain\n");
}

TEST(AudioRecording, FacadeKeepsVolumesAndForwardsEveryCall) {
    AudioEngine& audio = AudioEngine::shared();
    // The test keeps its own share of the backend so that it can read the recorded calls and state
    // while the facade uses it.
    auto backend = std::make_shared<RecordingAudioBackend>();
    audio.setBackend(backend);
    audio.preloadEffect("click.mp3");
    audio.playEffect("click.mp3");
    audio.playEffect("engine.wav", true);
    audio.pauseAllEffects();
    // No loop argument is given, yet the recorded call ends in "loop": music loops by default,
    // whereas an effect has to ask for it.
    audio.playBackgroundMusic("bg_01.wav");
    audio.setBackgroundMusicVolume(0.3f);
    audio.setEffectsVolume(0);
    audio.pauseBackgroundMusic();
    EXPECT_TRUE(backend->musicPaused);
    audio.resumeBackgroundMusic();
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"preloadEffect click.mp3", "playEffect click.mp3",
                                                        "playEffect engine.wav loop", "pauseAllEffects",
                                                        "playBackgroundMusic bg_01.wav loop",
                                                        "setBackgroundMusicVolume 0.3", "setEffectsVolume 0",
                                                        "pauseBackgroundMusic", "resumeBackgroundMusic"}));
    EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.3f);
    EXPECT_FLOAT_EQ(backend->musicVolume, 0.3f);
    EXPECT_EQ(audio.getEffectsVolume(), 0);
    EXPECT_EQ(backend->music, "bg_01.wav");
    EXPECT_TRUE(backend->musicPlaying);
    EXPECT_FALSE(backend->musicPaused);
    audio.stopBackgroundMusic();
    EXPECT_FALSE(backend->musicPlaying);

    // With the backend gone the facade still stores volumes itself, so the setter and getter below
    // agree. Ending on volume 1 keeps the 0 and 0.3 set above from reaching later users of the
    // shared object.
    audio.setBackend(nullptr);
    audio.playEffect("click.mp3"); // no backend: silence, no crash
    audio.setEffectsVolume(1);
    EXPECT_EQ(audio.getEffectsVolume(), 1);
    audio.setBackgroundMusicVolume(1);
}

TEST(ResourcePaths, RelativeNamesJoinTheRootAbsoluteOnesPassThrough) {
    FileUtils& files = FileUtils::shared();
    // The root belongs to a shared object, so it is saved here and restored on the last line.
    const std::string saved = files.getResourceRoot();
    files.setResourceRoot("/opt/morvasso/res");
    EXPECT_EQ(files.fullPathForFilename("fonts/arial.ttf"), "/opt/morvasso/res/fonts/arial.ttf");
    EXPECT_EQ(files.fullPathForFilename("/tmp/x.png"), "/tmp/x.png");
    // A root that already ends in a slash must not produce a double one.
    files.setResourceRoot("/opt/morvasso/res/");
    EXPECT_EQ(files.fullPathForFilename("a.png"), "/opt/morvasso/res/a.png");

    const std::string dir = ::testing::TempDir();
    files.setResourceRoot(dir);
    { std::ofstream(dir + "/present.txt") << "x"; }
    // The temporary stream above is closed at the end of its own statement, so the file is
    // complete before it is looked for.
    EXPECT_TRUE(files.isFileExist("present.txt"));
    EXPECT_FALSE(files.isFileExist("absent.txt"));
    EXPECT_FALSE(files.isFileExist("")); // the folder itself is not a file
    std::remove((dir + "/present.txt").c_str());
    files.setResourceRoot(saved);
}

} // namespace
