/*
 * Operates the running game the way a player does and plays the part of its online services. The
 * helpers walk the running scene for menu buttons, tap them through the harness and step frames
 * until no scene change is under way and a condition holds. ScriptedLeaderboard turns each request
 * into a queued answer that runs in poll, so results reach the game later than the request. What
 * an answer contains is settled when the request is made, so a test has to fill boards, races and
 * failRanges before the game asks; hold only delays delivery.
 */
#include "FrontEndSupport.h"

#include <sstream>

#include "online/HostDialogs.h"
#include "online/ScoreloopClient.h"

namespace frontend_test {

namespace {

// Visits a parent before its children, which gives the menu order the tests rely on. An invisible
// node ends the walk there, so menus below it are left out even if they are visible themselves.
void collectMenus(engine::Node* node, std::vector<engine::Menu*>& menus) {
    if (!node->isVisible())
        return;
    if (auto* menu = dynamic_cast<engine::Menu*>(node))
        menus.push_back(menu);
    for (engine::Node* child : node->getChildren())
        collectMenus(child, menus);
}

// Disabled items are skipped like invisible ones, so the list holds what a player could press.
// Without a running scene it is empty.
std::vector<engine::MenuItemImage*> visibleItems() {
    std::vector<engine::MenuItemImage*> out;
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene)
        return out;
    std::vector<engine::Menu*> menus;
    collectMenus(scene, menus);
    for (engine::Menu* menu : menus)
        for (engine::MenuItem* item : menu->items())
            if (auto* image = dynamic_cast<engine::MenuItemImage*>(item))
                if (image->isVisible() && image->isEnabled())
                    out.push_back(image);
    return out;
}

} // namespace

// A change has two stages: the director first holds the next scene, and then a fade may be the
// running scene. Checking only one of them would leave a gap.
bool sceneChangePending() {
    engine::Director* director = engine::Director::getInstance();
    return director->getNextScene() != nullptr ||
           dynamic_cast<engine::TransitionFade*>(director->getRunningScene()) != nullptr;
}

bool advanceUntil(GameHarness& game, const std::function<bool()>& pred, float maxSeconds) {
    // Counts 60 frames to the second, so the default of 2 seconds allows 120.
    const int frames = int(maxSeconds * 60);
    for (int i = 0; i < frames; ++i) {
        // The order matters: pred is not called while a change is pending, so it need not cope
        // with a half-finished one.
        if (!sceneChangePending() && pred())
            return true;
        game.advance(1);
    }
    // Looks once more after the last frame; with maxSeconds 0 this is the only check.
    return !sceneChangePending() && pred();
}

void tapNode(GameHarness& game, const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    // The centre is computed in the node's own coordinates and then converted, so the position and
    // scale of its parents are taken into account.
    const engine::Vec2 centre = node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    game.tap(centre.x, centre.y);
}

// n counts only items with this frame. With n or fewer of them it returns false and taps nothing.
bool tapNthItem(GameHarness& game, const std::string& normalFrame, size_t n) {
    size_t seen = 0;
    for (engine::MenuItemImage* item : visibleItems()) {
        if (item->getNormalFrameName() != normalFrame)
            continue;
        if (seen++ == n) {
            tapNode(game, item);
            return true;
        }
    }
    return false;
}

std::vector<std::string> visibleItemFrames() {
    std::vector<std::string> frames;
    for (engine::MenuItemImage* item : visibleItems())
        frames.push_back(item->getNormalFrameName());
    return frames;
}

std::vector<std::string> callsSince(GameHarness& game, size_t mark) {
    const auto& calls = game.audio().calls;
    if (mark >= calls.size())
        return {};
    return std::vector<std::string>(calls.begin() + long(mark), calls.end());
}

// One value per line, with engine and tires before money and no line feed at the end.
// savedGame(2000) gives 0, 0, 2000, then six zeros, 1, 1, 0. Tests compare this text with the
// whole file the game saved, so the order and the missing last line feed both count.
std::string savedGame(int money, int engine, int tires, bool engine2, bool engine3, bool tires2, bool tires3,
                      bool audio, bool effects) {
    std::ostringstream out;
    out << engine << '\n'
        << tires << '\n'
        << money << '\n'
        << 0 << '\n'
        << 0 << '\n'
        << int(engine2) << '\n'
        << int(engine3) << '\n'
        << int(tires2) << '\n'
        << int(tires3) << '\n'
        << int(audio) << '\n'
        << int(effects) << '\n'
        << 0;
    return out.str();
}

std::shared_ptr<RecordingHostDialogs> recordDialogs() {
    auto dialogs = std::make_shared<RecordingHostDialogs>();
    HostDialogs::install(dialogs);
    return dialogs;
}

std::shared_ptr<ScriptedLeaderboard> ScriptedLeaderboard::install() {
    auto board = std::make_shared<ScriptedLeaderboard>();
    ScoreloopClient::initialize(board);
    return board;
}

void ScriptedLeaderboard::submitScore(int, double, SubmitDone done) {
    pending_.push_back([done] { done(0); });
}

void ScriptedLeaderboard::loadRange(int mode, int rank, int count, RangeDone done) {
    requestedModes.push_back(mode);
    if (failRanges) {
        pending_.push_back([done] { done(-1, {}); });
        return;
    }
    std::vector<LeaderboardEntry> slice;
    const auto& all = boards[mode];
    // Ranks start at 1: rank 3 with count 2 takes indexes 2 and 3. A rank below 1 or past the end
    // gives an empty slice, still answered as a success, and so does a mode without a board.
    for (int i = rank - 1; i >= 0 && i < int(all.size()) && int(slice.size()) < count; ++i)
        slice.push_back(all[i]);
    pending_.push_back([done, slice] { done(0, slice); });
}

void ScriptedLeaderboard::loadRace(int mode, int rank, RaceDone done) {
    requestedRaces.emplace_back(mode, rank);
    // Looks up with find and count because operator[] would add empty entries to the test's data.
    auto byMode = races.find(mode);
    if (byMode == races.end() || !byMode->second.count(rank)) {
        pending_.push_back([done] { done(-1, {}); });
        return;
    }
    const std::string race = byMode->second.at(rank);
    pending_.push_back([done, race] { done(0, race); });
}

void ScriptedLeaderboard::poll() {
    if (hold)
        return;
    while (!pending_.empty()) {
        auto answer = pending_.front();
        // Taken off the queue before it runs, so an answer may make new requests; those are
        // answered in this same poll.
        pending_.pop_front();
        answer();
    }
}

// Ranks start at 1 and each result is 1 lower than the one before: entries(3) gives 1000, 999 and
// 998 for driver1 to driver3.
std::vector<LeaderboardEntry> ScriptedLeaderboard::entries(int count, int mode, double firstResult) {
    std::vector<LeaderboardEntry> out;
    for (int i = 0; i < count; ++i) {
        LeaderboardEntry e;
        e.rank = i + 1;
        e.name = "driver" + std::to_string(i + 1);
        e.result = firstResult - i;
        e.mode = mode;
        out.push_back(e);
    }
    return out;
}

} // namespace frontend_test
