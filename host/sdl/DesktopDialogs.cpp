// The panels are ordinary engine nodes: a veil over the whole window, a box, the message,
// and a menu of text buttons. Buttons only record what was pressed; the action runs after
// the menu has finished with the touch, because closing the panel destroys the menu.
#include "DesktopDialogs.h"

namespace {

constexpr int kPanelZ = 100000;
const char* kFont = "fonts/arial.ttf";

engine::RefPtr<engine::MenuItemImage> textButton(const std::string& text, float size,
                                                 engine::MenuItem::Callback cb) {
    engine::RefPtr<engine::LabelTTF> normal = engine::LabelTTF::create(text, kFont, size);
    engine::RefPtr<engine::LabelTTF> pressed = engine::LabelTTF::create(text, kFont, size);
    if (!normal || !pressed)
        return nullptr;
    pressed->setColor(engine::Color3B(255, 210, 60));
    return engine::MenuItemImage::create(normal.get(), pressed.get(), std::move(cb));
}

size_t lastCharacterStart(const std::string& s) {
    size_t i = s.size();
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            break; // not a continuation byte
    }
    return i;
}

} // namespace

DesktopDialogs::DesktopDialogs(NameGetter getName, NameSetter setName)
    : getName_(std::move(getName)), setName_(std::move(setName)) {}

DesktopDialogs::~DesktopDialogs() {
    close();
}

void DesktopDialogs::showProgressDialog() {
    open(Kind::Progress, "Loading the leaderboard...", false, false);
}
void DesktopDialogs::hideProgressDialog() {
    if (kind_ == Kind::Progress)
        close();
}
void DesktopDialogs::showErrorDialog() {
    open(Kind::Error, "The leaderboard cannot be reached right now.", true, false);
}
void DesktopDialogs::showSubmittingScoreDialog() {
    open(Kind::Submitting, "Submitting your score...", false, false);
}
void DesktopDialogs::hideSubmittingScoreDialog() {
    if (kind_ == Kind::Submitting)
        close();
}
void DesktopDialogs::showScoreloopUserDialog() {
    // The game asks each time a main menu is built; once the player has answered (in this
    // run or an earlier one), asking again would only be in the way.
    if (nameAnswered_ || (nameAskedBefore_ && nameAskedBefore_())) {
        engine::log("DesktopDialogs :: the player already answered the name question");
        return;
    }
    name_ = getName_ ? getName_() : std::string();
    open(Kind::User, "Your name on the leaderboards:", true, true);
}
void DesktopDialogs::showScoreloopPublishScoreOKDialog() {
    open(Kind::PublishOk, "Your score was published.", true, false);
}
void DesktopDialogs::showScoreloopPublishScoreErrorDialog() {
    open(Kind::PublishError, "Your score could not be published.", true, false);
}

void DesktopDialogs::open(Kind kind, const std::string& message, bool ok, bool cancelButton) {
    if (kind_ != Kind::None && kind_ != kind)
        engine::log("DesktopDialogs :: %s replaces %s", message.c_str(), message_.c_str());
    close();
    kind_ = kind;
    message_ = message;
    hasOk_ = ok;
    hasCancel_ = cancelButton;
    rebuild();
}

void DesktopDialogs::close() {
    focused_ = 0;
    if (panel_)
        panel_->removeFromParent();
    panel_ = nullptr;
    buttons_ = nullptr;
    field_ = nullptr;
    kind_ = Kind::None;
}

void DesktopDialogs::rebuild() {
    if (panel_)
        panel_->removeFromParent();
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float text = std::max(10.0f, win.height / 18);
    auto veil = engine::LayerColor::create(engine::Color4B(0, 0, 0, 150), win.width, win.height);
    // The front navigation layer while it is up, with no items of the navigator's own (its
    // buttons follow moveFocus): the screen beneath loses the focus ring.
    veil->setNavigationEnabled(true);
    panel_ = veil;
    auto box =
        engine::LayerColor::create(engine::Color4B(30, 40, 70, 240), 0.7f * win.width, 0.45f * win.height);
    box->setPosition(0.15f * win.width, 0.275f * win.height);
    panel_->addChild(box);
    if (auto label = engine::LabelTTF::create(message_, kFont, text)) {
        label->setPosition(win.width / 2, 0.64f * win.height);
        panel_->addChild(label);
    }
    if (kind_ == Kind::User) {
        field_ = engine::LabelTTF::create(name_ + "_", kFont, text);
        if (field_) {
            field_->setColor(engine::Color3B(255, 230, 120));
            field_->setPosition(win.width / 2, 0.52f * win.height);
            panel_->addChild(field_);
        }
    }
    buttons_ = engine::Menu::create();
    if (hasOk_)
        if (auto ok = textButton("OK", text, [this] { pending_ = Pending::Ok; }))
            buttons_->addItem(ok.get());
    if (hasCancel_)
        if (auto no = textButton("Cancel", text, [this] { pending_ = Pending::Cancel; }))
            buttons_->addItem(no.get());
    buttons_->alignItemsHorizontallyWithPadding(win.width / 10);
    showFocus();
    buttons_->setPosition(win.width / 2, 0.36f * win.height);
    // The router must not hand our buttons to the game; touches come through touchEnded.
    buttons_->setTouchEnabled(false);
    panel_->addChild(buttons_);
    attachToRunningScene();
}

std::vector<DesktopDialogs::Button> DesktopDialogs::buttons() const {
    std::vector<Button> out;
    if (!buttons_ || !isOpen())
        return out;
    std::vector<std::string> names;
    if (hasOk_)
        names.push_back("OK");
    if (hasCancel_)
        names.push_back("Cancel");
    const std::vector<engine::Node*>& items = buttons_->getChildren();
    for (size_t i = 0; i < items.size() && i < names.size(); ++i) {
        const engine::Rect box = items[i]->getBoundingBox();
        const engine::Vec2 origin = buttons_->convertToWorldSpace(box.origin);
        out.push_back({names[i], engine::Rect(origin.x, origin.y, box.size.width, box.size.height)});
    }
    return out;
}

void DesktopDialogs::attachToRunningScene() {
    if (!panel_)
        return;
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene || panel_->getParent() == scene)
        return;
    panel_->removeFromParent(false);
    scene->addChild(panel_.get(), kPanelZ);
}

void DesktopDialogs::touchEnded(const engine::Vec2& windowPoint) {
    if (!buttons_)
        return;
    pending_ = Pending::None;
    if (engine::MenuItem* item = buttons_->itemForTouch(windowPoint))
        item->activate();
    const Pending pressed = pending_;
    pending_ = Pending::None;
    if (pressed == Pending::Ok)
        accept();
    else if (pressed == Pending::Cancel)
        cancel();
}

void DesktopDialogs::showFocus() {
    if (!buttons_)
        return;
    const std::vector<engine::MenuItem*> items = buttons_->items();
    if (focused_ >= int(items.size()))
        focused_ = 0;
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->setFocused(int(i) == focused_);
}

void DesktopDialogs::moveFocus(int step) {
    engine::Navigator::shared().setFocusShown(true);
    const int n = buttons_ ? int(buttons_->items().size()) : 0;
    if (n == 0)
        return;
    focused_ = ((focused_ + step) % n + n) % n;
    showFocus();
}

void DesktopDialogs::pressFocused() {
    engine::Navigator::shared().setFocusShown(true);
    const bool cancelFocused = hasCancel_ && ((hasOk_ && focused_ == 1) || (!hasOk_ && focused_ == 0));
    if (cancelFocused)
        cancel();
    else
        accept();
}

void DesktopDialogs::accept() {
    if (kind_ == Kind::User) {
        if (setName_ && !setName_(name_)) {
            message_ = "That name cannot be used. Try another:";
            rebuild();
            return;
        }
        nameAnswered();
    }
    // Progress panels have no OK; Enter leaves them open until the game hides them.
    if (hasOk_)
        close();
}

void DesktopDialogs::cancel() {
    // Every panel can be dismissed, so a lost answer never locks the game.
    if (kind_ == Kind::User)
        nameAnswered();
    close();
}

void DesktopDialogs::nameAnswered() {
    nameAnswered_ = true;
    if (rememberNameAnswer_)
        rememberNameAnswer_();
}

void DesktopDialogs::typeText(const std::string& utf8) {
    if (kind_ != Kind::User)
        return;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) < 0x20)
            return; // no control characters in names
    if (name_.size() + utf8.size() > kMaxNameBytes)
        return;
    name_ += utf8;
    if (field_)
        field_->setString(name_ + "_");
}

void DesktopDialogs::backspace() {
    if (kind_ != Kind::User || name_.empty())
        return;
    name_.erase(lastCharacterStart(name_));
    if (field_)
        field_->setString(name_ + "_");
}
