// The hub of the game: five rows (three race modes, garage, settings) with a selection
// button each, and a bottom row with the scores, exit and social-network buttons.
#include "scenes/MainMenuScene.h"

#include "app/GameApp.h"
#include "app/ProfileAssets.h"
#include "online/ScoreLoopHelper.h"
#include "online/Scoreloop.h"
#include "race/GameScene.h"
#include "scenes/GarageScene.h"
#include "scenes/ScoresScene.h"
#include "scenes/SettingsScene.h"

const char* const kMorvassoSocialPageUrl = "https://morvasso.example/community";

namespace {

constexpr float kFadeSeconds = 0.3f;
constexpr float kRowPadding = 5;

void fadeTo(const engine::RefPtr<engine::Scene>& next) {
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(kFadeSeconds, next.get()));
}

} // namespace

engine::RefPtr<engine::Scene> MainMenuScene::scene() {
    // Only the menu's own sheet stays loaded while the menu is shown.
    engine::SpriteFrameCache::purgeSharedSpriteFrameCache();
    auto scene = engine::Scene::create();
    auto layer = engine::makeRef<MainMenuScene>();
    if (layer->init())
        scene->addChild(layer);
    return scene;
}

bool MainMenuScene::init() {
    if (!engine::Layer::init())
        return false;
    textItems.reserve(10);
    loadSpritesSheets();

    auto background = engine::Sprite::createWithSpriteFrameName("main_menu_background.png");
    background->setAnchorPoint(engine::Vec2(0, 0));
    background->setPosition(0, 0);
    addChild(background);

    ControlBotones();

    GameApp* app = GameApp::sharedDelegate();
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
    for (const char* frame :
         {"main_menu_imgtxt_juice.png", "main_menu_imgtxt_timetrial.png", "main_menu_imgtxt_practice.png",
          "main_menu_imgtxt_garage.png", "main_menu_imgtxt_settings.png"}) {
        auto sprite = engine::Sprite::createWithSpriteFrameName(frame);
        auto item = engine::MenuItemImage::create(sprite.get(), nullptr, nullptr);
        item->setAnchorPoint(engine::Vec2(1, 0.5f));
        item->retain(); // the list keeps its own reference until the layer goes
        textItems.push_back(item.get());
        menu->addItem(item.get());
    }
    menu->setPosition(0.9f * size.width, 0.4f * size.height);
    menu->alignItemsVerticallyWithPadding(kRowPadding);
    addChild(menu);
}

void MainMenuScene::ControlBotones() {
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
        button->setPosition(0, text->getPositionY() - (buttonHeight - text->getContentSize().height));
        buttons->addItem(button.get());
    }
    buttons->setPosition(0.95f * size.width, 0.4f * size.height);
    addChild(buttons);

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
    social->setPosition(exit->getContentSize().width, bottomRowTop + social->getContentSize().height / 2);
    auto socialMenu = engine::Menu::createWith(social);
    socialMenu->setPosition(0, 0);
    addChild(socialMenu);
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
    if (!Scoreloop::Client::IsInitialized()) {
        ScoreLoopHelper::sharedHelper()->showErrorDialog();
        return;
    }
    GameApp::sharedDelegate()->playEffect("click.mp3");
    fadeTo(ScoresScene::scene());
}

void MainMenuScene::btnExitPressed() {
    GameApp::sharedDelegate()->killGame();
}

void MainMenuScene::accionBotonFB() {
    engine::Platform::openURL(kMorvassoSocialPageUrl);
}
