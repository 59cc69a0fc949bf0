// The race display: score, battery gauge, pause button, touch-to-start prompt, flip
// reward, and the vertical joystick that sets the throttle or tilts the car in the air.
#include "overlays/HUDLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/GameApp.h"
#include "app/Helper.h"
#include "app/ProfileAssets.h"
#include "overlays/JoystickGeometry.h"
#include "race/DriveState.h"

using engine::Point;

namespace {
constexpr int kJoystickBarZ = 20;
// One above the bar, so that the knob is drawn over it; the other children of the display sit at
// 0.
constexpr int kJoystickKnobZ = 21;
constexpr uint8_t kJoystickIdleOpacity = 100;
constexpr uint8_t kJoystickActiveOpacity = 255;
constexpr float kJoystickFadeSeconds = 0.2f;

engine::Size profileSize() {
    GameApp* app = GameApp::sharedDelegate();
    return app ? app->getSize() : engine::Director::getInstance()->getWinSize();
}

// Twice over 0.24 s: a scale pulse to `peak` and back, and a wobble of ±8 degrees that
// starts in the direction of `firstTurn`.
engine::RefPtr<engine::Repeat> pulse(float peak, float firstTurn) {
    // The scaling takes 0.2 s and the wobble 0.24 s, so the wobble sets the length of a round. A
    // turn by 0 is a pause of 0.06 s. The turns are relative and cancel out only if the action
    // runs to its end; stopped halfway it leaves the node leaning.
    auto scaling =
        engine::Sequence::create({engine::ScaleTo::create(0.1f, peak), engine::ScaleTo::create(0.1f, 1)});
    auto wobble = engine::Sequence::create(
        {engine::RotateBy::create(0.06f, firstTurn), engine::RotateBy::create(0.06f, 0),
         engine::RotateBy::create(0.06f, -firstTurn), engine::RotateBy::create(0.06f, 0)});
    return engine::Repeat::create(engine::Spawn::create({scaling, wobble}), 2);
}

void fadeTo(engine::Node* node, uint8_t opacity) {
    if (node)
        node->runAction(engine::FadeTo::create(kJoystickFadeSeconds, opacity));
}
} // namespace

engine::RefPtr<HUDLayer> HUDLayer::create(RaceControls* race) {
    auto layer = engine::makeRef<HUDLayer>(race);
    if (!layer->init())
        return nullptr;
    return layer;
}

HUDLayer::HUDLayer(RaceControls* race) : race_(race) {}

HUDLayer::~HUDLayer() = default;

bool HUDLayer::init() {
    if (!Layer::init())
        return false;
    setNavigationEnabled(true);
    // With no race these give practice false and started true, so the full display is built
    // without the prompt.
    bool practice = race_ && race_->isPracticeRace();
    bool started = !race_ || race_->isRaceStarted();
    engine::Size win = engine::Director::getInstance()->getWinSize();
    float W = win.width, H = win.height;
    const profile_assets::Font scoreFont =
        profile_assets::font("hud_fnt_score", static_cast<int>(profileSize().width));

    if (!started)
        showTouchToStar();

    if (!practice) {
        auto base = engine::Sprite::createWithSpriteFrameName("hud_battery_base.png");
        base->setAnchorPoint(Point(0.5f, 0.5f));
        base->setPosition(W / 2, H - 0.1f * H);
        addChild(base, 0);

        auto indicator = engine::Sprite::createWithSpriteFrameName("hud_battery_indicator.png");
        indicator->setAnchorPoint(Point(0.5f, 0.5f));
        indicator->setPosition(W / 2, H - 0.1f * H);
        addChild(indicator, 0);
        // The layer's child list keeps the sprite alive; this and the other node members are plain
        // pointers into it. In a practice race the gauge and score pointers stay null, and the
        // update methods rely on that to do nothing.
        batteryIndicator = indicator.get();
        // Read while the gauge is still uncut: this is the 100 percent that every later change is
        // measured against.
        batteryFullWidth = indicator->getTextureRect().size.width;

        auto caption = engine::Sprite::createWithSpriteFrameName("hud_imgtxt_score.png");
        caption->setAnchorPoint(Point(0, 0));
        caption->setPosition(0.05f * W, 0.85f * H);
        caption->setRotation(-5);
        addChild(caption, 0);

        auto label = engine::LabelAtlas::create("00000", scoreFont.file, scoreFont.cellWidth,
                                                scoreFont.cellHeight, '0');
        if (label) {
            label->setAnchorPoint(Point(0, 0));
            label->setPosition(0.04f * W, 0.74f * H);
            label->setRotation(-8);
            addChild(label, 0);
            scoreLabel = label.get();
        }
    }

    // Taken from the window, not the profile size, because the touch handlers build the same
    // geometry from the window. A 480 by 320 window puts the knob's rest at (432, 160) with a
    // reach of 80 either way.
    const JoystickGeometry joystick = JoystickGeometry::forWindow(win);
    auto bar = engine::Sprite::createWithSpriteFrameName("hud_joystick_bar.png");
    bar->setAnchorPoint(Point(0.5f, 0.5f));
    bar->setPosition(joystick.rest());
    bar->setOpacity(kJoystickIdleOpacity);
    addChild(bar, kJoystickBarZ);
    joystickBar = bar.get();

    auto knob = engine::Sprite::createWithSpriteFrameName("hud_joystick_btn.png");
    knob->setAnchorPoint(Point(0.5f, 0.5f));
    knob->setPosition(joystick.rest());
    knob->setOpacity(kJoystickIdleOpacity);
    addChild(knob, kJoystickKnobZ);
    joystickKnob = knob.get();

    auto pauseItem = engine::MenuItemImage::createWithFrames(
        "hud_btn_pause_normal.png", "hud_btn_pause_selected.png", [this]() { pauseGame(); });
    pauseItem->setScale(0.5f);
    pauseItem->setAnchorPoint(Point(0, 0));
    engine::Size item = pauseItem->getContentSize();
    // The content size ignores the scale of one half, so half of it is the size on screen. An
    // 80-point-wide item is drawn 40 wide and starts at W - 40, ending exactly at the right edge.
    pauseItem->setPosition(W - item.width / 2, H - item.height / 2);
    auto menu = engine::Menu::create({pauseItem.get()});
    menu->setPosition(0, 0);
    menu->setAnchorPoint(Point(0, 0));
    addChild(menu, 0);
    pauseMenu = menu.get();

    // The joystick is created in any case, so that its pointers are set, and stays hidden until
    // startRace shows it.
    if (!started) {
        joystickBar->setVisible(false);
        joystickKnob->setVisible(false);
    }
    setTouchEnabled(true);
    return true;
}

void HUDLayer::updateScoreLabel(int score) {
    if (!scoreLabel)
        return; // practice races show no score
    char text[16];
    std::snprintf(text, sizeof text, "%05d", score);
    scoreLabel->setString(text);
}

// A bonus adds one percent and a drain takes five, so a full gauge lasts 20 drains. For example, a
// 200-pixel gauge at half holds 100; a drain gives 45 percent, the width becomes 90 and the centre
// moves 5 to the left.
void HUDLayer::updateBatteryIndicator(bool increase) {
    if (!batteryIndicator || batteryFullWidth <= 0)
        return;
    engine::Rect rect = batteryIndicator->getTextureRect();
    Point position = batteryIndicator->getPosition();
    float oldWidth = rect.size.width;
    float step = (increase ? 0.01f : -0.05f) * batteryFullWidth;
    // The gauge only ever holds whole percents of the full width. Adding float steps would
    // drift (a 124-pixel gauge would need 21 drains, and a bonus could be refused just
    // below full), so the new width is snapped back to its whole percent.
    float percent = std::round((oldWidth + step) / batteryFullWidth * 100);
    float newWidth = batteryFullWidth * percent / 100;

    // The return comes before the sprite is touched, so the gauge keeps its last sliver on screen
    // while the race is told that the battery is empty.
    if (newWidth <= 0) {
        if (GameApp* app = GameApp::sharedDelegate())
            app->playEffect("battery_dead.mp3");
        if (race_)
            race_->batteryEmpty();
        return;
    }
    // A bonus on a full gauge would make 101 percent and is refused. Since bonuses are one percent
    // and widths whole percents, 99 still reaches exactly 100.
    if (newWidth > batteryFullWidth)
        return;
    rect.size.width = newWidth;
    // Half the change, so that the left edge stays where it is.
    position.x += (newWidth - oldWidth) / 2;
    batteryIndicator->setTextureRect(rect);
    batteryIndicator->setPosition(position);
}

void HUDLayer::pauseGame() {
    if (GameApp* app = GameApp::sharedDelegate())
        app->playEffect("click.mp3");
    if (race_)
        race_->pauseRace();
}

void HUDLayer::showTouchToStar() {
    engine::Size profile = profileSize();
    auto prompt = engine::Sprite::createWithSpriteFrameName("game_imgtxt_touch_to_start.png");
    prompt->setPosition(profile.width / 2, profile.height / 2);
    addChild(prompt, 0, kTouchToStartTag);
    if (engine::Platform::hasKeyControls()) {
        auto keys = engine::Sprite::createWithSpriteFrameName("game_imgtxt_keys_to_start.png");
        // Half the prompt's height leads to its lower edge, and 0.6 of the hint's height leaves a
        // gap of a tenth of it. A hint 40 high is centred 24 below that edge, 4 clear of the
        // prompt.
        keys->setPosition(profile.width / 2, prompt->getPositionY() - 0.5f * prompt->getContentSize().height -
                                                 0.6f * keys->getContentSize().height);
        addChild(keys, 0, kKeysToStartTag);
    }
}

void HUDLayer::dismissTouchToStar() {
    removeChildByTag(kTouchToStartTag, true);
    // The hint was added only where the platform has key controls; its removal is asked for either
    // way.
    removeChildByTag(kKeysToStartTag, true);
}

void HUDLayer::celebrateFlips(int bonus) {
    animateScoreLabel();
    trickFeedback(bonus);
}

// The pause menu takes touches on its own, so it must be switched along with the layer. The
// layer's flag also gates navigationKey and adoptHeldJoystickTouch, which makes this the one
// switch for a frozen race.
void HUDLayer::setDisplayTouches(bool enabled) {
    setTouchEnabled(enabled);
    if (pauseMenu)
        pauseMenu->setTouchEnabled(enabled);
}

void HUDLayer::animateScoreLabel() {
    if (scoreLabel)
        scoreLabel->runAction(pulse(1.3f, -8));
}

void HUDLayer::trickFeedback(int reward) {
    // The two nodes are built at the first reward and then reused. The pointers are set only once
    // both exist, so a label that fails to load leaves both null and the next reward tries again.
    if (!feedbackLabel) {
        engine::Size profile = profileSize();
        const profile_assets::Font rewardFont =
            profile_assets::font("hud_fnt_money", static_cast<int>(profile.width));
        auto image = engine::Sprite::createWithSpriteFrameName("game_imgtxt_great.png");
        image->setPosition(profile.width / 2, profile.height / 2);
        image->setOpacity(0);
        auto label = engine::LabelAtlas::create("00000", rewardFont.file, rewardFont.cellWidth,
                                                rewardFont.cellHeight, '0');
        if (!label)
            return;
        label->setAnchorPoint(Point(0.5f, 0.5f));
        label->setPosition(profile.width / 2, image->getPositionY() + image->getContentSize().height / 2);
        label->setOpacity(0);
        addChild(label, 0);
        addChild(image, 0);
        feedbackLabel = label.get();
        feedbackImage = image.get();
    }

    for (engine::Node* node :
         {static_cast<engine::Node*>(feedbackLabel), static_cast<engine::Node*>(feedbackImage)}) {
        node->setOpacity(255);
        // A reward may arrive while the last one is still playing. Stopping the actions also drops
        // the old closing callback, which would hide the new reward too early, and the resets
        // below undo the scale and lean of a pulse cut short.
        node->stopAllActions();
        node->setScale(1);
        node->setRotation(0);
    }
    feedbackLabel->setString(std::to_string(reward));
    // Replaces the frame the sprite was created with, so each reward shows one of these two words
    // at about even odds.
    feedbackImage->setDisplayFrameWithName(Helper::uniformRandom() > 0.5 ? "game_imgtxt_perfect.png"
                                                                         : "game_imgtxt_excelent.png");
    feedbackImage->runAction(pulse(0.7f, -8));
    // The label first turns the opposite way to the image. Both pulses last 0.48 s, and the
    // callback after the label's hides the pair.
    feedbackLabel->runAction(engine::Sequence::create(
        {pulse(0.7f, 8), engine::CallFunc::create([this]() { trickFeedbackEnds(); })}));
}

// Hides the nodes by opacity instead of removing them, as trickFeedback keeps using the same pair.
void HUDLayer::trickFeedbackEnds() {
    for (engine::Node* node :
         {static_cast<engine::Node*>(feedbackLabel), static_cast<engine::Node*>(feedbackImage)}) {
        if (!node)
            continue;
        node->stopAllActions();
        node->setOpacity(0);
    }
}

namespace {
// The name under which onEnter schedules the adoption and the adoption cancels itself; both must
// use the same one.
constexpr const char* kAdoptKey = "adoptHeldJoystickTouch";
} // namespace

bool HUDLayer::inJoystickZone(const Point& p) const {
    if (!joystickBar)
        return false;
    // The bar is anchored at its middle, so a full width and height either side make the zone
    // twice its size. A bar of 40 by 200 at (432, 160) takes x from 392 to 472 and y from -40 to
    // 360, edges included.
    const engine::Size box = joystickBar->getBoundingBox().size;
    const Point bar = joystickBar->getPosition();
    return bar.x - box.width <= p.x && p.x <= bar.x + box.width && bar.y - box.height <= p.y &&
           p.y <= bar.y + box.height;
}

void HUDLayer::onEnter() {
    engine::Layer::onEnter();
    // Only a race already running on entry can be a continued level; a new one waits for the
    // prompt. The check repeats until the fade is over.
    if (race_ && race_->isRaceStarted())
        schedule(kAdoptKey, [this](float) { adoptHeldJoystickTouch(); });
}

void HUDLayer::adoptHeldJoystickTouch() {
    engine::Director* director = engine::Director::getInstance();
    // Touches are not handed out while the fade runs, and its end would drop them again.
    if (dynamic_cast<engine::TransitionFade*>(director->getRunningScene()))
        return;
    // Cancelled before the other checks, so the adoption is tried just once after the fade,
    // whatever its outcome. Returning above without this is what keeps it waiting.
    unschedule(kAdoptKey);
    // An active joystick means a new touch has already taken it, and that touch must not be
    // overridden.
    if (!race_ || !race_->isRaceStarted() || !race_->hasCar() || !isTouchEnabled() || joystickActive)
        return;
    for (const auto& held : director->heldTouchesFromEarlierScenes()) {
        const Point p = convertToNodeSpace(held.second);
        // The zone is tested first, so that the director is asked to hand over only a finger on
        // the joystick and others stay unclaimed. The first one it grants ends the search.
        if (!inJoystickZone(p) || !director->adoptHeldTouch(held.first))
            continue;
        lastTouch = p;
        joystickActive = true;
        joystickKnob->stopAllActions();
        fadeTo(joystickBar, kJoystickActiveOpacity);
        fadeTo(joystickKnob, kJoystickActiveOpacity);
        // A finger held still sends no moves: the throttle it holds applies now, whether
        // the new car has landed yet or not.
        const JoystickGeometry joystick = JoystickGeometry::forWindow(director->getWinSize());
        const float t = joystick.clampHeight(p.y);
        race_->setDriveState(joystick.driveStateAt(t));
        joystickKnob->setPosition(joystickKnob->getPositionX(), t);
        return;
    }
}

void HUDLayer::touchesBegan(const engine::TouchSet& touches) {
    // A touch that begins before the start is ignored here; its end starts the race.
    if (touches.empty() || !race_ || !race_->isRaceStarted() || !joystickBar)
        return;
    Point p = convertToNodeSpace(touches.front()->getLocation());
    lastTouch = p;
    // Only the beginning of a touch is tested against the zone. The throttle is not set yet: it
    // follows with the first move.
    if (inJoystickZone(p)) {
        joystickActive = true;
        // A touch soon after the last one ended: the knob's way back to the centre must
        // not carry it away from under the new finger.
        joystickKnob->stopAllActions();
        fadeTo(joystickBar, kJoystickActiveOpacity);
        fadeTo(joystickKnob, kJoystickActiveOpacity);
    }
}

void HUDLayer::touchesMoved(const engine::TouchSet& touches) {
    // Once active, the joystick follows the finger even outside the zone, with the height clamped
    // to the knob's reach.
    if (touches.empty() || !race_ || !race_->isRaceStarted() || !joystickActive)
        return;
    if (!race_->hasCar())
        return;
    const JoystickGeometry joystick =
        JoystickGeometry::forWindow(engine::Director::getInstance()->getWinSize());
    const float t = joystick.clampHeight(convertToNodeSpace(touches.front()->getLocation()).y);

    // In the air a move tilts the car and sends no drive state; exactly at the centre it does
    // neither. On the ground the height picks the state: in a window 320 high, with five steps of
    // 16 above the centre at 160, a height of 200 falls in the third step, from 192 to 208.
    if (race_->carInAir()) {
        if (t > joystick.centre)
            race_->tiltNoseUp();
        else if (t < joystick.centre)
            race_->tiltNoseDown();
    } else {
        race_->setDriveState(joystick.driveStateAt(t));
    }
    joystickKnob->setPosition(joystickKnob->getPositionX(), t);
}

// Serves two stages: before the start it is the lifting finger that sets the race going, and
// afterwards it lets go of the joystick. The touch set is not looked at, so the end of any touch
// counts.
void HUDLayer::touchesEnded(const engine::TouchSet& touches) {
    (void)touches;
    if (!race_)
        return;
    if (race_->isRaceStarted()) {
        const JoystickGeometry joystick =
            JoystickGeometry::forWindow(engine::Director::getInstance()->getWinSize());
        // Moves are ignored from here until a new touch begins in the zone, so none can set a
        // throttle again after the idle below.
        joystickActive = false;
        if (joystickKnob)
            joystickKnob->runAction(engine::MoveTo::create(kJoystickFadeSeconds, joystick.rest()));
        fadeTo(joystickBar, kJoystickIdleOpacity);
        fadeTo(joystickKnob, kJoystickIdleOpacity);
        if (race_->hasCar())
            race_->setDriveState(drive::kIdle);
        return;
    }
    startRace();
}

void HUDLayer::startRace() {
    // Both a touch and the main key lead here, so a second call on a running race must do nothing.
    if (!race_ || race_->isRaceStarted())
        return;
    dismissTouchToStar();
    if (joystickBar)
        joystickBar->setVisible(true);
    if (joystickKnob)
        joystickKnob->setVisible(true);
    // Comes last, so the prompt is gone and the joystick visible by the time the race runs.
    race_->startRace();
}

bool HUDLayer::navigationKey(engine::NavKey key) {
    // A frozen race (a level or the race just ended) takes no keys, as it takes no touches.
    if (!race_ || !isTouchEnabled())
        return true;
    switch (key) {
    case engine::NavKey::Activate:
        if (!race_->isRaceStarted())
            startRace();
        else
            pauseGame();
        break;
    case engine::NavKey::Back:
    case engine::NavKey::Pause:
        pauseGame();
        break;
    default:
        break;
    }
    return true;
}

// The list is left as it came, which keeps the pause button out of key focus; the main key reaches
// navigationKey instead.
void HUDLayer::navigationItems(std::vector<engine::MenuItem*>&) {}
