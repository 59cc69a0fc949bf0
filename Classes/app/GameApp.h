// The one application object: answers the host's launch, background and foreground
// events and holds every piece of state that outlives a scene (profile, progress,
// and the level/score a race hands to its next level).
#pragma once
#include <engine/Director.h>

#include "app/AvailableRes.h"
#include "ghost/GhostKeeper.h"

class GameApp : public engine::Application {
  public:
    GameApp();
    ~GameApp() override;
    static GameApp* sharedDelegate();

    bool initInstance() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    void setLevel(int l) { level = l; }
    int getLevel() const { return level; }
    void setTmpScore(int s) { tmpScore = s; }
    int getTmpScore() const { return tmpScore; }
    float getPTM_RATIO() const { return PTM_RATIO; }
    int getDISTANCE_FACTOR_BATTERIES() const { return DISTANCE_FACTOR_BATTERIES; }
    int getMAX_COUNTER_BETTERIES() const { return MAX_COUNTER_BETTERIES; }
    float getWidthScale() const { return widthScale; }
    float getHeightScale() const { return heightScale; }
    bool getGotResolution() const { return gotResolution; }
    // The chosen profile's size (not the window's): scenes lay out in it.
    engine::Size getSize() const;

    void playEffect(const char* file);
    // The end of the splashes: the saved music and effects volumes, then the looping
    // background music. Runs once per launch, whichever comes first: the splashes ending or
    // the game going to the background before they do.
    void startMusic();
    void killGame();
    void saveGame(bool newJuiceBest, bool newTimeTrialBest);
    void loadGame();
    void stablishDefaultDeviceResolution();

    // State, in declaration order; scenes read and write it directly.
    AvailableRes* resolution = nullptr; // owned
    float heightScale = 1;
    float widthScale = 1;
    bool gotResolution = false;
    float PTM_RATIO = 32;
    int DISTANCE_FACTOR_BATTERIES = 6;
    int MAX_COUNTER_BETTERIES = 60;
    int currentEngine = 0;
    int currentTires = 0;
    bool purchasedEngines[3] = {true, false, false};
    bool purchasedTires[3] = {true, false, false};
    int totalMoney = 0;
    int maxscore = 0;
    int timeTrialMaxScore = 0;
    bool settingAudio = true;
    bool settingEffect = true;
    int isProfileUpdated = 0;
    int level = 1;
    int tmpScore = 0;
    bool inGameScene = false;
    bool musicStarted = false;

    // The ghost setting, the run being recorded and the best runs kept (not in tmpfile).
    GhostKeeper ghosts;
};
