// Music and sound effects on or off, saved when the player leaves through Back; the ghost
// car on or off, kept at once.
#pragma once
#include <engine/Engine.h>

#include <vector>

class SettingsScene : public engine::Layer {
  public:
    static constexpr int kControlsMenuTag = 321;

    static engine::RefPtr<engine::Scene> scene();
    static engine::RefPtr<SettingsScene> create();
    ~SettingsScene() override;
    bool init() override;

    void loadSpritesSheets();
    void loadControls();
    void updateStates();
    void actionBack();
    void onAudioOn();
    void onAudioOff();
    void onControlOn();
    void onControlOff();
    // The ghost car in races, on or off: kept in the data folder at once.
    void onGhostOn();
    void onGhostOff();

    // Where keys drive the game: a button that opens the controls page.
    void showControlsPage();
    bool navigationKey(engine::NavKey key) override;
    engine::MenuItem* defaultNavigationItem(const std::vector<engine::MenuItem*>& items) override;

    engine::Menu* controlsMenu = nullptr;
    engine::MenuItemImage* audioOnButton = nullptr;
    engine::MenuItemImage* audioOffButton = nullptr;
    engine::MenuItemImage* effectOnButton = nullptr;
    engine::MenuItemImage* effectOffButton = nullptr;
    engine::Menu* ghostMenu = nullptr;
    engine::MenuItemImage* ghostOnButton = nullptr;
    engine::MenuItemImage* ghostOffButton = nullptr;
    engine::Menu* controlsPageMenu = nullptr; // null where keys do not drive the game

  private:
    bool backFromControlsPage_ = false;
};
