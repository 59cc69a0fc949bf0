// The per-install identity: its own 0600 file, registration on the first submission only,
// and a token that never reaches the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "EmbeddedTransport.h"
#include "FrameLoop.h"
#include "HttpTransport.h"
#include "LoopbackServers.h"
#include "PlayerIdentity.h"
#include "Scoreloop.h"
#include "ScoreloopClient.h"
#include "TempDir.h"
#include "engine/Log.h"
#include <httplib.h>

namespace {
// A file that can't be opened reads as an empty string, so a caller that needs the content has to
// check for it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

// The inner scope destroys the first identity, so whatever the second one knows must have come
// from the file.
TEST(PlayerIdentity, DefaultNameIsPlayerAndDigitsAndSurvivesReloading) {
    TempDir dir;
    std::string first;
    {
        PlayerIdentity id(dir.path());
        first = id.displayName();
        // rfind with position 0 only tries the start of the string, which makes it a prefix test.
        EXPECT_EQ(first.rfind("Player", 0), 0u) << first;
        // "Player" takes six characters, which leaves four for the digits.
        EXPECT_EQ(first.size(), 10u);
        // A name with a two-byte UTF-8 character is accepted, while 40 characters or a control
        // character are refused. The reload below shows that the refusals left the stored name
        // alone.
        EXPECT_TRUE(id.setDisplayName("Zo\xc3\xab"));
        EXPECT_FALSE(id.setDisplayName(std::string(40, 'x')));
        EXPECT_FALSE(id.setDisplayName("bad\x01name"));
        // Accounts are keyed by service, so the one saved here is found under "embedded" and not
        // under another service's address.
        id.setAccount("embedded", {"id1", "secret-token", "Zo\xc3\xab"});
    }
    PlayerIdentity again(dir.path());
    EXPECT_EQ(again.displayName(), "Zo\xc3\xab");
    ASSERT_NE(again.account("embedded"), nullptr);
    EXPECT_EQ(again.account("embedded")->token, "secret-token");
    EXPECT_EQ(again.account("http://elsewhere"), nullptr);

    struct stat st {};
    ASSERT_EQ(stat(again.path().c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PlayerIdentity, TheNameAnswerIsKeptInTheFile) {
    struct Case {
        const char* how;
        bool chooseName;
    };
    // Both ways of answering must set the flag and survive a reload.
    for (const Case c : {Case{"chose a name", true}, Case{"declined", false}}) {
        TempDir dir;
        {
            PlayerIdentity id(dir.path());
            EXPECT_FALSE(id.nameAnswered());
            if (c.chooseName)
                EXPECT_TRUE(id.setDisplayName("Ana"));
            else
                id.rememberNameAnswered();
            EXPECT_TRUE(id.nameAnswered());
        }
        PlayerIdentity again(dir.path());
        EXPECT_TRUE(again.nameAnswered()) << c.how;
        // One comparison covers both cases: the name is Ana after choosing it and something else
        // after declining.
        EXPECT_EQ(again.displayName() == "Ana", c.chooseName) << c.how;
    }
    // A refused name is no answer.
    TempDir dir;
    PlayerIdentity id(dir.path());
    EXPECT_FALSE(id.setDisplayName(std::string(40, 'x')));
    EXPECT_FALSE(id.nameAnswered());
}

TEST(PlayerIdentity, ACorruptFileIsLoggedByNameAndReplaced) {
    TempDir dir;
    { std::ofstream(dir.file(PlayerIdentity::kFileName)) << "{ not json"; }
    std::vector<std::string> lines;
    auto old = engine::setLogSink([&](const engine::LogLine& l) { lines.push_back(l.text); });
    PlayerIdentity id(dir.path());
    engine::setLogSink(old);
    EXPECT_EQ(id.displayName().rfind("Player", 0), 0u);
    bool named = false;
    // One line with the full path is enough; other lines may be logged as well.
    for (const auto& l : lines)
        named |= l.find(dir.file(PlayerIdentity::kFileName)) != std::string::npos;
    EXPECT_TRUE(named);
    id.setAccount("embedded", {"a", "b", "c"});
    // With exceptions turned off, a parse error gives a discarded value that is not an object, so
    // bad content fails the expectation instead of throwing.
    EXPECT_TRUE(nlohmann::json::parse(readFile(id.path()), nullptr, false).is_object());
}

TEST(PlayerIdentity, RegistersOnceOnTheFirstSubmitAndNeverLogsTheToken) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("service.sqlite"), error)) << error;
    // The identity gets a directory of its own, next to the service's database, so the two files
    // can be searched separately.
    std::string home = dir.file("home");
    mkdir(home.c_str(), 0700);

    std::vector<std::string> lines;
    auto old = engine::setLogSink([&](const engine::LogLine& l) { lines.push_back(l.text); });
    auto transport = std::make_shared<HttpTransport>(HttpTransport::Options{service.baseUrl()}, home);
    ScoreloopClient::initialize(transport);
    // Initializing the client must not register; only a submission does.
    EXPECT_EQ(transport->identity().account(service.baseUrl()), nullptr);
    gSubmits.clear();
    // Two submissions at once share one registration.
    for (double s : {10.0, 20.0})
        Scoreloop::ScoreController::SubmitScore(Scoreloop::ScoreController::Create(recordSubmit), s, 0, 0, 0);
    ASSERT_TRUE(runFramesUntil([] { return gSubmits.statuses.size() == 2; }));
    EXPECT_EQ(gSubmits.statuses, (std::vector<int>{0, 0}));
    // Shut down while the sink is still installed, so lines logged on the way out are searched for
    // the token too.
    ScoreloopClient::shutdown();
    engine::setLogSink(old);

    const PlayerIdentity::Account* account = transport->identity().account(service.baseUrl());
    ASSERT_NE(account, nullptr);
    // An empty token would be found at position 0 of any string, which would make the searches
    // below meaningless.
    ASSERT_FALSE(account->token.empty());
    for (const auto& l : lines)
        EXPECT_EQ(l.find(account->token), std::string::npos) << l;
    std::string file = readFile(dir.file("home/") + PlayerIdentity::kFileName);
    EXPECT_NE(file.find(account->token), std::string::npos);
    // The service keeps only a hash of the token.
    std::string db = readFile(dir.file("service.sqlite")) + readFile(dir.file("service.sqlite-wal"));
    // The write-ahead log is searched along with the database, because recent writes may be only
    // there. If it doesn't exist, readFile adds an empty string.
    EXPECT_EQ(db.find(account->token), std::string::npos);

    httplib::Client client("127.0.0.1", service.port());
    auto r = client.Get("/v1/scores?mode=0&rank=1&count=10");
    ASSERT_TRUE(r);
    auto board = nlohmann::json::parse(r->body);
    ASSERT_EQ(board["scores"].size(), 1u); // one player, not two
    EXPECT_EQ(board["scores"][0]["result"], 20.0);
}
