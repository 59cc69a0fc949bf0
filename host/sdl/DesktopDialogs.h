// The leaderboard dialogs of the desktop: modal panels drawn by the engine over whatever
// screen runs (a dark veil, a message, OK and, for the name, Cancel and a text field).
// While one is open it takes every touch and key, as the phone's dialogs do.
#pragma once
#include <engine/Engine.h>

#include <functional>
#include <string>
#include <vector>

#include "HostDialogs.h"

class DesktopDialogs : public HostDialogs {
  public:
    enum class Kind { None, Progress, Error, Submitting, User, PublishOk, PublishError };
    static constexpr size_t kMaxNameBytes = 32;

    using NameGetter = std::function<std::string()>;
    using NameSetter = std::function<bool(const std::string&)>; // false: name refused
    DesktopDialogs(NameGetter getName, NameSetter setName);
    ~DesktopDialogs() override;
    // Where the answer to the name question is kept between launches: asked() says it was
    // answered before, remember() records an answer. Without them it is asked once a run.
    void setNameMemory(std::function<bool()> asked, std::function<void()> remember) {
        nameAskedBefore_ = std::move(asked);
        rememberNameAnswer_ = std::move(remember);
    }

    void showProgressDialog() override;
    void hideProgressDialog() override;
    void showErrorDialog() override;
    void showSubmittingScoreDialog() override;
    void hideSubmittingScoreDialog() override;
    void showScoreloopUserDialog() override;
    void showScoreloopPublishScoreOKDialog() override;
    void showScoreloopPublishScoreErrorDialog() override;

    // Before every frame: the panel follows scene changes so it stays on screen.
    void attachToRunningScene();
    bool isOpen() const { return kind_ != Kind::None; }
    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    const std::string& typedName() const { return name_; }
    bool wantsText() const { return kind_ == Kind::User; }
    // The open panel's buttons, left to right, where they are drawn (window points), for
    // hosts and tests that show or press them like a player.
    struct Button {
        std::string text;
        engine::Rect rect;
    };
    std::vector<Button> buttons() const;

    // Input while open (all of it is consumed). A touch that ends on a button presses it.
    void touchEnded(const engine::Vec2& windowPoint);
    void accept(); // OK
    void cancel(); // Escape / Cancel
    // Keys between the panel's buttons: the focus ring moves (step +1 or -1, round), and
    // Enter presses the button that has it (OK until the focus has moved).
    void moveFocus(int step);
    void pressFocused();
    // The button that has the keys' focus (0 the first), for tests.
    int focusedButton() const { return focused_; }
    void typeText(const std::string& utf8);
    void backspace();

  private:
    void open(Kind kind, const std::string& message, bool ok, bool cancelButton);
    void close();
    void rebuild();
    void nameAnswered();

    NameGetter getName_;
    NameSetter setName_;
    std::function<bool()> nameAskedBefore_;
    std::function<void()> rememberNameAnswer_;
    Kind kind_ = Kind::None;
    std::string message_, name_;
    bool hasOk_ = false, hasCancel_ = false;
    bool nameAnswered_ = false; // OK or Cancel on the name dialog in this run
    engine::RefPtr<engine::Node> panel_;
    engine::RefPtr<engine::Menu> buttons_;
    engine::RefPtr<engine::LabelTTF> field_;
    enum class Pending { None, Ok, Cancel } pending_ = Pending::None;
    int focused_ = 0;
    void showFocus();
};
