// The application object: lifecycle handlers, profile choice and the saved progress.
#include "app/GameApp.h"

#include <engine/Engine.h>

#include <cmath>

#include "app/FileOperation.h"
#include "app/SavedProfile.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SplashScene.h"

namespace {
// Runs the application's lifecycle around one shared GameApp, which the constructor publishes
// through this pointer. Launch loads the saved progress, picks a screen profile for the window and
// then runs the splash scene. Going to the background and coming back both drop the current race
// state and return to the main menu. Saving and loading pass through SavedProfile, which sits
// between the fields here and the record FileOperation stores.
GameApp* gSharedDelegate = nullptr;
constexpr float kMusicVolume = 0.3f;
} // namespace

GameApp::GameApp() {
    gSharedDelegate = this;
}

GameApp::~GameApp() {
    delete resolution;
    resolution = nullptr;
    // Only the registered object clears the pointer, so destroying an older GameApp does not
    // unregister a newer one.
    if (gSharedDelegate == this)
        gSharedDelegate = nullptr;
}

GameApp* GameApp::sharedDelegate() {
    return gSharedDelegate;
}

bool GameApp::initInstance() {
    return true;
}

bool GameApp::applicationDidFinishLaunching() {
    engine::log("GameApp :: applicationDidFinishLaunching");
    engine::Director* director = engine::Director::getInstance();
    // The view has to be set before stablishDefaultDeviceResolution asks the director for the
    // window size.
    director->setView(engine::View::shared());
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);

    // The settings must be loaded before startMusic can run, because it reads settingAudio and
    // settingEffect to decide the volumes.
    loadGame();
    stablishDefaultDeviceResolution();
    inGameScene = false;

    director->runWithScene(SplashScene::scene(true));
    return true;
}

void GameApp::applicationDidEnterBackground() {
    engine::log("GameApp :: applicationDidEnterBackground");
    // The score carried between levels is dropped here without a save; money and best scores stay
    // in their fields.
    tmpScore = 0;
    level = 1;
    engine::Director* director = engine::Director::getInstance();
    director->replaceScene(MainMenuScene::scene());
    director->pause();
    // Leaving during a splash skips its end, which sets the saved volumes and starts the
    // music: do it here, so the music is there (paused) to resume with the game.
    startMusic();
    engine::AudioEngine::shared().pauseBackgroundMusic();
}

void GameApp::applicationWillEnterForeground() {
    engine::log("GameApp :: applicationWillEnterForeground");
    engine::Director* director = engine::Director::getInstance();
    director->resume();
    engine::AudioEngine::shared().resumeBackgroundMusic();
    tmpScore = 0;
    level = 1;
    director->replaceScene(MainMenuScene::scene());
}

void GameApp::startMusic() {
    if (musicStarted)
        return;
    musicStarted = true;
    engine::AudioEngine& audio = engine::AudioEngine::shared();
    audio.setBackgroundMusicVolume(kMusicVolume);
    // With audio off the track still starts and loops, only at volume 0.
    if (!settingAudio)
        audio.setBackgroundMusicVolume(0);
    if (!settingEffect)
        audio.setEffectsVolume(0);
    audio.playBackgroundMusic("bg_01.wav", true);
}

engine::Size GameApp::getSize() const {
    // Until a profile has been chosen there is no size to report, so callers get a
    // default-constructed one.
    return resolution ? resolution->getDeviceSize() : engine::Size();
}

void GameApp::playEffect(const char* file) {
    // Muting is the effects volume's job (the settings set it), never this call's.
    engine::AudioEngine::shared().playEffect(file, false);
}

void GameApp::killGame() {
    engine::Director::getInstance()->end();
}

void GameApp::saveGame(bool newJuiceBest, bool newTimeTrialBest) {
    SavedProfile profile;
    profile.captureApp(*this);
    // A named variable is needed because saveFile takes its record by non-const reference.
    MvData data = profile.record();
    FileOperation::saveFile(data, newJuiceBest, newTimeTrialBest);
}

void GameApp::loadGame() {
    SavedProfile::fromRecord(FileOperation::readFile()).applyTo(*this);
    // Level and running score are not part of the saved record, so every load starts them afresh.
    level = 1;
    tmpScore = 0;
}

void GameApp::stablishDefaultDeviceResolution() {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    engine::log("wiSize.x %f winSize.y %f", win.width, win.height);
    gotResolution = false;

    // The previous profile is owned here and has to go before the pointer is overwritten, as this
    // method may run again.
    delete resolution;
    const ResolutionType type = AvailableRes::forWindow(win);
    resolution = new AvailableRes(type);
    const engine::Size size = resolution->getDeviceSize();
    gotResolution = size.width == win.width && size.height == win.height;
    // The scales map profile units to the window and are written only when the sizes differ. A
    // 960x640 window plays in 1024x768, giving heightScale 640/768 = 0.833 and widthScale 960/1024
    // = 0.9375.
    if (!gotResolution) {
        heightScale = win.height / static_cast<float>(resolution->getHeight());
        widthScale = win.width / static_cast<float>(resolution->getWidth());
    }

    PTM_RATIO = resolution->getPMT_RATIO();
    DISTANCE_FACTOR_BATTERIES = resolution->getDISTANCE_FACTOR_BATTERIES();
    MAX_COUNTER_BETTERIES = resolution->getMAX_COUNTER_BETTERIES();
    engine::log("GameApp :: PTM_RATIO %f DISTANCE_FACTOR_BATTERIES %d MAX_COUNTER_BETTERIES %d", PTM_RATIO,
                DISTANCE_FACTOR_BATTERIES, MAX_COUNTER_BETTERIES);
}
