// The garage: a row of seven buttons (back, three engines, three tire sets), the car
// picture, three gauges and the money. Purchases and choices change the shared game
// state and then rebuild the whole scene, so everything shown follows that state.
#include "scenes/GarageScene.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "app/ProfileAssets.h"
#include "scenes/MainMenuScene.h"

namespace {

constexpr float kBackFadeSeconds = 0.3f;
constexpr float kRebuildFadeSeconds = 0.1f;
constexpr int kGaugeSegments = 16;
constexpr int kButtonCount = 7;
// Indexed like the purchased arrays. Entry 0 is never charged, because the first engine and the
// first tires are chosen without a purchase.
constexpr int kEnginePrices[3] = {0, 2000, 3000};
constexpr int kTiresPrices[3] = {0, 2000, 3000};

// Gauge values of each combination. Battery follows the engine, traction the tires.
constexpr int kBatteryByEngine[3] = {5, 10, 16};
constexpr int kTractionByTires[3] = {5, 10, 16};
// Rows are engines and columns are tires: engine index 1 with tires index 2 gives 12.
constexpr int kSpeedByEngineAndTires[3][3] = {{4, 6, 10}, {6, 8, 12}, {10, 12, 16}};

// Row slots: 0 back, 1 to 3 the engines, 4 to 6 the tires.
constexpr int kFirstEngineSlot = 1;
// Slots are positions in the button menu, so these two constants must follow the order of the row
// built in createButtonsMenu.
constexpr int kFirstTiresSlot = 4;
// The slot the next garage built by a rebuild focuses, so keys carry on where they were.
int gFocusSlotAfterRebuild = 0;

enum PendingPurchase { kNoPurchase = 0, kBuyEngine2 = 1, kBuyEngine3 = 2, kBuyTires2 = 3, kBuyTires3 = 4 };

// Brings a stored choice into the range of the three-entry tables: -1 becomes 0 and 7 becomes 2.
int clampedIndex(int index) {
    return index < 0 ? 0 : (index > 2 ? 2 : index);
}

// "garage_engine_2_price" and so on: in use, else owned (off), else for sale (price).
std::string lookOf(const char* kind, int number, int current, const bool owned[3]) {
    const int index = number - 1;
    // Being in use is tested first, so the current item shows as in use whatever its owned flag
    // says.
    const char* look = current == index ? "inUse" : (owned[index] ? "off" : "price");
    return std::string("garage_") + kind + "_" + std::to_string(number) + "_" + look;
}

// Expects both pictures of a look to exist, for example garage_tires_3_off_normal.png and
// garage_tires_3_off_selected.png.
engine::RefPtr<engine::MenuItemImage> lookButton(const std::string& look, engine::MenuItem::Callback cb) {
    return engine::MenuItemImage::createWithFrames(look + "_normal.png", look + "_selected.png",
                                                   std::move(cb));
}

// The parent holds the new sprite, so the returned pointer is good for as long as the sprite stays
// its child. The anchor makes later positions mean the bottom-left corner.
engine::Sprite* addFrameSprite(engine::Node* parent, const char* frame, int z = 0) {
    auto sprite = engine::Sprite::createWithSpriteFrameName(frame);
    sprite->setAnchorPoint(engine::Vec2(0, 0));
    parent->addChild(sprite, z);
    return sprite.get();
}

} // namespace

engine::RefPtr<engine::Scene> GarageScene::scene() {
    // Only the garage's sheets stay loaded while it is shown.
    engine::SpriteFrameCache::purgeSharedSpriteFrameCache();
    auto scene = engine::Scene::create();
    // If the layer fails to initialise, the scene is still returned, just without a garage in it.
    if (auto layer = create())
        scene->addChild(layer);
    return scene;
}

engine::RefPtr<GarageScene> GarageScene::create() {
    auto layer = engine::makeRef<GarageScene>();
    if (!layer->init())
        return nullptr;
    return layer;
}

GarageScene::~GarageScene() = default;

bool GarageScene::init() {
    if (!engine::Layer::init())
        return false;
    GameApp* app = GameApp::sharedDelegate();
    const engine::Size size = app->getSize();

    // Has to come before the first sprite: scene() has emptied the frame cache, and everything
    // below is created by frame name.
    loadSpritesSheets();
    pendingPurchase = kNoPurchase;
    setNavigationEnabled(true);
    // Read once and cleared, so only the garage built by restart() gets the slot; one entered from
    // the main menu starts at slot 0, the back button.
    focusSlot_ = gFocusSlotAfterRebuild;
    gFocusSlotAfterRebuild = 0;

    engine::Sprite* background = addFrameSprite(this, "garage_background.png");
    background->setPosition(0, 0);

    engine::Sprite* symbol = addFrameSprite(this, "garage_img_money_symbol.png", 6);
    symbol->setPosition(size.width / 5, 0);

    const profile_assets::Font font = profile_assets::font("garage_fnt_money", int(size.width));
    // Room for any 32-bit int: at most 11 characters with the sign, plus the terminator.
    char money[16];
    std::snprintf(money, sizeof money, "%d", app->totalMoney);
    auto label = engine::LabelAtlas::create(money, font.file, font.cellWidth, font.cellHeight, '0');
    if (label) {
        moneyLabel = label.get();
        moneyLabel->setAnchorPoint(engine::Vec2(0, 0.5f));
        // Leaves a gap of one hundredth of the symbol's width and centres the number on the
        // symbol's height. The gauges later start from this height.
        moneyLabel->setPosition(symbol->getPositionX() + 1.01f * symbol->getContentSize().width,
                                symbol->getContentSize().height / 2);
        addChild(label, 6);
    } else {
        engine::log("GarageScene :: init. cannot load the money font %s", font.file.c_str());
    }

    createButtonsMenu();
    showCurrentCar();
    const int engineIndex = clampedIndex(app->currentEngine);
    const int tiresIndex = clampedIndex(app->currentTires);
    // Comes after the money label is placed, because the gauges stack up from the label's
    // position.
    generateStatics(kBatteryByEngine[engineIndex], kSpeedByEngineAndTires[engineIndex][tiresIndex],
                    kTractionByTires[tiresIndex]);

    setAnchorPoint(engine::Vec2(0, 0));
    if (!app->getGotResolution()) {
        setScaleX(app->getWidthScale());
        setScaleY(app->getHeightScale());
    }
    return true;
}

void GarageScene::loadSpritesSheets() {
    const int width = int(GameApp::sharedDelegate()->getSize().width);
    // The two largest profiles have a second sheet.
    for (const char* family : {"garage_sheet_000", "garage_sheet_001"}) {
        // An empty name means that this profile has no such sheet, and it is skipped.
        const std::string sheet = profile_assets::sheetFile(family, width);
        if (!sheet.empty())
            engine::SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);
    }
}

// The looks are worked out once, from the shared state at this moment. A later purchase or choice
// shows only because restart() builds a new garage.
void GarageScene::createButtonsMenu() {
    GameApp* app = GameApp::sharedDelegate();
    const engine::Size size = app->getSize();

    auto back = engine::MenuItemImage::createWithFrames("garage_btn_back_normal.png",
                                                        "garage_btn_back_selected.png", [this] { goBack(); });
    auto engine1 = lookButton(lookOf("engine", 1, app->currentEngine, app->purchasedEngines),
                              [this] { selectEngine1(); });
    auto engine2 = lookButton(lookOf("engine", 2, app->currentEngine, app->purchasedEngines),
                              [this] { selectEngine2(); });
    auto engine3 = lookButton(lookOf("engine", 3, app->currentEngine, app->purchasedEngines),
                              [this] { selectEngine3(); });
    auto tires1 =
        lookButton(lookOf("tires", 1, app->currentTires, app->purchasedTires), [this] { selectTires1(); });
    auto tires2 =
        lookButton(lookOf("tires", 2, app->currentTires, app->purchasedTires), [this] { selectTires2(); });
    auto tires3 =
        lookButton(lookOf("tires", 3, app->currentTires, app->purchasedTires), [this] { selectTires3(); });

    // The third item of each kind is for sale only once the second is owned.
    engine3->setVisible(app->purchasedEngines[1]);
    // A hidden button still takes its place in the row, so the slot numbers do not shift.
    tires3->setVisible(app->purchasedTires[1]);

    // This order defines the slots: the select methods store them and defaultNavigationItem uses
    // them as indexes into the menu's items.
    const std::vector<engine::MenuItemImage*> row = {
        back.get(), engine1.get(), engine2.get(), engine3.get(), tires1.get(), tires2.get(), tires3.get()};
    auto menu = engine::Menu::create();
    // Divides the free width by seven, not six, so one gap is also left after the last button.
    // With a width of 1120 and buttons 100 wide, the gap is 60, the buttons start at 0, 160 and so
    // on to 960, and the last ends at 1060.
    const float spacing = (size.width - kButtonCount * engine1->getContentSize().width) / kButtonCount;
    float x = 0;
    for (engine::MenuItemImage* button : row) {
        button->setAnchorPoint(engine::Vec2(0, 0));
        button->setPosition(x, 0.48f * size.height);
        x += button->getContentSize().width + spacing;
        menu->addItem(button);
    }
    menu->setAnchorPoint(engine::Vec2(0, 0));
    menu->setPosition(0, 0);
    addChild(menu, 0, kButtonMenuTag);
}

// The picture follows the tires, not the engine; changing the engine shows only in the buttons and
// gauges.
void GarageScene::showCurrentCar() {
    static const char* const kBodywork[3] = {"garage_bodywork_000.png", "garage_bodywork_001.png",
                                             "garage_bodywork_002.png"};
    engine::Sprite* car =
        addFrameSprite(this, kBodywork[clampedIndex(GameApp::sharedDelegate()->currentTires)]);
    car->setPosition(0, 0);
}

void GarageScene::generateStatics(int battery, int speed, int traction) {
    // The bars are laid out on the window itself, from Ww / 2.3 to 0.95 Ww. On a window
    // that matches no profile the layer is stretched afterwards, so the window lengths
    // are taken back into the layer's units; otherwise the bars would run off the right
    // edge of a wider window.
    GameApp* app = GameApp::sharedDelegate();
    const float windowWidth = engine::Director::getInstance()->getWinSize().width;
    // Falls back to 1 for a scale of zero or less, which could not be divided by.
    const float toLayer = app->getGotResolution() || app->getWidthScale() <= 0 ? 1.0f : app->getWidthScale();
    const float x0 = windowWidth / 2.3f / toLayer;
    // For a window 1000 wide and no stretching, x0 is about 435 and the bars have about 515 to
    // fill, ending at 950. With a width scale of 1.25, x0 becomes about 348, which the layer
    // stretches back to 435.
    const float usableWidth = (windowWidth + windowWidth * -0.05f - windowWidth / 2.3f) / toLayer;

    auto makeBar = [](int value) {
        std::vector<engine::RefPtr<engine::Sprite>> bar;
        for (int i = 0; i < kGaugeSegments; ++i) {
            // The comparison includes the value itself, so a gauge of 5 lights six segments, 0 to
            // 5, and a gauge of 16 lights all sixteen.
            auto segment = engine::Sprite::createWithSpriteFrameName(i <= value ? "garage_bar_green.png"
                                                                                : "garage_bar_grey.png");
            segment->setAnchorPoint(engine::Vec2(0, 0));
            bar.push_back(segment);
        }
        return bar;
    };
    const auto speedBar = makeBar(speed);
    const auto batteryBar = makeBar(battery);
    const auto tractionBar = makeBar(traction);

    const float segmentWidth = batteryBar.front()->getContentSize().width;
    // Sixteen segments have fifteen gaps between them, so the last one ends exactly at the right
    // edge. With 515 to fill and segments 20 wide, each gap is (515 - 320) / 15 = 13.
    const float gap = (usableWidth - kGaugeSegments * segmentWidth) / (kGaugeSegments - 1);

    // Shared by both lambdas below, which capture it by reference: each row moves it up by its own
    // height. Speed therefore ends up lowest and traction highest, each caption above its bar.
    // Without a money label the stack starts at 0.
    float y = moneyLabel ? moneyLabel->getPositionY() : 0;
    auto stackBar = [&](const std::vector<engine::RefPtr<engine::Sprite>>& bar) {
        for (int i = 0; i < kGaugeSegments; ++i) {
            bar[i]->setPosition(x0 + i * (segmentWidth + gap), y);
            addChild(bar[i]);
        }
        y += bar.front()->getContentSize().height;
    };
    auto stackCaption = [&](const char* frame) {
        engine::Sprite* caption = addFrameSprite(this, frame);
        caption->setPosition(x0, y);
        y += caption->getContentSize().height;
    };
    stackBar(speedBar);
    stackCaption("garage_imgtxt_speed.png");
    stackBar(batteryBar);
    stackCaption("garage_imgtxt_battery.png");
    stackBar(tractionBar);
    stackCaption("garage_imgtxt_traction.png");
}

void GarageScene::goBack() {
    GameApp::sharedDelegate()->playEffect("click.mp3");
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(kBackFadeSeconds, MainMenuScene::scene().get()));
}

// The first engine has no price, so this skips the ownership and money checks of selectItem.
// Pressing it while it is in use only clicks and does not rebuild the scene.
void GarageScene::selectEngine1() {
    pressedSlot_ = kFirstEngineSlot;
    GameApp* app = GameApp::sharedDelegate();
    app->playEffect("click.mp3");
    if (app->currentEngine == 0)
        return;
    app->currentEngine = 0;
    restart();
}

void GarageScene::selectTires1() {
    pressedSlot_ = kFirstTiresSlot;
    GameApp* app = GameApp::sharedDelegate();
    app->playEffect("click.mp3");
    if (app->currentTires == 0)
        return;
    app->currentTires = 0;
    restart();
}

void GarageScene::selectEngine2() {
    selectItem(1, true);
}
void GarageScene::selectEngine3() {
    selectItem(2, true);
}
void GarageScene::selectTires2() {
    selectItem(1, false);
}
void GarageScene::selectTires3() {
    selectItem(2, false);
}

// An item in use only clicks, an owned one is fitted at once, and one not yet owned opens a
// dialog. No money moves here; that waits for okBuy. The index is 1 or 2, as the first items have
// their own methods.
void GarageScene::selectItem(int index, bool isEngine) {
    pressedSlot_ = (isEngine ? kFirstEngineSlot : kFirstTiresSlot) + index;
    GameApp* app = GameApp::sharedDelegate();
    app->playEffect("click.mp3");
    bool* owned = isEngine ? app->purchasedEngines : app->purchasedTires;
    // A reference into the shared state, so the assignment below changes the game's choice itself,
    // which the rebuilt garage then reads.
    int& current = isEngine ? app->currentEngine : app->currentTires;
    if (owned[index]) {
        if (current == index)
            return;
        current = index;
        restart();
        return;
    }
    const int price = isEngine ? kEnginePrices[index] : kTiresPrices[index];
    // Having exactly the price is enough: 2000 buys an item for 2000 and leaves 0.
    if (app->totalMoney >= price) {
        // Remembers the item for okBuy, which runs later from the dialog's button and gets no
        // argument.
        pendingPurchase =
            isEngine ? (index == 1 ? kBuyEngine2 : kBuyEngine3) : (index == 1 ? kBuyTires2 : kBuyTires3);
        showConfirmBuyDialog();
    } else {
        showNoMoneyDialog();
    }
}

// Carries out the purchase that selectItem noted. The item is fitted as well as owned: with 2500
// in hand, kBuyTires2 leaves 500 and puts the second tires in use. The save comes before the
// rebuild, so it already holds the new balance.
void GarageScene::okBuy() {
    GameApp* app = GameApp::sharedDelegate();
    app->playEffect("click.mp3");
    switch (pendingPurchase) {
    case kBuyEngine2:
        app->currentEngine = 1;
        app->purchasedEngines[1] = true;
        app->totalMoney -= kEnginePrices[1];
        break;
    case kBuyEngine3:
        app->currentEngine = 2;
        app->purchasedEngines[2] = true;
        app->totalMoney -= kEnginePrices[2];
        break;
    case kBuyTires2:
        app->currentTires = 1;
        app->purchasedTires[1] = true;
        app->totalMoney -= kTiresPrices[1];
        break;
    case kBuyTires3:
        app->currentTires = 2;
        app->purchasedTires[2] = true;
        app->totalMoney -= kTiresPrices[2];
        break;
    default:
        break;
    }
    if (app->totalMoney < 0)
        app->totalMoney = 0;
    app->saveGame(false, false);
    restart();
}

// Serves both dialogs. pendingPurchase may keep its old value, since selectItem sets it again
// before it opens the next confirm dialog.
void GarageScene::cancelBuy() {
    GameApp::sharedDelegate()->playEffect("click.mp3");
    removeChildByTag(kDialogTag, true);
}

void GarageScene::showConfirmBuyDialog() {
    auto accept = engine::MenuItemImage::createWithFrames(
        "garage_btn_accept_normal.png", "garage_btn_accept_selected.png", [this] { okBuy(); });
    auto cancel = engine::MenuItemImage::createWithFrames(
        "garage_btn_cancel_normal.png", "garage_btn_cancel_selected.png", [this] { cancelBuy(); });
    showDialog("garage_msg_buy.png", engine::Menu::createWith(accept, cancel));
}

void GarageScene::showNoMoneyDialog() {
    auto cancel = engine::MenuItemImage::createWithFrames(
        "garage_btn_cancel_normal.png", "garage_btn_cancel_selected.png", [this] { cancelBuy(); });
    showDialog("garage_msg_no_money.png", engine::Menu::createWith(cancel));
}

// Both dialogs share one tag, by which the cancel button and the navigation methods find whichever
// is open. The buttons are children of the dialog picture, so they go away with it and are placed
// in its coordinates, centred on its bottom edge.
void GarageScene::showDialog(const char* frame, const engine::RefPtr<engine::Menu>& buttons) {
    const engine::Size size = GameApp::sharedDelegate()->getSize();
    auto dialog = engine::Sprite::createWithSpriteFrameName(frame);
    dialog->setPosition(size.width / 2, size.height / 2);
    buttons->alignItemsHorizontally();
    buttons->setPosition(dialog->getContentSize().width / 2, 0);
    dialog->addChild(buttons);
    addChild(dialog, kDialogZOrder, kDialogTag);
}

void GarageScene::restart() {
    // Must be set before scene() is called below, because the new layer reads and clears it in its
    // init().
    gFocusSlotAfterRebuild = pressedSlot_;
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(
        kRebuildFadeSeconds, GarageScene::scene().get(), engine::Color3B(0, 0, 0)));
}

// With a dialog open, Back only closes the dialog; the next Back leaves the garage. Other keys are
// reported as not handled.
bool GarageScene::navigationKey(engine::NavKey key) {
    if (key != engine::NavKey::Back)
        return false;
    if (getChildByTag(kDialogTag))
        cancelBuy();
    else
        goBack();
    return true;
}

void GarageScene::navigationItems(std::vector<engine::MenuItem*>& out) {
    engine::Layer::navigationItems(out);
    engine::Node* dialog = getChildByTag(kDialogTag);
    if (!dialog)
        return;
    // Only the dialog's buttons: anything else would leave the question open.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [dialog](engine::MenuItem* item) {
                                 // An item's parent is its menu, and a dialog's menu hangs
                                 // directly on the dialog picture. The main row's menu hangs on
                                 // the layer instead, so its buttons drop out.
                                 const engine::Node* menu = item->getParent();
                                 return !menu || menu->getParent() != dialog;
                             }),
              out.end());
}

// Chooses where the focus starts. After pressing engine 3 and cancelling, pressedSlot_ is 3 and
// the focus returns there. Zero means that no item was pressed in this garage, so the slot handed
// over by a rebuild counts. The slot is used only if its button is among the items offered;
// otherwise, and while a dialog is open, the base class decides.
engine::MenuItem* GarageScene::defaultNavigationItem(const std::vector<engine::MenuItem*>& items) {
    if (!getChildByTag(kDialogTag)) {
        // Back from a dialog: the button that opened it; after a rebuild: the one pressed.
        const int slot = pressedSlot_ != 0 ? pressedSlot_ : focusSlot_;
        if (auto* row = dynamic_cast<engine::Menu*>(getChildByTag(kButtonMenuTag))) {
            const std::vector<engine::MenuItem*> slots = row->items();
            if (slot >= 0 && size_t(slot) < slots.size() &&
                std::find(items.begin(), items.end(), slots[size_t(slot)]) != items.end())
                return slots[size_t(slot)];
        }
    }
    return engine::Layer::defaultNavigationItem(items);
}
