// The engine-drawn leaderboard dialogs over the real game screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "DesktopDialogs.h"
#include "GameHarness.h"
#include "PlayerIdentity.h"
#include "scenes/SettingsScene.h"

namespace {

// Drives DesktopDialogs directly over a running game and reads back what a player would notice:
// whether a dialog is open, which name is typed, which button has the focus. NameBook plays the
// part of the stored player name. dialogsFor hooks it to the dialogs' read and write callbacks, so
// a test can refuse a name or see which ones were offered. Tests bring the game to the main menu
// before they open a dialog, because the panel is a child of the running scene. The focus tests
// also touch the shared Navigator and reset it when they end.
struct NameBook {
    std::string name = "Player";
    std::vector<std::string> offered;
    bool refuse = false;
};

// Both callbacks hold the book by reference, so it has to outlive the dialogs; the tests declare
// it first for that reason.
std::shared_ptr<DesktopDialogs> dialogsFor(NameBook& book) {
    return std::make_shared<DesktopDialogs>([&book] { return book.name; },
                                            [&book](const std::string& n) {
                                                // Recorded before the refusal is looked at, so a
                                                // refused name is listed too, and an empty list
                                                // means the write callback never ran.
                                                book.offered.push_back(n);
                                                if (book.refuse)
                                                    return false;
                                                book.name = n;
                                                return true;
                                            });
}

bool panelIsIn(engine::Node* scene) {
    // The panel is known only by its z-order, and only direct children of the scene are looked at.
    for (engine::Node* child : scene->getChildren())
        if (child->getZOrder() == 100000)
            return true;
    return false;
}

} // namespace

TEST(DesktopDialogs, ErrorPanelShowsOverTheSceneAndItsOkButtonClosesIt) {
    GameHarness game;
    game.skipToMainMenu();
    NameBook book;
    auto dialogs = dialogsFor(book);
    dialogs->showErrorDialog();
    ASSERT_TRUE(dialogs->isOpen());
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    EXPECT_TRUE(panelIsIn(scene));
    // Its button is not one the game's touch router or the key table could reach.
    for (const MenuItemInfo& item : game.menuItems())
        EXPECT_EQ(item.frame.find("OK"), std::string::npos);

    const engine::Size win = engine::Director::getInstance()->getWinSize();
    dialogs->touchEnded(engine::Vec2(5, 5)); // outside the button: stays
    EXPECT_TRUE(dialogs->isOpen());
    // The OK button is hit by position, at the centre of the width and 0.36 of the height, so a
    // change to the panel's layout has to be matched here.
    dialogs->touchEnded(engine::Vec2(win.width / 2, 0.36f * win.height));
    EXPECT_FALSE(dialogs->isOpen());
    // Closing has to take the node out of the scene as well as change what isOpen says.
    EXPECT_FALSE(panelIsIn(scene));
}

TEST(DesktopDialogs, PanelFollowsTheGameToItsNextScreen) {
    GameHarness game;
    game.skipToMainMenu();
    NameBook book;
    auto dialogs = dialogsFor(book);
    dialogs->showProgressDialog();
    engine::Director::getInstance()->replaceScene(SettingsScene::scene());
    game.advance(1);
    // The panel was a child of the menu's scene, which is gone by now. Attaching again has to put
    // it into the scene that runs now, and that is where the next check looks.
    dialogs->attachToRunningScene();
    EXPECT_TRUE(panelIsIn(engine::Director::getInstance()->getRunningScene()));
    dialogs->hideSubmittingScoreDialog(); // another dialog's hide leaves it
    EXPECT_EQ(dialogs->kind(), DesktopDialogs::Kind::Progress);
    dialogs->hideProgressDialog();
    EXPECT_FALSE(dialogs->isOpen());
}

TEST(DesktopDialogs, UserDialogEditsTheNameAndSavesItOnOk) {
    GameHarness game;
    game.skipToMainMenu();
    NameBook book;
    auto dialogs = dialogsFor(book);
    dialogs->showScoreloopUserDialog();
    EXPECT_TRUE(dialogs->wantsText());
    EXPECT_EQ(dialogs->typedName(), "Player"); // starts from the current name
    // Six backspaces, one for each letter of "Player", leave the field empty.
    for (int i = 0; i < 6; ++i)
        dialogs->backspace();
    dialogs->typeText("Jos\xC3\xA9"); // "José": the accent is two bytes
    dialogs->backspace();             // removes the whole é
    // The whole piece is dropped, not just the newline: "Jos" stays "Jos", and the single "e"
    // typed next makes "Jose". Had the first "e" been kept, the result would be "Josee".
    dialogs->typeText("e\n");         // control characters are not typed
    dialogs->typeText("e");
    EXPECT_EQ(dialogs->typedName(), "Jose");
    dialogs->accept();
    EXPECT_FALSE(dialogs->isOpen());
    EXPECT_EQ(book.name, "Jose");
}

TEST(DesktopDialogs, RefusedNameKeepsTheDialogOpenAndCancelChangesNothing) {
    GameHarness game;
    game.skipToMainMenu();
    NameBook book;
    book.refuse = true;
    auto dialogs = dialogsFor(book);
    dialogs->showScoreloopUserDialog();
    // Added to the six bytes of "Player" this passes the limit, and the piece is ignored as a
    // whole instead of being cut to fit.
    dialogs->typeText(std::string(DesktopDialogs::kMaxNameBytes, 'x')); // too long: ignored
    EXPECT_EQ(dialogs->typedName(), "Player");
    // The unchanged "Player" is offered and the book refuses it, so the dialog stays open and
    // explains why.
    dialogs->accept();
    EXPECT_TRUE(dialogs->isOpen());
    EXPECT_NE(dialogs->message().find("cannot be used"), std::string::npos);
    dialogs->cancel();
    EXPECT_FALSE(dialogs->isOpen());
    EXPECT_EQ(book.name, "Player");
}

TEST(DesktopDialogs, ProgressPanelsIgnoreEnterButEscapeDismissesAnything) {
    GameHarness game;
    game.skipToMainMenu();
    NameBook book;
    auto dialogs = dialogsFor(book);
    dialogs->showSubmittingScoreDialog();
    dialogs->accept();
    EXPECT_TRUE(dialogs->isOpen());
    dialogs->cancel();
    EXPECT_FALSE(dialogs->isOpen());
}

TEST(DesktopDialogs, NameIsAskedOnlyUntilThePlayerHasAnswered) {
    GameHarness game;
    game.skipToMainMenu();
    NameBook book;
    auto dialogs = dialogsFor(book);
    dialogs->showScoreloopUserDialog();
    dialogs->cancel();
    // No name memory is set here, so the dialogs object itself remembers the answer; a cancel
    // counts as one.
    dialogs->showScoreloopUserDialog(); // the next main menu asks again
    EXPECT_FALSE(dialogs->isOpen());
    dialogs->showErrorDialog(); // other dialogs still show
    EXPECT_TRUE(dialogs->isOpen());
}

// The answer outlives the run: a later launch on the same data folder does not ask again,
// whether the player chose a name or declined; a fresh install asks.
TEST(DesktopDialogs, TheNameQuestionIsAskedOnceAcrossLaunches) {
    GameHarness game;
    game.skipToMainMenu();
    enum class Answer { Ok, Cancel };
    // Each answer gets a fresh folder, or the answer stored in the first round would silence the
    // question in the second.
    for (const Answer answer : {Answer::Ok, Answer::Cancel}) {
        char pattern[] = "/tmp/morvasso-name-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string dir = pattern;
        // Stands for one start of the game: a new identity and new dialogs that share only the
        // folder with the launch before. The caller owns the identity and the callbacks keep a
        // plain pointer to it, so launching again with the same variable ends the life of the
        // earlier one, and the earlier dialogs must not be used after that.
        const auto launch = [&dir](std::unique_ptr<PlayerIdentity>& identity) {
            identity = std::make_unique<PlayerIdentity>(dir);
            PlayerIdentity* id = identity.get();
            auto dialogs = std::make_shared<DesktopDialogs>(
                [id] { return id->displayName(); },
                [id](const std::string& n) { return id->setDisplayName(n); });
            // The first callback tells whether the question was answered before, the second stores
            // that it now has been.
            dialogs->setNameMemory([id] { return id->nameAnswered(); }, [id] { id->rememberNameAnswered(); });
            return dialogs;
        };
        std::unique_ptr<PlayerIdentity> identity;
        auto first = launch(identity);
        first->showScoreloopUserDialog();
        ASSERT_TRUE(first->isOpen());
        if (answer == Answer::Ok) {
            first->typeText("Ana");
            first->accept();
        } else {
            first->cancel();
        }
        auto second = launch(identity);
        second->showScoreloopUserDialog();
        EXPECT_FALSE(second->isOpen()) << (answer == Answer::Ok ? "after OK" : "after Cancel");
        std::filesystem::remove_all(dir);
    }
}

TEST(DesktopDialogs, KeysMoveTheRingBetweenTheButtonsAndEnterPressesTheOneThatHasIt) {
    GameHarness game;
    game.skipToMainMenu();
    NameBook book;
    auto dialogs = dialogsFor(book);
    dialogs->showScoreloopUserDialog();
    EXPECT_EQ(dialogs->focusedButton(), 0) << "OK first";
    dialogs->typeText("Ana");
    // Two buttons, and the focus wraps at both ends: 0 to 1, 1 to 0, then one step back from 0 to
    // 1.
    dialogs->moveFocus(1); // to Cancel
    EXPECT_EQ(dialogs->focusedButton(), 1);
    EXPECT_TRUE(engine::Navigator::shared().isFocusShown());
    dialogs->moveFocus(1); // round to OK
    EXPECT_EQ(dialogs->focusedButton(), 0);
    dialogs->moveFocus(-1);
    dialogs->pressFocused(); // Cancel: the name stays as it was
    EXPECT_FALSE(dialogs->isOpen());
    EXPECT_EQ(book.name, "Player");
    // Stronger than the unchanged name: the edited text never even reached the write callback.
    EXPECT_TRUE(book.offered.empty());

    dialogs->showErrorDialog(); // one button: Enter is OK whatever the keys did
    dialogs->moveFocus(1);
    dialogs->pressFocused();
    EXPECT_FALSE(dialogs->isOpen());
    // The Navigator is shared by the whole process, so a focus left showing would carry over into
    // later tests.
    engine::Navigator::shared().reset();
}

TEST(DesktopDialogs, AnOpenPanelTakesTheFocusFromTheScreenBeneath) {
    GameHarness game;
    game.skipToMainMenu();
    engine::Navigator::shared().handleKey(engine::NavKey::Down); // the menu's focus shows
    game.advance(1);
    // Without a focus to begin with, the null check under the panel would prove nothing.
    ASSERT_NE(engine::Navigator::shared().focusedItem(), nullptr);
    NameBook book;
    auto dialogs = dialogsFor(book);
    dialogs->showErrorDialog();
    game.advance(1);
    EXPECT_EQ(engine::Navigator::shared().focusedItem(), nullptr) << "no ring under the veil";
    // No key has moved the focus, so this presses the error panel's only button and closes it.
    dialogs->pressFocused();
    game.advance(1);
    EXPECT_NE(engine::Navigator::shared().focusedItem(), nullptr) << "the menu has it again";
    engine::Navigator::shared().reset();
}
