// The game's Scoreloop calls against every real board: the embedded SQLite file and the
// service on loopback with each of its stores.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "EmbeddedTransport.h"
#include "FrameLoop.h"
#include "HttpTransport.h"
#include "LoopbackServers.h"
#include "Scoreloop.h"
#include "ScoreloopClient.h"
#include "TempDir.h"

// Runs one set of leaderboard checks against each kind of board, so all of them must behave alike
// to the game. A test goes through submit, which calls playAs to make that player's transport the
// client's, starts a request and runs frames until the recording callback has added a status to
// gSubmits. Reading back with top works the same way through gRanges, but uses whichever player
// was set last, so a submit must come first. SetUp clears both shared records and starts the
// servers the board needs.
enum class Board { Embedded, HttpSqlite, HttpRedis };

// GoogleTest picks this overload up by argument-dependent lookup when it prints the parameter,
// which keeps failure messages readable.
void PrintTo(Board b, std::ostream* os) {
    *os << static_cast<int>(b);
}

struct Row {
    std::string name;
    double result;
    int mode;
    // Exact comparison of doubles is fine here: the scores used, such as 42.5, have exact binary
    // forms, so a board that stores them faithfully returns equal values.
    bool operator==(const Row& o) const { return name == o.name && result == o.result && mode == o.mode; }
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name << "=" << r.result << "/" << r.mode;
}

class ClientBoard : public ::testing::TestWithParam<Board> {
  protected:
    void SetUp() override {
        gSubmits.clear();
        gRanges.clear();
        std::string error;
        if (GetParam() == Board::HttpRedis) {
            // Skipping returns from SetUp, so the test body does not run, but TearDown still does,
            // on processes that were never started.
            if (findRedisServer().empty())
                GTEST_SKIP() << "redis-server is not installed";
            // The store has to be up first, because the service is given its address at start.
            ASSERT_TRUE(redis_.start(dir_.path(), error)) << error;
            ASSERT_TRUE(service_.start(redis_.storeAddress(), error)) << error;
        } else if (GetParam() == Board::HttpSqlite) {
            ASSERT_TRUE(service_.start("sqlite:" + dir_.file("service.sqlite"), error)) << error;
        }
    }
    void TearDown() override {
        // Teardown runs from the user to the used: the client lets go of its transport, then the
        // transports go, then the service, and the store last.
        ScoreloopClient::shutdown();
        transports_.clear();
        service_.kill(SIGKILL);
        redis_.kill();
    }

    // Makes `name` the player of this install, as if the game ran on their phone.
    void playAs(const std::string& name) {
        // A reference into the map, so filling t below caches the transport. Later calls with the
        // same name reuse it, and with it the player's identity.
        auto& t = transports_[name];
        if (!t) {
            // The lookup above has already inserted the entry, so the size counts this player too:
            // the first one gets "player1", the second "player2".
            std::string home = dir_.file("player" + std::to_string(transports_.size()));
            mkdir(home.c_str(), 0700);
            if (GetParam() == Board::Embedded) {
                // The home is the player's own, but the board file is shared, so scores of
                // different players meet in one ranking.
                auto e = std::make_shared<EmbeddedTransport>(home, dir_.file("board.sqlite"));
                EXPECT_TRUE(e->identity().setDisplayName(name));
                t = e;
            } else {
                // These tests check what the board holds, not how fast it answers: a loaded
                // machine (every write waits for the store's fsync) gets time to answer.
                HttpTransport::Options options{service_.baseUrl()};
                options.connectTimeoutMs = 30000;
                options.totalTimeoutMs = 30000;
                auto h = std::make_shared<HttpTransport>(options, home);
                EXPECT_TRUE(h->identity().setDisplayName(name));
                t = h;
            }
        }
        ScoreloopClient::initialize(t);
    }

    // Submits one score as `name` and waits for its completion. Returns the reported status, or
    // -99 if no status was ever recorded. The controller is not released here, since a submission
    // controller is gone once it has finished.
    int submit(const std::string& name, double result, unsigned mode) {
        playAs(name);
        // The wait looks for growth past this count, since gSubmits keeps the statuses of earlier
        // submissions in the same test.
        size_t before = gSubmits.statuses.size();
        gInStartingCall = true;
        Scoreloop::ScoreControllerRef c = Scoreloop::ScoreController::Create(recordSubmit);
        Scoreloop::ScoreController::SubmitScore(c, result, 0.0, 0, mode);
        gInStartingCall = false;
        EXPECT_EQ(gSubmits.statuses.size(), before) << "completed inside the starting call";
        EXPECT_TRUE(runFramesUntil([&] { return gSubmits.statuses.size() > before; }));
        return gSubmits.statuses.empty() ? -99 : gSubmits.statuses.back();
    }

    // Loads ten rows starting at rank 1 for one mode. The rows hold their own copies of the names,
    // so they stay valid after the controller is released.
    std::vector<Row> top(unsigned mode) {
        size_t before = gRanges.statuses.size();
        Scoreloop::ScoresControllerRef c = Scoreloop::ScoresController::Create(recordRange);
        Scoreloop::ScoresController::SetGameMode(c, mode);
        gInStartingCall = true;
        Scoreloop::ScoresController::LoadRangeAtRank(c, 1, 10);
        gInStartingCall = false;
        EXPECT_TRUE(runFramesUntil([&] { return gRanges.statuses.size() > before; }));
        EXPECT_EQ(gRanges.statuses.back(), 0);
        std::vector<Row> rows;
        Scoreloop::ScoreListRef list = Scoreloop::ScoresController::GetScores(c);
        for (int i = 0; i < Scoreloop::ScoreList::GetScoresCount(list); ++i) {
            Scoreloop::ScoreRef s = Scoreloop::ScoreList::GetScore(list, static_cast<unsigned>(i));
            rows.push_back({Scoreloop::User::GetIdentifier(Scoreloop::Score::GetUser(s)),
                            Scoreloop::Score::GetResult(s), Scoreloop::Score::GetMode(s)});
        }
        Scoreloop::ScoresController::Release(c);
        return rows;
    }

    TempDir dir_;
    RedisProcess redis_;
    ServiceProcess service_;
    std::map<std::string, std::shared_ptr<LeaderboardTransport>> transports_;
};

// Twelve players for ten places: Ivy with 5 and Kim with 1 drop off the end. Dan and Eva tie at
// 300, and Dan comes first because he submitted first.
TEST_P(ClientBoard, TopTenComesBackBestFirstWithTiesInArrivalOrder) {
    const std::vector<std::pair<std::string, double>> races = {
        {"Ana", 500}, {"Bea", 120}, {"Cid", 990}, {"Dan", 300}, {"Eva", 300}, {"Fay", 42.5},
        {"Gus", 77},  {"Hal", 610}, {"Ivy", 5},   {"Jon", 301}, {"Kim", 1},   {"Lou", 2000}};
    for (const auto& [name, score] : races)
        ASSERT_EQ(submit(name, score, 0), 0) << name;
    std::vector<Row> expected = {{"Lou", 2000, 0}, {"Cid", 990, 0}, {"Hal", 610, 0}, {"Ana", 500, 0},
                                 {"Jon", 301, 0},  {"Dan", 300, 0}, {"Eva", 300, 0}, {"Bea", 120, 0},
                                 {"Gus", 77, 0},   {"Fay", 42.5, 0}};
    EXPECT_EQ(top(0), expected);
}

TEST_P(ClientBoard, ModesAreKeptApart) {
    ASSERT_EQ(submit("Ana", 800, 0), 0);
    ASSERT_EQ(submit("Ana", 30, 1), 0);
    ASSERT_EQ(submit("Bea", 60, 1), 0);
    EXPECT_EQ(top(0), (std::vector<Row>{{"Ana", 800, 0}}));
    // Bea leads with 60 against Ana's 30, so Ana's 800 from mode 0 has no say in mode 1.
    EXPECT_EQ(top(1), (std::vector<Row>{{"Bea", 60, 1}, {"Ana", 30, 1}}));
}

// The lower score is still accepted with status 0; it just leaves the row at 500. One point more,
// 501, replaces it, and the player keeps a single row.
TEST_P(ClientBoard, ALowerScoreDoesNotReplaceTheBest) {
    ASSERT_EQ(submit("Ana", 500, 0), 0);
    ASSERT_EQ(submit("Ana", 200, 0), 0);
    EXPECT_EQ(top(0), (std::vector<Row>{{"Ana", 500, 0}}));
    ASSERT_EQ(submit("Ana", 501, 0), 0);
    EXPECT_EQ(top(0), (std::vector<Row>{{"Ana", 501, 0}}));
}

TEST_P(ClientBoard, NamesRoundTripIncludingNonAscii) {
    // The literal is split after \x91 because a hex escape takes every hex digit that follows, and
    // the "a" of "and" would be swallowed as one.
    const std::string names[] = {"Zo\xc3\xab \xc3\x91"
                                 "and\xc3\xba",
                                 "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x9a\x97 O'Brien"};
    // Falling scores of 30, 29 and 28 make the board's order match the order of the array.
    double score = 30;
    for (const std::string& n : names)
        ASSERT_EQ(submit(n, score--, 0), 0);
    std::vector<Row> rows = top(0);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i].name, names[i]);
}

TEST_P(ClientBoard, ARenamedPlayerShowsUnderTheNewName) {
    ASSERT_EQ(submit("Ana", 10, 0), 0);
    // The map key stays "Ana" while the transport's display name changes, so the next submit finds
    // the same player under the new name.
    auto t = transports_["Ana"];
    // Just one of the two casts succeeds, depending on the board under test.
    if (auto* e = dynamic_cast<EmbeddedTransport*>(t.get()))
        e->identity().setDisplayName("Ana B");
    if (auto* h = dynamic_cast<HttpTransport*>(t.get()))
        h->identity().setDisplayName("Ana B");
    ASSERT_EQ(submit("Ana", 11, 0), 0);
    EXPECT_EQ(top(0), (std::vector<Row>{{"Ana B", 11, 0}}));
}

TEST_P(ClientBoard, CompletionsRunOnTheFrameLoopThreadOnly) {
    ASSERT_EQ(submit("Ana", 10, 0), 0);
    // Called for its completion alone, so that gRanges has a thread to check; the rows don't
    // matter.
    top(0);
    for (auto id : gSubmits.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    for (auto id : gRanges.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(gSubmits.insideStartingCall, 0);
    EXPECT_EQ(gRanges.insideStartingCall, 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, ClientBoard,
                         ::testing::Values(Board::Embedded, Board::HttpSqlite, Board::HttpRedis),
                         [](const auto& info) {
                             // These strings become the suffix of each test's name, so they must
                             // be unique and hold no characters GoogleTest refuses.
                             switch (info.param) {
                             case Board::Embedded:
                                 return "Embedded";
                             case Board::HttpSqlite:
                                 return "HttpSqlite";
                             default:
                                 return "HttpRedis";
                             }
                         });
