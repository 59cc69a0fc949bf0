// Verified scores through the whole service on loopback: a race the game plays reaches
// the board through the HTTP transport with exactly its score and keeps its race there;
// forged, oversized and bare submissions are refused with their reasons and the board is
// unchanged; and boards of different physics builds never mix.
#include <curl/curl.h>
#include <engine/Log.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include "HttpTransport.h"
#include "LoopbackServers.h"
#include "RaceInput.h"
#include "ReplayCodec.h"
#include "TempDataDir.h"
#include "TempDir.h"
#include "ToolRuns.h"
#include "VerifiedRaces.h"

namespace {

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

long request(const std::string& url, const std::string& body, std::string& answer,
             const std::string& token = "") {
    CURL* c = curl_easy_init();
    curl_slist* headers = nullptr;
    if (!token.empty())
        headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (!body.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    long status = 0;
    if (curl_easy_perform(c) == CURLE_OK)
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return status;
}

HttpTransport::Verdict submit(const std::string& url, const std::string& home, const Replay& race,
                              const std::string& bytes) {
    HttpTransport::Options o;
    o.baseUrl = url;
    HttpTransport t(o, home);
    bool done = false;
    HttpTransport::Verdict verdict;
    t.submitRace(static_cast<int>(race.mode), race.score, race.build, bytes,
                 [&](const HttpTransport::Verdict& v) {
                     verdict = v;
                     done = true;
                 });
    for (int i = 0; i < 6000 && !done; ++i) {
        t.poll();
        usleep(5000);
    }
    return verdict;
}

std::string bomb() {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE);
    std::string zeros(1 << 20, '\0'), packed;
    char out[1 << 16];
    for (int i = 0; i < 1024; ++i) {
        z.next_in = reinterpret_cast<Bytef*>(&zeros[0]);
        z.avail_in = static_cast<uInt>(zeros.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, i == 1023 ? Z_FINISH : Z_NO_FLUSH);
            packed.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return packed;
}

class VerifiedService : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(service_.startVerified("sqlite:" + dir_.file("lb.sqlite"), error,
                                           {"--max-race-frames", "50000", "--submit-rate", "0"}))
            << error;
        url_ = service_.baseUrl();
    }
    void TearDown() override { service_.kill(SIGTERM); }

    nlohmann::json board(const std::string& extra = "") {
        std::string answer;
        EXPECT_EQ(request(url_ + "/v1/scores?mode=0&rank=1&count=10" + extra, "", answer), 200) << answer;
        return nlohmann::json::parse(answer, nullptr, false);
    }

    TempDir dir_;
    ServiceProcess service_;
    std::string url_;
};

TEST_F(VerifiedService, TheGamesRaceReachesTheBoardWithItsScoreAndForgeriesDoNot) {
    // The autopilot plays a juice race in a headless game that uses the online board: its
    // new best goes out through ScoreController::SubmitScore with the recorded race.
    const engine::LogSink quiet = engine::setLogSink(nullptr);
    TempDataDir game;
    ToolRuns::BotSettings settings;
    settings.leaderboardUrl = url_;
    const ToolRuns::BotResult played = ToolRuns::playBot(settings, game.path());
    engine::setLogSink(quiet);
    ASSERT_EQ(played.replays.size(), 1u);
    const Replay& race = played.replays[0];
    ASSERT_GT(race.score, 0);

    nlohmann::json rows = board();
    ASSERT_EQ(rows["scores"].size(), 1u) << rows.dump();
    EXPECT_EQ(rows["scores"][0]["result"], race.score);
    EXPECT_EQ(rows["scores"][0]["engine"], race.currentEngine);
    EXPECT_EQ(rows["scores"][0]["profile"], "480x320");
    EXPECT_EQ(rows["build"], race.build);
    std::string packed;
    ASSERT_EQ(request(url_ + "/v1/scores/0/1/race", "", packed), 200);
    Replay kept;
    std::string error;
    ASSERT_TRUE(RaceInput::decode(packed, kept, error)) << error;
    EXPECT_EQ(ReplayCodec::write(kept), ReplayCodec::write(race));

    // The race the board hands out is not anyone else's to submit, however it is packed.
    TempDir thief;
    for (const std::string& copy : {packed, VerifiedRaces::pack(race)}) {
        const HttpTransport::Verdict v = submit(url_, thief.path(), race, copy);
        EXPECT_NE(v.kind, HttpTransport::Verdict::Kind::Accepted) << v.reason;
        EXPECT_NE(v.reason.find("this race is already on the board"), std::string::npos) << v.reason;
    }

    Replay carried = race;
    carried.tmpScore = 99999000;
    carried.score += 99999000;
    Replay cut = race;
    cut.frames /= 2;
    while (!cut.events.empty() && cut.events.back().frame >= cut.frames)
        cut.events.pop_back();
    Replay longer = race;
    longer.frames += 600;
    Replay otherBuild = race;
    otherBuild.build = "0123456789abcdef0123456789abcdef";
    Replay tooLong = race;
    tooLong.frames = 60000;
    const struct {
        const char* name;
        Replay race;
        std::string bytes; // empty: the race packed as the game packs it
        const char* reason;
    } forged[] = {
        {"carried score, checksum recomputed", carried, "", "carries a score"},
        {"inputs cut short", cut, "", "had not ended"},
        {"inputs lengthened", longer, "", "inputs lengthened"},
        {"another physics build", otherBuild, "", "no verifier for this physics build"},
        {"past the frame limit", tooLong, "", "past the limit of 50000"},
        {"a 1 GiB decompression bomb", race, bomb(), "inflates past"},
    };
    TempDir homes;
    for (const auto& f : forged) {
        SCOPED_TRACE(f.name);
        const HttpTransport::Verdict v =
            submit(url_, homes.path(), f.race, f.bytes.empty() ? VerifiedRaces::pack(f.race) : f.bytes);
        EXPECT_EQ(v.kind, HttpTransport::Verdict::Kind::Rejected) << v.reason;
        EXPECT_NE(v.reason.find(f.reason), std::string::npos) << v.reason;
    }

    // A bare score, as anyone could send it before, is refused outright.
    std::string answer;
    ASSERT_EQ(request(url_ + "/v1/players", R"({"name":"Mallory"})", answer), 201);
    const std::string token = nlohmann::json::parse(answer)["token"];
    answer.clear();
    EXPECT_EQ(request(url_ + "/v1/scores", R"({"mode":0,"result":99999999})", answer, token), 400);
    EXPECT_NE(answer.find("needs its race"), std::string::npos) << answer;

    rows = board();
    ASSERT_EQ(rows["scores"].size(), 1u) << rows.dump();
    EXPECT_EQ(rows["scores"][0]["result"], race.score);

    // Another build's board is another board: empty here, and the race is not on it.
    rows = board("&build=0123456789abcdef0123456789abcdef");
    EXPECT_EQ(rows["scores"].size(), 0u) << rows.dump();
    EXPECT_EQ(request(url_ + "/v1/scores/0/1/race?build=0123456789abcdef0123456789abcdef", "", answer), 404);

    // A verdict is only its submitter's to read.
    answer.clear();
    EXPECT_EQ(request(url_ + "/v1/submissions/0123456789abcdef0123456789abcdef", "", answer, token), 404);
}

} // namespace

namespace {

TEST(HttpTransportRaces, AScoreWithoutItsRecordedRaceFailsWithoutBeingSent) {
    const engine::LogSink previous = engine::setLogSink(nullptr);
    TempDir home;
    // Nothing listens on port 1: a request would fail too, but only after its timeouts.
    HttpTransport t(HttpTransport::Options{"http://127.0.0.1:1", 5000, 5000}, home.path());
    int asked = 0;
    t.setRaceSource([&asked](int, double) {
        HttpTransport::RecordedRace r;
        // Still being recorded for a few frames, then not the race of this score.
        r.state = ++asked < 4 ? HttpTransport::RecordedRace::State::NotYet
                              : HttpTransport::RecordedRace::State::None;
        return r;
    });
    int status = 1;
    t.submitScore(0, 500, [&status](int s) { status = s; });
    EXPECT_EQ(asked, 0); // looked for from the next poll on, never inside the call
    for (int i = 0; i < 10 && status == 1; ++i)
        t.poll();
    engine::setLogSink(previous);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(asked, 4);
    EXPECT_FALSE(t.busy());
}

} // namespace
