// The hub of the game: five rows (three race modes, garage, settings) with a selection
// button each, and a bottom row with the scores, exit and social-network buttons.
#include "scenes/MainMenuScene.h"

#include <algorithm>

#include "app/GameApp.h"
#include "app/ProfileAssets.h"
#include "online/ScoreLoopHelper.h"
#include "online/Scoreloop.h"
#include "race/GameScene.h"
#include "scenes/GarageScene.h"
#include "scenes/ScoresScene.h"
#include "scenes/SettingsScene.h"

// Builds the menu as one layer and leads from it to the other screens. init() loads the sprite
// sheet, lays out the captions, then sets each row's button beside its caption, so the captions'
// list and their final positions steer everything after them. Pressing a row replaces this scene
// with a fade. The quit question is a tagged child of the layer: whether that child exists is the
// state that opening, closing and the Back key all test, and the menus underneath are switched off
// and on with it.
const char* const kMorvassoSocialPageUrl = "https://morvasso.example/community";

namespace {

constexpr float kFadeSeconds = 0.3f;
// Also spaces the score and exit buttons. The row buttons get their spacing indirectly, by copying
// the captions' heights.
constexpr float kRowPadding = 5;

void fadeTo(const engine::RefPtr<engine::Scene>& next) {
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(kFadeSeconds, next.get()));
}

// The ring of a row's button takes in the row's caption: the rectangle round both, in the
// button's own space. Both menus hang off the same layer, so layer space links them.
void setRowFocusFrame(engine::MenuItem& button, const engine::MenuItem& caption) {
    const engine::Node* buttonMenu = button.getParent();
    const engine::Node* captionMenu = caption.getParent();
    // An item has no parent until it is added to a menu. Without both menus there is no common
    // space to measure in, so the button's focus frame is left as it was.
    if (!buttonMenu || !captionMenu)
        return;
    const engine::Rect a = buttonMenu->nodeToParentTransform().applyToRect(button.rect());
    const engine::Rect b = captionMenu->nodeToParentTransform().applyToRect(caption.rect());
    // For example, a button spanning x 700 to 760 and a caption spanning 400 to 690 give left 400
    // and right 760. In the button's space the frame then starts at 400 - 700 = -300 and is 360
    // wide.
    const float left = std::min(a.getMinX(), b.getMinX()), right = std::max(a.getMaxX(), b.getMaxX());
    const float bottom = std::min(a.getMinY(), b.getMinY()), top = std::max(a.getMaxY(), b.getMaxY());
    // Layer space to the button's space: the button is not rotated or scaled, so its
    // bottom-left corner is the offset.
    engine::Rect frame(left - a.getMinX(), bottom - a.getMinY(), right - left, top - bottom);
    button.setFocusFrame(frame);
}

} // namespace

engine::RefPtr<engine::Scene> MainMenuScene::scene() {
    // Only the menu's own sheet stays loaded while the menu is shown.
    engine::SpriteFrameCache::purgeSharedSpriteFrameCache();
    auto scene = engine::Scene::create();
    auto layer = engine::makeRef<MainMenuScene>();
    // A layer that fails to initialise is left out, so the caller still gets a valid scene, only
    // an empty one.
    if (layer->init())
        scene->addChild(layer);
    return scene;
}

bool MainMenuScene::init() {
    if (!engine::Layer::init())
        return false;
    textItems.reserve(10);
    setNavigationEnabled(true);
    // Must come before the first sprite: scene() has just emptied the frame cache, and the sprites
    // below are looked up in it by frame name.
    loadSpritesSheets();

    auto background = engine::Sprite::createWithSpriteFrameName("main_menu_background.png");
    background->setAnchorPoint(engine::Vec2(0, 0));
    background->setPosition(0, 0);
    addChild(background);

    ControlBotones();

    GameApp* app = GameApp::sharedDelegate();
    // Scaling works about the anchor, so the bottom-left corner stays in place when the layer is
    // stretched below.
    setAnchorPoint(engine::Vec2(0, 0));
    if (!app->getGotResolution()) {
        setScaleX(app->getWidthScale());
        setScaleY(app->getHeightScale());
    }

    engine::AudioEngine& audio = engine::AudioEngine::shared();
    for (const char* effect : {"click.mp3", "battery_dead.mp3", "collected_battery_01.mp3",
                               "collected_battery_02.mp3", "start.wav", "end.wav", "loop.wav"})
        audio.preloadEffect(effect);

    ScoreLoopHelper::sharedHelper()->showScoreloopUserDialog();
    return true;
}

// Gives back the one reference that MostrarTextos() took on each caption. Anything added to
// textItems must therefore be retained first.
MainMenuScene::~MainMenuScene() {
    for (engine::MenuItem* item : textItems)
        item->release();
    textItems.clear();
}

void MainMenuScene::loadSpritesSheets() {
    const int width = int(GameApp::sharedDelegate()->getSize().width);
    const std::string sheet = profile_assets::sheetFile("main_menu_sheet_000", width);
    if (!sheet.empty())
        engine::SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);
}

void MainMenuScene::MostrarTextos() {
    const engine::Size size = GameApp::sharedDelegate()->getSize();
    auto menu = engine::Menu::create();
    // This order is the row order. ControlBotones() pairs captions with actions by index, so both
    // lists must change together.
    for (const char* frame :
         {"main_menu_imgtxt_juice.png", "main_menu_imgtxt_timetrial.png", "main_menu_imgtxt_practice.png",
          "main_menu_imgtxt_garage.png", "main_menu_imgtxt_settings.png"}) {
        auto sprite = engine::Sprite::createWithSpriteFrameName(frame);
        // No selected image and no callback: the item serves as a caption, and the button beside
        // it does the work.
        auto item = engine::MenuItemImage::create(sprite.get(), nullptr, nullptr);
        item->setAnchorPoint(engine::Vec2(1, 0.5f));
        item->retain(); // the list keeps its own reference until the layer goes
        textItems.push_back(item.get());
        menu->addItem(item.get());
    }
    menu->setPosition(0.9f * size.width, 0.4f * size.height);
    // Sets each caption's y, which ControlBotones() reads, so it has to follow the last addItem().
    menu->alignItemsVerticallyWithPadding(kRowPadding);
    addChild(menu);
}

void MainMenuScene::ControlBotones() {
    // Goes first because the buttons below take their number and heights from textItems.
    MostrarTextos();
    const engine::Size size = GameApp::sharedDelegate()->getSize();

    const std::vector<engine::MenuItem::Callback> rowActions = {
        [this] { accionBotonJuice(); }, [this] { accionBotonTimeTrial(); }, [this] { accionBotonPractice(); },
        [this] { accionBotonGaraje(); }, [this] { accionBotonSettings(); }};
    auto buttons = engine::Menu::create();
    for (size_t i = 0; i < rowActions.size() && i < textItems.size(); ++i) {
        auto button = engine::MenuItemImage::createWithFrames(
            "main_menu_btn_selection_normal.png", "main_menu_btn_selection_selected.png", rowActions[i]);
        button->setAnchorPoint(engine::Vec2(1, 0.5f));
        const engine::MenuItem* text = textItems[i];
        const float buttonHeight =
            button->getNormalImage() ? button->getNormalImage()->getContentSize().height : 0;
        // Both items are anchored at mid-height, so the button's centre drops by the difference in
        // height. With a caption at y 60 and 40 high, a button 50 high goes to 60 - (50 - 40) =
        // 50.
        button->setPosition(0, text->getPositionY() - (buttonHeight - text->getContentSize().height));
        buttons->addItem(button.get());
    }
    // The same 0.4 of the height as the caption menu; the y values copied from the captions only
    // fit while the two agree.
    buttons->setPosition(0.95f * size.width, 0.4f * size.height);
    addChild(buttons);
    std::vector<engine::MenuItem*> rowButtons = buttons->items();
    // Done after both menus have their final positions, since the frames are computed from the
    // menus' transforms.
    for (size_t i = 0; i < rowButtons.size() && i < textItems.size(); ++i)
        setRowFocusFrame(*rowButtons[i], *textItems[i]);
    juiceButton_ = rowButtons.empty() ? nullptr : rowButtons.front();

    auto score = engine::MenuItemImage::createWithFrames(
        "main_menu_btn_score_normal.png", "main_menu_btn_score_selected.png", [this] { btnScorePressed(); });
    auto exit = engine::MenuItemImage::createWithFrames(
        "main_menu_btn_exit_normal.png", "main_menu_btn_exit_selected.png", [this] { btnExitPressed(); });
    score->setAnchorPoint(engine::Vec2(0, 0));
    exit->setAnchorPoint(engine::Vec2(0, 0));
    auto bottom = engine::Menu::createWith(score, exit);
    bottom->setPosition(0.12f * size.width, 0.03f * size.height);
    bottom->alignItemsHorizontallyWithPadding(kRowPadding);
    addChild(bottom);

    const std::vector<profile_assets::Image> images =
        profile_assets::sceneImages("main_menu", int(size.width));
    const std::string socialFile = images.empty() ? std::string() : images.front().file;
    auto social = engine::MenuItemImage::createWithFiles(socialFile, socialFile, [this] { accionBotonFB(); });
    // Above the top edge of the bottom row (the row's own height on the screen is counted
    // too), so that the social button never covers the score or exit button.
    const float bottomRowTop = bottom->getPositionY() + exit->getPositionY() + exit->getContentSize().height;
    // Half the height is added because the button is placed by its centre. With the row's top at
    // 64 and a button 40 high, the centre is at 84 and the lower edge at 64.
    social->setPosition(exit->getContentSize().width, bottomRowTop + social->getContentSize().height / 2);
    auto socialMenu = engine::Menu::createWith(social);
    socialMenu->setPosition(0, 0);
    addChild(socialMenu);
    // The caption menu is not listed, as its items have no callbacks to hold back. The pointers
    // own nothing; the layer's children keep the menus alive.
    menus_ = {buttons.get(), bottom.get(), socialMenu.get()};
}

void MainMenuScene::accionBotonJuice() {
    GameApp::sharedDelegate()->playEffect("click.mp3");
    fadeTo(GameScene::scene(kGameModeJuice, false));
}

void MainMenuScene::accionBotonTimeTrial() {
    GameApp::sharedDelegate()->playEffect("click.mp3");
    fadeTo(GameScene::scene(kGameModeTimeTrial, false));
}

void MainMenuScene::accionBotonPractice() {
    GameApp::sharedDelegate()->playEffect("click.mp3");
    fadeTo(GameScene::scene(kGameModePractice, false));
}

void MainMenuScene::accionBotonGaraje() {
    GameApp::sharedDelegate()->playEffect("click.mp3");
    fadeTo(GarageScene::scene());
}

void MainMenuScene::accionBotonSettings() {
    GameApp::sharedDelegate()->playEffect("click.mp3");
    fadeTo(SettingsScene::scene());
}

void MainMenuScene::btnScorePressed() {
    // Without an initialised client ScoresScene creates no controller and requests no scores, so
    // the player gets the error dialog and stays here.
    if (!Scoreloop::Client::IsInitialized()) {
        ScoreLoopHelper::sharedHelper()->showErrorDialog();
        return;
    }
    GameApp::sharedDelegate()->playEffect("click.mp3");
    fadeTo(ScoresScene::scene());
}

// Runs for the exit button, which quits at once, and for the yes answer; only the Back key goes
// through the question.
void MainMenuScene::btnExitPressed() {
    GameApp::sharedDelegate()->killGame();
}

void MainMenuScene::accionBotonFB() {
    engine::Platform::openURL(kMorvassoSocialPageUrl);
}

void MainMenuScene::askToQuit() {
    // One question at a time: closing takes away a single child by this tag.
    if (getChildByTag(kQuitDialogTag))
        return;
    GameApp::sharedDelegate()->playEffect("click.mp3");
    const engine::Size size = GameApp::sharedDelegate()->getSize();
    auto dialog = engine::Sprite::createWithSpriteFrameName("main_menu_msg_quit.png");
    dialog->setPosition(size.width / 2, size.height / 2);
    auto quit = engine::MenuItemImage::createWithFrames("main_menu_btn_quit_yes_normal.png",
                                                        "main_menu_btn_quit_yes_selected.png",
                                                        [this] { btnExitPressed(); });
    auto stay = engine::MenuItemImage::createWithFrames(
        "main_menu_btn_quit_no_normal.png", "main_menu_btn_quit_no_selected.png", [this] {
            GameApp::sharedDelegate()->playEffect("click.mp3");
            closeQuitQuestion();
        });
    auto answers = engine::Menu::createWith(quit, stay);
    answers->alignItemsHorizontally();
    // In the dialog's own space, y 0 is its bottom edge, so the answers sit centred on that edge.
    // As children of the dialog they go when it is removed.
    answers->setPosition(dialog->getContentSize().width / 2, 0);
    dialog->addChild(answers);
    // The question is the whole screen while it is up: the menu under it waits.
    for (engine::Menu* menu : menus_)
        menu->setTouchEnabled(false);
    stayButton_ = stay.get();
    addChild(dialog, kQuitDialogZOrder, kQuitDialogTag);
}

void MainMenuScene::closeQuitQuestion() {
    if (!getChildByTag(kQuitDialogTag))
        return;
    // Cleared before the dialog goes, because the pointer holds no reference and the button is
    // destroyed with its menu.
    stayButton_ = nullptr;
    removeChildByTag(kQuitDialogTag, true);
    for (engine::Menu* menu : menus_)
        menu->setTouchEnabled(true);
}

bool MainMenuScene::navigationKey(engine::NavKey key) {
    if (key != engine::NavKey::Back)
        return false;
    // Back toggles the question, so pressing it twice returns to the menu and does not quit. The
    // click is played here only for closing, since askToQuit() plays its own.
    if (getChildByTag(kQuitDialogTag)) {
        GameApp::sharedDelegate()->playEffect("click.mp3");
        closeQuitQuestion();
    } else {
        askToQuit();
    }
    return true;
}

// stayButton_ is null unless the question is up, so it wins only then. A candidate that is not
// among the items on offer is passed over, and the base class chooses if neither fits.
engine::MenuItem* MainMenuScene::defaultNavigationItem(const std::vector<engine::MenuItem*>& items) {
    // Staying is the safe answer; otherwise the first race mode.
    for (engine::MenuItem* preferred : {stayButton_, juiceButton_})
        if (preferred && std::find(items.begin(), items.end(), preferred) != items.end())
            return preferred;
    return engine::Layer::defaultNavigationItem(items);
}
