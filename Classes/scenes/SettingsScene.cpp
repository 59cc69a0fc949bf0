// Music and sound effects on or off: two radio groups whose changes act on the audio
// player's volumes at once and reach the saved-game file when the player leaves by Back.
#include "scenes/SettingsScene.h"

#include <algorithm>

#include "app/GameApp.h"
#include "app/ProfileAssets.h"
#include "scenes/ControlsPage.h"
#include "scenes/MainMenuScene.h"

namespace {

// Builds the settings screen and turns its button presses into changes of the app's settings.
// scene() wraps a layer from create(), whose init() loads the sprite sheet, lays out the pictures
// and buttons, and then paints each on/off pair from the state held in GameApp. The layer keeps no
// copy of the settings: a press writes to GameApp, repaints its own pair and, for sound, sets the
// audio engine's volume. Where keys drive the game, a further button opens the controls page over
// this layer, and the menus underneath stay disabled until that page calls back.
constexpr float kFadeSeconds = 0.3f;
// Turning a sound group on sets this fixed level for music and effects alike; no earlier volume is
// remembered.
constexpr float kOnVolume = 0.3f;
constexpr const char* kSelectedFrame = "settings_btn_selected.png";
constexpr const char* kDeselectedFrame = "settings_btn_deselected.png";

// The radio look of one group: the active option's button carries the selected frame.
// Each change gets fresh sprites, so no look is shared between two buttons.
void showGroup(engine::MenuItemImage* onButton, engine::MenuItemImage* offButton, bool on) {
    // Only the normal image changes, so the pressed image given at creation stays. With `on`
    // false, the On button gets the deselected frame and the Off button the selected one.
    onButton->setNormalImage(
        engine::Sprite::createWithSpriteFrameName(on ? kSelectedFrame : kDeselectedFrame).get());
    offButton->setNormalImage(
        engine::Sprite::createWithSpriteFrameName(on ? kDeselectedFrame : kSelectedFrame).get());
}

} // namespace

engine::RefPtr<engine::Scene> SettingsScene::scene() {
    // Unlike the other screens it keeps the frames already loaded and only adds its own.
    auto scene = engine::Scene::create();
    // If the layer cannot be made, the caller still gets a scene, only an empty one.
    if (auto layer = create())
        scene->addChild(layer);
    return scene;
}

engine::RefPtr<SettingsScene> SettingsScene::create() {
    // Hands out a layer only after init() has succeeded; on failure the half-built layer is
    // dropped and the caller gets null.
    auto layer = engine::makeRef<SettingsScene>();
    if (!layer->init())
        return nullptr;
    return layer;
}

SettingsScene::~SettingsScene() = default;

bool SettingsScene::init() {
    if (!engine::Layer::init())
        return false;
    GameApp* app = GameApp::sharedDelegate();
    const engine::Size size = app->getSize();

    // Must come before any sprite or button is made, since those look their frames up by name in
    // the shared cache.
    loadSpritesSheets();

    struct Placed {
        const char* frame;
        // With the anchor at the corner, these place a picture's lower left corner: on a profile
        // 1000 wide, x = 0.21 puts the left edge at 210.
        float x, y; // fractions of the profile size
    };
    for (const Placed& p :
         {Placed{"settings_background.png", 0, 0}, Placed{"settings_imgtxt_audio.png", 0.21f, 0.6f},
          Placed{"settings_imgtxt_effect.png", 0.5f, 0.6f}, Placed{"settings_imgtxt_on.png", 0.3f, 0.45f},
          Placed{"settings_imgtxt_off.png", 0.3f, 0.29f}, Placed{"settings_imgtxt_on.png", 0.6f, 0.45f},
          Placed{"settings_imgtxt_off.png", 0.6f, 0.29f}, Placed{"settings_imgtxt_ghost.png", 0.2f, 0.07f},
          Placed{"settings_imgtxt_on.png", 0.55f, 0.07f}, Placed{"settings_imgtxt_off.png", 0.78f, 0.07f}}) {
        auto sprite = engine::Sprite::createWithSpriteFrameName(p.frame);
        sprite->setAnchorPoint(engine::Vec2(0, 0));
        sprite->setPosition(p.x * size.width, p.y * size.height);
        addChild(sprite, 0);
    }

    // Sets the button pointers that updateStates() dereferences, so the two calls cannot change
    // places.
    loadControls();
    updateStates();
    setNavigationEnabled(true);
    // Elsewhere controlsPageMenu stays null, which is why each later use of it is guarded.
    if (engine::Platform::hasKeyControls()) {
        auto open = engine::MenuItemImage::createWithFrames("settings_btn_controls_normal.png",
                                                            "settings_btn_controls_selected.png",
                                                            [this] { showControlsPage(); });
        open->setAnchorPoint(engine::Vec2(0, 0));
        open->setPosition(0.74f * size.width, 0.29f * size.height);
        auto menu = engine::Menu::createWith(open);
        menu->setAnchorPoint(engine::Vec2(0, 0));
        menu->setPosition(0, 0);
        addChild(menu, 5);
        controlsPageMenu = menu.get();
    }

    setAnchorPoint(engine::Vec2(0, 0));
    // Positions were worked out in profile units. A window that matches no profile stretches the
    // whole layer, each axis by its own factor: with a width scale of 1.5, a picture at x = 210
    // appears at 315.
    if (!app->getGotResolution()) {
        setScaleX(app->getWidthScale());
        setScaleY(app->getHeightScale());
    }
    return true;
}

void SettingsScene::loadSpritesSheets() {
    const int width = int(GameApp::sharedDelegate()->getSize().width);
    const std::string sheet = profile_assets::sheetFile("settings_sheet_000", width);
    if (!sheet.empty())
        engine::SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);
}

void SettingsScene::loadControls() {
    const engine::Size size = GameApp::sharedDelegate()->getSize();
    auto back = engine::MenuItemImage::createWithFrames(
        "settings_btn_back_normal.png", "settings_btn_back_selected.png", [this] { actionBack(); });
    // Every option starts out looking deselected, with the selected frame as its pressed look;
    // updateStates() then marks the active ones.
    auto option = [](engine::MenuItem::Callback cb) {
        return engine::MenuItemImage::createWithFrames(kDeselectedFrame, kSelectedFrame, std::move(cb));
    };
    auto audioOn = option([this] { onAudioOn(); });
    auto audioOff = option([this] { onAudioOff(); });
    auto effectOn = option([this] { onControlOn(); });
    auto effectOff = option([this] { onControlOff(); });

    auto menu = engine::Menu::createWith(back, audioOn, audioOff, effectOn, effectOff);
    struct Place {
        engine::MenuItemImage* button;
        float x, y;
    };
    // Each option lines up with its word in init()'s table: the music On button at 0.2, 0.45
    // stands left of the word at 0.3, 0.45. Moving one means moving the other.
    for (const Place& p : {Place{back.get(), 0.001f, 0.25f}, Place{audioOn.get(), 0.2f, 0.45f},
                           Place{audioOff.get(), 0.2f, 0.29f}, Place{effectOn.get(), 0.5f, 0.45f},
                           Place{effectOff.get(), 0.5f, 0.29f}}) {
        p.button->setAnchorPoint(engine::Vec2(0, 0));
        p.button->setPosition(p.x * size.width, p.y * size.height);
    }
    menu->setAnchorPoint(engine::Vec2(0, 0));
    menu->setPosition(0, 0);
    addChild(menu, 5, kControlsMenuTag);

    controlsMenu = menu.get();

    // The ghost's pair lies in a row along the bottom, apart from the two sound groups.
    auto ghostOn = option([this] { onGhostOn(); });
    auto ghostOff = option([this] { onGhostOff(); });
    for (const Place& p : {Place{ghostOn.get(), 0.46f, 0.06f}, Place{ghostOff.get(), 0.69f, 0.06f}}) {
        p.button->setAnchorPoint(engine::Vec2(0, 0));
        p.button->setPosition(p.x * size.width, p.y * size.height);
    }
    auto ghosts = engine::Menu::createWith(ghostOn, ghostOff);
    ghosts->setAnchorPoint(engine::Vec2(0, 0));
    ghosts->setPosition(0, 0);
    addChild(ghosts, 5);
    ghostMenu = ghosts.get();
    ghostOnButton = ghostOn.get();
    ghostOffButton = ghostOff.get();

    // Plain pointers that own nothing; the handlers use them to repaint a pair without searching
    // the menus.
    audioOnButton = audioOn.get();
    audioOffButton = audioOff.get();
    effectOnButton = effectOn.get();
    effectOffButton = effectOff.get();
}

// Needs the buttons from loadControls(). It runs once, from init(), because each handler later
// repaints its own pair.
void SettingsScene::updateStates() {
    GameApp* app = GameApp::sharedDelegate();
    showGroup(audioOnButton, audioOffButton, app->settingAudio);
    showGroup(effectOnButton, effectOffButton, app->settingEffect);
    showGroup(ghostOnButton, ghostOffButton, app->ghosts.enabled());
}

// Reached from both the back button and the Back key, so either way out saves before the scene is
// replaced.
void SettingsScene::actionBack() {
    GameApp::sharedDelegate()->saveGame(false, false);
    engine::AudioEngine::shared().playEffect("click.mp3");
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(kFadeSeconds, MainMenuScene::scene().get(), engine::Color3B(0, 0, 0)));
}

void SettingsScene::onAudioOn() {
    GameApp* app = GameApp::sharedDelegate();
    app->playEffect("click.mp3");
    app->settingAudio = true;
    showGroup(audioOnButton, audioOffButton, true);
    engine::AudioEngine::shared().setBackgroundMusicVolume(kOnVolume);
}

// Only the volume drops to zero; the track is not stopped here, so onAudioOn() has only to raise
// the volume again.
void SettingsScene::onAudioOff() {
    GameApp* app = GameApp::sharedDelegate();
    app->settingAudio = false;
    showGroup(audioOnButton, audioOffButton, false);
    engine::AudioEngine::shared().setBackgroundMusicVolume(0);
}

// Serves the sound-effects pair, not the controls page.
void SettingsScene::onControlOn() {
    GameApp* app = GameApp::sharedDelegate();
    app->playEffect("click.mp3");
    app->settingEffect = true;
    showGroup(effectOnButton, effectOffButton, true);
    engine::AudioEngine::shared().setEffectsVolume(kOnVolume);
}

void SettingsScene::onControlOff() {
    GameApp* app = GameApp::sharedDelegate();
    // The click is requested before the effects volume goes to zero below.
    app->playEffect("click.mp3");
    app->settingEffect = false;
    showGroup(effectOnButton, effectOffButton, false);
    engine::AudioEngine::shared().setEffectsVolume(0);
}

void SettingsScene::onGhostOn() {
    GameApp* app = GameApp::sharedDelegate();
    app->playEffect("click.mp3");
    // No volume is involved: the ghosts object holds the switch, and updateStates() reads it back
    // through enabled().
    app->ghosts.setEnabled(true);
    showGroup(ghostOnButton, ghostOffButton, true);
}

void SettingsScene::onGhostOff() {
    GameApp* app = GameApp::sharedDelegate();
    app->playEffect("click.mp3");
    app->ghosts.setEnabled(false);
    showGroup(ghostOnButton, ghostOffButton, false);
}

void SettingsScene::showControlsPage() {
    GameApp::sharedDelegate()->playEffect("click.mp3");
    // A page already open is found by its tag, so a second press cannot stack another on top.
    if (getChildByTag(ControlsPage::kTag))
        return;
    // Undoes the disabling below, menu for menu; a menu added to one list must be added to the
    // other or it stays dead after the page closes.
    auto reopen = [this] {
        controlsMenu->setTouchEnabled(true);
        ghostMenu->setTouchEnabled(true);
        if (controlsPageMenu)
            controlsPageMenu->setTouchEnabled(true);
        backFromControlsPage_ = true;
    };
    auto page = ControlsPage::create(reopen);
    // Leaving before any menu is disabled keeps the screen usable when the page cannot be made.
    if (!page)
        return;
    // The page covers the screen: the buttons under it wait until it closes.
    controlsMenu->setTouchEnabled(false);
    ghostMenu->setTouchEnabled(false);
    if (controlsPageMenu)
        controlsPageMenu->setTouchEnabled(false);
    addChild(page, ControlsPage::kZOrder, ControlsPage::kTag);
}

bool SettingsScene::navigationKey(engine::NavKey key) {
    // Other keys are reported as not handled.
    if (key != engine::NavKey::Back)
        return false;
    actionBack();
    return true;
}

engine::MenuItem* SettingsScene::defaultNavigationItem(const std::vector<engine::MenuItem*>& items) {
    // Back from the controls page: its button; else the music option in force, so that a
    // first Enter changes nothing.
    if (backFromControlsPage_ && controlsPageMenu && !controlsPageMenu->items().empty()) {
        // The flag works once: it is cleared even if the button turns out not to be among the
        // items offered, and later calls fall through to the music option.
        backFromControlsPage_ = false;
        engine::MenuItem* button = controlsPageMenu->items().front();
        if (std::find(items.begin(), items.end(), button) != items.end())
            return button;
    }
    engine::MenuItem* active = GameApp::sharedDelegate()->settingAudio ? audioOnButton : audioOffButton;
    // A button is returned only if it is in the list offered; otherwise the base layer chooses.
    if (std::find(items.begin(), items.end(), active) != items.end())
        return active;
    return engine::Layer::defaultNavigationItem(items);
}
