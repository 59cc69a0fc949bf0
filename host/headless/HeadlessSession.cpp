// Set-up and driving of the windowless game.
#include "HeadlessSession.h"

#include <unistd.h>

#include "HttpTransport.h"
#include "LoggingHostDialogs.h"
#include "PhysicsBuild.h"
#include "SceneQuery.h"
#include "ScoreloopClient.h"
#include "app/AppEntry.h"
#include "app/FileOperation.h"
#include "app/GameApp.h"
#include "race/GameScene.h"

HeadlessSession::HeadlessSession(const Options& options)
    : options_(options), audio_(std::make_shared<engine::RecordingAudioBackend>()) {
    // Tests may start the game themselves; it is shut down with the session either way.
    setup_.shutDownGameOnExit();
    setup_.useFolders(options_.dataDir, options_.resourceDir.empty() ? std::string(MORVASSO_RESOURCE_DIR)
                                                                     : options_.resourceDir);
    setup_.useAudio(audio_);
    // Drops whatever was recorded while the backend was being installed, so the list starts empty
    // for the session's user.
    audio_->calls.clear();

    dialogs_ = options_.logDialogs ? std::make_shared<LoggingHostDialogs>()
                                   : std::make_shared<RecordingHostDialogs>();
    setup_.useDialogs(dialogs_);
    // Nothing is opened: the address is logged and the game is told that it worked.
    setup_.useUrlOpener([](const std::string& url) {
        engine::log("headless: openURL %s", url.c_str());
        return true;
    });
    if (options_.leaderboard) {
        setup_.useLeaderboard(options_.leaderboardUrl);
        http_ = setup_.http();
    }
}

HeadlessSession::~HeadlessSession() = default;

// Ends when the transport is idle or the frames run out, and at once when there is no transport.
// At 5 ms a frame, the default 10800 frames allow at least 54 seconds. Running out is not
// reported; http() still shows whether it is busy.
void HeadlessSession::settleSubmissions(long maxFrames) {
    // The service answers in real time, not in frames: a frame here also waits a little.
    for (long i = 0; i < maxFrames && http_ && http_->busy(); ++i) {
        advance(1);
        usleep(5000);
    }
}

void HeadlessSession::launch() {
    setup_.startGame(options_.width, options_.height);
}

// The observer hears of a frame after the main loop has run it, so touches sent between two calls
// come before the next frame's end.
void HeadlessSession::advance(int frames) {
    engine::Director* director = engine::Director::getInstance();
    for (int i = 0; i < frames; ++i) {
        director->mainLoop(kFrameSeconds);
        if (observer_)
            observer_->frameEnded();
    }
}

// There is one finger, with id 0. A second touch while it is down first ends the old one where it
// was last seen, so the game does not get two beginnings in a row.
void HeadlessSession::touch(float x, float y) {
    if (touching_)
        release();
    touching_ = true;
    finger_ = engine::Vec2(x, y);
    // The observer is told before the director, here and in move and release, so it knows of a
    // touch before the game reacts to it.
    if (observer_)
        observer_->touchDelivered(Replay::Touch::Began, x, y);
    engine::Director::getInstance()->handleTouchesBegan({0}, {finger_});
}

void HeadlessSession::move(float x, float y) {
    if (!touching_)
        return;
    // Remembered because release takes no position and lifts the finger at the last one.
    finger_ = engine::Vec2(x, y);
    if (observer_)
        observer_->touchDelivered(Replay::Touch::Moved, x, y);
    engine::Director::getInstance()->handleTouchesMoved({0}, {finger_});
}

void HeadlessSession::release() {
    if (!touching_)
        return;
    touching_ = false;
    if (observer_)
        observer_->touchDelivered(Replay::Touch::Ended, finger_.x, finger_.y);
    engine::Director::getInstance()->handleTouchesEnded({0}, {finger_});
}

void HeadlessSession::tap(float x, float y) {
    touch(x, y);
    // Gives the game one frame with the finger down before it is lifted.
    advance(1);
    release();
}

bool HeadlessSession::tapItem(const std::string& normalFrame, int occurrence) {
    for (const MenuItemInfo& item : SceneQuery::menuItems()) {
        // The count goes down only for items whose frame matches, because the || stops at a
        // mismatch. With occurrence 1 the first match is passed over (1 > 0, leaving 0) and the
        // second is tapped (0 > 0 is false).
        if (item.frame != normalFrame || occurrence-- > 0)
            continue;
        tap(item.rect.origin.x + item.rect.size.width / 2, item.rect.origin.y + item.rect.size.height / 2);
        return true;
    }
    return false;
}

void HeadlessSession::enterBackground() {
    if (GameApp* app = GameApp::sharedDelegate())
        app->applicationDidEnterBackground();
}

void HeadlessSession::enterForeground() {
    if (GameApp* app = GameApp::sharedDelegate())
        app->applicationWillEnterForeground();
}

GameScene* HeadlessSession::startRace(kGameMode mode) {
    // Without a running GameApp the level and score are left alone, but the scene is still
    // replaced.
    if (GameApp* app = GameApp::sharedDelegate()) {
        app->setLevel(1);
        app->setTmpScore(0);
    }
    engine::Director::getInstance()->replaceScene(GameScene::scene(mode, false));
    advance(1);
    return SceneQuery::runningRace();
}
