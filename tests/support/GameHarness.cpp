// The fixture drives a HeadlessSession and adds what only tests need: a captured log, a
// failing missing-frame handler, a private data folder and the leak check at the end.
#include "GameHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "HeadlessSession.h"
#include "RecordingHostDialogs.h"
#include "SceneQuery.h"
#include "StateDump.h"
#include "app/GameApp.h"
#include "race/GameScene.h"

namespace {

// mkdtemp writes the final name into the string's own buffer. An empty result means failure, which
// the constructor reports and the destructor checks before deleting anything.
std::string makeTemporaryDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvasso-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return std::string();
    return pattern;
}

} // namespace

// liveAtStart and previousSink keep process-wide state from before the fixture, for the destructor
// to compare with and put back.
struct GameHarness::Impl {
    std::string dataDir;
    long liveAtStart = 0;
    std::vector<engine::LogLine> logs;
    engine::LogSink previousSink;
    std::unique_ptr<HeadlessSession> session;
};

// The order matters: objects are counted before the game creates any, and the log sink, frame
// handler and saved game are in place before launch, so that startup itself is covered.
GameHarness::GameHarness(const HarnessOptions& o) : impl_(std::make_unique<Impl>()) {
    impl_->liveAtStart = engine::Ref::liveCount();
    impl_->dataDir = makeTemporaryDir();
    if (impl_->dataDir.empty())
        ADD_FAILURE() << "cannot create a temporary data folder";
    // The sink holds a pointer to the heap-allocated Impl, so it must be replaced before impl_ is
    // destroyed; the destructor does that.
    Impl* impl = impl_.get();
    impl_->previousSink =
        engine::setLogSink([impl](const engine::LogLine& line) { impl->logs.push_back(line); });
    // The frame cache is shared by the whole process, so the handler is set in both cases rather
    // than inherited from earlier code. Two harnesses alive at once would overwrite each other's.
    if (o.strictFrames) {
        engine::SpriteFrameCache::shared().setMissingFrameHandler(
            [](const std::string& name) { ADD_FAILURE() << "missing sprite frame: " << name; });
    } else {
        engine::SpriteFrameCache::shared().setMissingFrameHandler(nullptr);
    }
    if (!o.savedGame.empty()) {
        // Binary mode keeps the bytes as given, and the temporary stream is flushed and closed at
        // the end of this statement, before the session launches.
        std::ofstream(impl_->dataDir + "/tmpfile", std::ios::binary) << o.savedGame;
    }

    HeadlessSession::Options s;
    s.width = o.width;
    s.height = o.height;
    s.dataDir = impl_->dataDir;
    s.leaderboard = o.leaderboard;
    impl_->session = std::make_unique<HeadlessSession>(s);
    impl_->session->launch();
}

// The session goes first, because the checks below ask what is left after the game has ended. Its
// shutdown still runs with the capturing sink and the frame handler installed.
GameHarness::~GameHarness() {
    impl_->session.reset();
    engine::SpriteFrameCache::shared().setMissingFrameHandler(nullptr);
    engine::setLogSink(impl_->previousSink);
    EXPECT_EQ(GameApp::sharedDelegate(), nullptr) << "the GameApp outlived the game";
    EXPECT_EQ(GameScene::sharedScene(), nullptr) << "a race outlived the game";
    // Compared with the count at construction, not with zero, so objects that existed before the
    // harness are not reported as leaks.
    EXPECT_EQ(engine::Ref::liveCount(), impl_->liveAtStart)
        << "engine objects leaked past the end of the game";
    std::error_code ec;
    if (!impl_->dataDir.empty())
        std::filesystem::remove_all(impl_->dataDir, ec);
}

void GameHarness::advance(int frames) {
    impl_->session->advance(frames);
}

// Rounds to the nearest whole frame, as truncating would lose one when the float division gives
// 29.9999 instead of 30. Less than half a frame advances nothing.
void GameHarness::advanceSeconds(float s) {
    advance(static_cast<int>(std::lround(s / HeadlessSession::kFrameSeconds)));
}

void GameHarness::touch(float x, float y) {
    impl_->session->touch(x, y);
}
void GameHarness::move(float x, float y) {
    impl_->session->move(x, y);
}
void GameHarness::release() {
    impl_->session->release();
}
void GameHarness::tap(float x, float y) {
    impl_->session->tap(x, y);
}
bool GameHarness::tapItem(const std::string& normalFrame) {
    return impl_->session->tapItem(normalFrame);
}
bool GameHarness::tapItem(const std::string& normalFrame, int occurrence) {
    return impl_->session->tapItem(normalFrame, occurrence);
}

std::vector<MenuItemInfo> GameHarness::menuItems() const {
    return SceneQuery::menuItems();
}
engine::Node* GameHarness::findByTag(int tag) const {
    return SceneQuery::findByTag(tag);
}
engine::Sprite* GameHarness::findByFrame(const std::string& frame) const {
    return SceneQuery::findByFrame(frame);
}
std::vector<engine::Sprite*> GameHarness::findAllByFrame(const std::string& frame) const {
    return SceneQuery::findAllByFrame(frame);
}
std::string GameHarness::runningLayerClass() const {
    return SceneQuery::runningLayerClass();
}

void GameHarness::skipToMainMenu() {
    // Both splashes together take a few seconds; a minute means they are stuck.
    for (int frame = 0; frame < 60 * 60; ++frame) {
        // Tested before advancing, so no frame is spent when the menu is already showing.
        if (runningLayerClass() == "MainMenuScene")
            return;
        advance(1);
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller carries on without
    // the main menu.
    ADD_FAILURE() << "the main menu never opened; still showing " << runningLayerClass();
}

GameScene* GameHarness::startRace(kGameMode mode) {
    return impl_->session->startRace(mode);
}
GameScene* GameHarness::race() const {
    return SceneQuery::runningRace();
}
GameApp* GameHarness::app() const {
    return GameApp::sharedDelegate();
}
engine::RecordingAudioBackend& GameHarness::audio() {
    return impl_->session->audio();
}
RecordingHostDialogs* GameHarness::dialogs() const {
    return impl_->session->dialogs();
}

// Refers to the live list, not a snapshot: further log lines can move its elements, and clearLogs
// empties it.
const std::vector<engine::LogLine>& GameHarness::logs() const {
    return impl_->logs;
}

// Searches every line since construction or the last clearLogs, with case significant. Call
// clearLogs first to test only what a later step logs.
bool GameHarness::logged(const std::string& substring) const {
    for (const engine::LogLine& line : impl_->logs)
        if (line.text.find(substring) != std::string::npos)
            return true;
    return false;
}

void GameHarness::clearLogs() {
    impl_->logs.clear();
}

std::string GameHarness::dataDir() const {
    return impl_->dataDir;
}

// Reads the same file the constructor fills from savedGame. A file that does not exist gives an
// empty string, just as an empty file does.
std::string GameHarness::savedGameText() const {
    std::ifstream in(impl_->dataDir + "/tmpfile", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string GameHarness::dumpJson() const {
    return StateDump::line();
}

// Counts engine objects across the whole process, so compare two readings rather than relying on
// one absolute number.
long GameHarness::liveObjects() {
    return engine::Ref::liveCount();
}
