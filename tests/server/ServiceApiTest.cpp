// The HTTP API of morvasso-leaderboard, run as a child on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "LoopbackServers.h"
#include "TempDir.h"

using nlohmann::json;

namespace {

// A status of 0 means that no HTTP answer arrived. The body is a discarded JSON value when the
// answer was not valid JSON, so tests check its type or the status before reading fields.
struct Answer {
    int status = 0;
    json body;
};

// Sends one request for all the tests here and turns the result into an Answer. The token argument
// is the complete Authorization value, scheme included, which lets a caller send a wrong scheme. A
// method other than POST, PUT or DELETE is sent as GET, and the body is dropped for both GET and
// DELETE.
Answer call(httplib::Client& client, const std::string& method, const std::string& path,
            const std::string& body, const std::string& token) {
    httplib::Headers headers;
    // An empty token sends no Authorization header at all, so the 401 cases test a missing header
    // and not a blank one.
    if (!token.empty())
        headers.emplace("Authorization", token);
    httplib::Result r = method == "POST"     ? client.Post(path.c_str(), headers, body, "application/json")
                        : method == "PUT"    ? client.Put(path.c_str(), headers, body, "application/json")
                        : method == "DELETE" ? client.Delete(path.c_str(), headers)
                                             : client.Get(path.c_str(), headers);
    Answer a;
    // The result holds no response when the connection failed or timed out, and must not be
    // dereferenced. Returning status 0 makes the caller's status check fail with a clear value.
    if (!r)
        return a;
    a.status = r->status;
    // The false argument turns off parse exceptions, so a malformed answer becomes a failed check
    // in the test and not an exception out of this helper.
    a.body = json::parse(r->body, nullptr, false);
    return a;
}

} // namespace

// Runs the same tests on both stores: false selects SQLite and true selects Redis. Each test gets
// its own folder, store and service process, so it starts with an empty board and can expect exact
// row counts and ranks.
class ServiceApi : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        std::string error, address = "sqlite:" + dir_.file("board.sqlite");
        if (GetParam()) {
            // A skip leaves SetUp at once and the test body does not run, but TearDown still does.
            // Its kill calls must therefore cope with processes that were never started.
            if (findRedisServer().empty())
                GTEST_SKIP() << "redis-server is not installed";
            // Redis has to be up before the service starts, since the service is given its address
            // on the command line.
            ASSERT_TRUE(redis_.start(dir_.path(), error)) << error;
            address = redis_.storeAddress();
        }
        // These tests register and submit far faster than players do.
        ASSERT_TRUE(service_.start(address, error, {"--register-rate", "0", "--submit-rate", "0"})) << error;
        // Built only now because the port is known once the service has started, which is why
        // client_ is a pointer and not a plain member.
        client_ = std::make_unique<httplib::Client>("127.0.0.1", service_.port());
        // Five seconds each for connecting and reading, so a service that hangs fails the test and
        // does not block the run.
        client_->set_connection_timeout(5, 0);
        client_->set_read_timeout(5, 0);
    }
    void TearDown() override {
        // The service is stopped before its store, so it does not run on against a Redis that has
        // gone.
        service_.kill(SIGKILL);
        redis_.kill();
    }

    // Takes the bare token and adds the "Bearer " scheme, while call expects the finished header
    // value. An empty token stays empty, so the request goes out without the header.
    Answer send(const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& token = "") {
        return call(*client_, method, path, body, token.empty() ? "" : "Bearer " + token);
    }

    // Uses EXPECT and not ASSERT because the ASSERT macros return without a value and so cannot be
    // used in a function that returns a string. If the answer is an object without a token, the
    // result is "" and later requests go out unauthenticated and fail their own checks.
    std::string registerPlayer(const std::string& name) {
        Answer a = send("POST", "/v1/players", json{{"name", name}}.dump());
        EXPECT_EQ(a.status, 201);
        EXPECT_TRUE(a.body.contains("token"));
        return a.body.value("token", "");
    }

    // Declared first so that it is destroyed last, after the process objects whose files lie in
    // this folder.
    TempDir dir_;
    RedisProcess redis_;
    ServiceProcess service_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_P(ServiceApi, RegisterSubmitRenameAndReadBack) {
    std::string ana = registerPlayer("Ana");
    std::string bea = registerPlayer("Bea");
    Answer first = send("POST", "/v1/scores", R"({"mode":0,"result":420})", ana);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body["improved"], true);
    EXPECT_EQ(first.body["best"], 420.0);
    // A worse result is still a valid submission: the answer is 200 with improved false, and best
    // stays at 420.
    Answer lower = send("POST", "/v1/scores", R"({"mode":0,"result":100})", ana);
    ASSERT_EQ(lower.status, 200);
    EXPECT_EQ(lower.body["improved"], false);
    EXPECT_EQ(lower.body["best"], 420.0);
    ASSERT_EQ(send("POST", "/v1/scores", R"({"mode":0,"result":99.5})", bea).status, 200);
    ASSERT_EQ(send("POST", "/v1/scores", R"({"mode":1,"result":7})", bea).status, 200);

    // The rename comes after Bea's scores on purpose: the board below must show the new name
    // beside results sent under the old one.
    Answer renamed = send("PUT", "/v1/players/me", json{{"name", "Bea \xc3\x91"}}.dump(), bea);
    ASSERT_EQ(renamed.status, 200);
    EXPECT_EQ(renamed.body["name"], "Bea \xc3\x91");

    // Ana submitted twice but has one row, with her best of 420, so the board holds two rows: 420
    // and then 99.5.
    Answer board = send("GET", "/v1/scores?mode=0&rank=1&count=10");
    ASSERT_EQ(board.status, 200);
    ASSERT_EQ(board.body["scores"].size(), 2u);
    EXPECT_EQ(board.body["scores"][0]["name"], "Ana");
    EXPECT_EQ(board.body["scores"][0]["rank"], 1);
    EXPECT_EQ(board.body["scores"][0]["result"], 420.0);
    EXPECT_EQ(board.body["scores"][1]["name"], "Bea \xc3\x91");
    EXPECT_EQ(board.body["scores"][1]["result"], 99.5);
    EXPECT_EQ(board.body["scores"][1]["mode"], 0);

    // Bea's 7 in mode 1 must appear here alone, which shows that the modes have separate boards
    // and that her mode 0 result was not overwritten.
    Answer trial = send("GET", "/v1/scores?mode=1&rank=1&count=10");
    ASSERT_EQ(trial.body["scores"].size(), 1u);
    EXPECT_EQ(trial.body["scores"][0]["mode"], 1);
}

// A player has one row per mode, so passing the cap takes 105 separate players. Their results run
// from 0 to 104; asking for 1000 rows returns 100, starting with 104. Too large a count is cut and
// answered with 200, while a count of 0 is refused with 400 in the cases further down.
TEST_P(ServiceApi, CountAboveTheCapIsCutToTheCap) {
    for (int i = 0; i < 105; ++i) {
        std::string t = registerPlayer("P" + std::to_string(i));
        ASSERT_EQ(send("POST", "/v1/scores", json{{"mode", 0}, {"result", i}}.dump(), t).status, 200);
    }
    Answer board = send("GET", "/v1/scores?mode=0&rank=1&count=1000");
    ASSERT_EQ(board.status, 200);
    EXPECT_EQ(board.body["scores"].size(), 100u);
    EXPECT_EQ(board.body["scores"][0]["result"], 104.0);
}

// The generator turns the bool into a readable suffix, so a failure names the store it happened
// on.
INSTANTIATE_TEST_SUITE_P(Stores, ServiceApi, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Redis" : "Sqlite"; });

// One request that the service must refuse, with the status expected. The label is used as the
// test name.
struct BadRequest {
    const char* label;
    std::string method;
    std::string path;
    std::string body;
    // None sends no header, Good the token of the registered player, Wrong a made-up token, and
    // NotBearer the real token under the Basic scheme.
    enum Auth { None, Good, Wrong, NotBearer } auth;
    int status;
};

// All cases share one service, started once for the suite, because starting a process for each
// would be slow. This works as long as the cases leave the service's state alone, so a request
// that succeeds does not belong in this list.
class ServiceRefuses : public ::testing::TestWithParam<BadRequest> {
  protected:
    // Registers a single player, whose token serves the Good cases. Unlike ServiceApi it passes no
    // rate options, so the service runs with its default limits.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        service_ = new ServiceProcess();
        std::string error;
        ASSERT_TRUE(service_->start("sqlite:" + dir_->file("board.sqlite"), error)) << error;
        httplib::Client client("127.0.0.1", service_->port());
        Answer a = call(client, "POST", "/v1/players", R"({"name":"Owner"})", "");
        ASSERT_EQ(a.status, 201);
        token_ = a.body["token"].get<std::string>();
    }
    static void TearDownTestSuite() {
        // The service goes before the folder, because its database file lies inside it.
        delete service_;
        delete dir_;
    }
    static TempDir* dir_;
    static ServiceProcess* service_;
    static std::string token_;
};
TempDir* ServiceRefuses::dir_ = nullptr;
ServiceProcess* ServiceRefuses::service_ = nullptr;
std::string ServiceRefuses::token_;

// GoogleTest finds this overload by the argument's type, so it has to stay in the namespace of
// BadRequest. It prints the method and path where the default would dump the bytes of the struct.
void PrintTo(const BadRequest& c, std::ostream* os) {
    *os << c.method << " " << c.path;
}

TEST_P(ServiceRefuses, WithA4xxAndAJsonError) {
    const BadRequest& c = GetParam();
    // A new client for each case, so a connection the service closed after one refusal cannot
    // affect the next.
    httplib::Client client("127.0.0.1", service_->port());
    std::string auth;
    if (c.auth == BadRequest::Good)
        auth = "Bearer " + token_;
    // Well formed as a Bearer header, so the refusal has to come from looking up the token and not
    // from the shape of the header.
    if (c.auth == BadRequest::Wrong)
        auth = "Bearer " + std::string(64, 'f');
    if (c.auth == BadRequest::NotBearer)
        auth = "Basic " + token_;
    Answer a = call(client, c.method, c.path, c.body, auth);
    EXPECT_EQ(a.status, c.status);
    // ASSERT is used because the lines below index into the body, which only works on a JSON
    // object.
    ASSERT_TRUE(a.body.is_object()) << "body is not JSON";
    ASSERT_TRUE(a.body.contains("error"));
    EXPECT_TRUE(a.body["error"].is_string());

    // The refusal changed nothing: the service still answers and the board holds no junk.
    Answer board = call(client, "GET", "/v1/scores?mode=0&rank=1&count=100", "", "");
    ASSERT_EQ(board.status, 200);
    // 1e9 is the highest result the service accepts, so a row above it would mean that a refused
    // score such as 1e10 had been stored.
    for (const auto& row : board.body["scores"])
        EXPECT_LE(row["result"].get<double>(), 1e9);
}

// The name is also far over 32 characters, yet the expected status is 413 and not 400: the size of
// the body is judged before its content.
const std::string kHuge = "{\"name\":\"" + std::string(5000, 'a') + "\"}";

// Bad names, modes and results are sent with whatever authorisation the route needs, so a 400
// comes from the value and not from a missing token. 18446744073709551615 is 2^64 - 1 and would
// become -1 if forced into a signed 64-bit integer. 1e999 is beyond the range of a double, and a
// bare NaN is not JSON at all. In rangeRepeatedMode the first mode is valid, so reading only that
// one would miss the second. In rangeEncodedSpace, %20 decodes to a space after the 0, which the
// integer parser must refuse.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceRefuses,
    ::testing::Values(
        BadRequest{"notJson", "POST", "/v1/players", "{name:", BadRequest::None, 400},
        BadRequest{"jsonArray", "POST", "/v1/players", "[\"Ana\"]", BadRequest::None, 400},
        BadRequest{"nameNumber", "POST", "/v1/players", R"({"name":42})", BadRequest::None, 400},
        BadRequest{"nameMissing", "POST", "/v1/players", R"({})", BadRequest::None, 400},
        BadRequest{"nameEmpty", "POST", "/v1/players", R"({"name":""})", BadRequest::None, 400},
        BadRequest{"nameTooLong", "POST", "/v1/players", "{\"name\":\"" + std::string(33, 'x') + "\"}",
                   BadRequest::None, 400},
        BadRequest{"nameBadUtf8", "POST", "/v1/players", "{\"name\":\"a\xff\xfe\"}", BadRequest::None, 400},
        BadRequest{"nameControl", "POST", "/v1/players", R"({"name":"a\u0007b"})", BadRequest::None, 400},
        BadRequest{"nameEscapedSurrogate", "POST", "/v1/players", R"({"name":"\ud800"})", BadRequest::None,
                   400},
        BadRequest{"hugeBody", "POST", "/v1/players", kHuge, BadRequest::None, 413},
        BadRequest{"nameOnlySpaces", "POST", "/v1/players", R"({"name":"   "})", BadRequest::None, 400},
        BadRequest{"nameOnlyZeroWidth", "POST", "/v1/players", R"({"name":"\u200b\u200b"})", BadRequest::None,
                   400},
        BadRequest{"nameOnlyHangulFiller", "POST", "/v1/players", R"({"name":"\u3164\u3164"})",
                   BadRequest::None, 400},
        BadRequest{"nameOnlyCombiningMarks", "POST", "/v1/players", R"({"name":"\u0301\u0301"})",
                   BadRequest::None, 400},
        BadRequest{"nameRightToLeftOverride", "POST", "/v1/players", R"({"name":"Ana\u202emoc.exe"})",
                   BadRequest::None, 400},
        BadRequest{"nameDirectionIsolate", "POST", "/v1/players", R"({"name":"\u2067Bea\u2069"})",
                   BadRequest::None, 400},
        BadRequest{"nameSoftHyphen", "POST", "/v1/players", R"({"name":"Ci\u00add"})", BadRequest::None, 400},
        BadRequest{"renameToBidi", "PUT", "/v1/players/me", R"({"name":"\u202dX"})", BadRequest::Good, 400},
        BadRequest{"renameNoToken", "PUT", "/v1/players/me", R"({"name":"X"})", BadRequest::None, 401},
        BadRequest{"renameWrongToken", "PUT", "/v1/players/me", R"({"name":"X"})", BadRequest::Wrong, 401},
        BadRequest{"renameBadName", "PUT", "/v1/players/me", R"({"name":"a\nb"})", BadRequest::Good, 400},
        BadRequest{"scoreNoToken", "POST", "/v1/scores", R"({"mode":0,"result":1})", BadRequest::None, 401},
        BadRequest{"scoreWrongToken", "POST", "/v1/scores", R"({"mode":0,"result":1})", BadRequest::Wrong,
                   401},
        BadRequest{"scoreNotBearer", "POST", "/v1/scores", R"({"mode":0,"result":1})", BadRequest::NotBearer,
                   401},
        BadRequest{"modeTwo", "POST", "/v1/scores", R"({"mode":2,"result":1})", BadRequest::Good, 400},
        BadRequest{"modeNegative", "POST", "/v1/scores", R"({"mode":-1,"result":1})", BadRequest::Good, 400},
        BadRequest{"modeString", "POST", "/v1/scores", R"({"mode":"0","result":1})", BadRequest::Good, 400},
        BadRequest{"modeFloat", "POST", "/v1/scores", R"({"mode":0.5,"result":1})", BadRequest::Good, 400},
        BadRequest{"modeHugeUnsigned", "POST", "/v1/scores", R"({"mode":18446744073709551615,"result":1})",
                   BadRequest::Good, 400},
        BadRequest{"resultNegative", "POST", "/v1/scores", R"({"mode":0,"result":-5})", BadRequest::Good,
                   400},
        BadRequest{"resultHuge", "POST", "/v1/scores", R"({"mode":0,"result":1e10})", BadRequest::Good, 400},
        BadRequest{"resultOverflow", "POST", "/v1/scores", R"({"mode":0,"result":1e999})", BadRequest::Good,
                   400},
        BadRequest{"resultNaN", "POST", "/v1/scores", R"({"mode":0,"result":NaN})", BadRequest::Good, 400},
        BadRequest{"resultNull", "POST", "/v1/scores", R"({"mode":0,"result":null})", BadRequest::Good, 400},
        BadRequest{"resultString", "POST", "/v1/scores", R"({"mode":0,"result":"9"})", BadRequest::Good, 400},
        BadRequest{"resultBool", "POST", "/v1/scores", R"({"mode":0,"result":true})", BadRequest::Good, 400},
        BadRequest{"rangeNoParams", "GET", "/v1/scores", "", BadRequest::None, 400},
        BadRequest{"rangeRankZero", "GET", "/v1/scores?mode=0&rank=0&count=10", "", BadRequest::None, 400},
        BadRequest{"rangeRankNegative", "GET", "/v1/scores?mode=0&rank=-4&count=10", "", BadRequest::None,
                   400},
        BadRequest{"rangeRankText", "GET", "/v1/scores?mode=0&rank=one&count=10", "", BadRequest::None, 400},
        BadRequest{"rangeRankHuge", "GET", "/v1/scores?mode=0&rank=99999999999999999999&count=10", "",
                   BadRequest::None, 400},
        BadRequest{"rangeCountZero", "GET", "/v1/scores?mode=0&rank=1&count=0", "", BadRequest::None, 400},
        BadRequest{"rangeBadMode", "GET", "/v1/scores?mode=7&rank=1&count=10", "", BadRequest::None, 400},
        BadRequest{"rangeSqlInMode", "GET", "/v1/scores?mode=0%20OR%201=1&rank=1&count=10", "",
                   BadRequest::None, 400},
        BadRequest{"rangeRepeatedMode", "GET", "/v1/scores?mode=0&mode=7&rank=1&count=10", "",
                   BadRequest::None, 400},
        BadRequest{"rangeEncodedSpace", "GET", "/v1/scores?mode=0%20&rank=1&count=10", "", BadRequest::None,
                   400},
        BadRequest{"unknownPath", "GET", "/v1/nothing", "", BadRequest::None, 404},
        BadRequest{"wrongMethod", "DELETE", "/v1/scores", "", BadRequest::None, 405}),
    [](const auto& info) { return std::string(info.param.label); });

// Checks that names reach the database as data, not as SQL: they come back byte for byte, and the
// tables they mention are still there to be read.
TEST(ServiceStore, SqlLookingNamesAreStoredVerbatimAndHarmless) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error)) << error;
    httplib::Client client("127.0.0.1", service.port());
    const std::vector<std::string> names = {"x'); DROP TABLE scores;--", "\" OR 1=1 --",
                                            "Robert'; DELETE FROM players; --"};
    // Counts down with each player, giving 10, 9 and 8, so the board's order from best to worst
    // matches the order of names and the final loop can compare by index.
    double result = 10;
    for (const std::string& name : names) {
        Answer reg = call(client, "POST", "/v1/players", json{{"name", name}}.dump(), "");
        ASSERT_EQ(reg.status, 201);
        std::string token = "Bearer " + reg.body["token"].get<std::string>();
        ASSERT_EQ(
            call(client, "POST", "/v1/scores", json{{"mode", 0}, {"result", result--}}.dump(), token).status,
            200);
    }
    Answer board = call(client, "GET", "/v1/scores?mode=0&rank=1&count=10", "", "");
    ASSERT_EQ(board.status, 200);
    // The exact size matters as well as the names: a missing row would mean that one of the
    // statements had run. It also keeps the index in the loop below within the array.
    ASSERT_EQ(board.body["scores"].size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(board.body["scores"][i]["name"], names[i]);
}

// Losing the store must not take the service down: it has to keep answering, with 503 and a JSON
// error, for writes and reads alike.
TEST(ServiceStore, RedisGoneMeans503) {
    if (findRedisServer().empty())
        GTEST_SKIP() << "redis-server is not installed";
    TempDir dir;
    RedisProcess redis;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(redis.start(dir.path(), error)) << error;
    ASSERT_TRUE(service.start(redis.storeAddress(), error)) << error;
    httplib::Client client("127.0.0.1", service.port());
    Answer reg = call(client, "POST", "/v1/players", R"({"name":"Ana"})", "");
    ASSERT_EQ(reg.status, 201);
    std::string token = "Bearer " + reg.body["token"].get<std::string>();
    // Killed only after the registration, so the service has already worked with this store and
    // the token is genuine. What follows tests the loss of a live connection, not a failed start.
    redis.kill();
    Answer submit = call(client, "POST", "/v1/scores", R"({"mode":0,"result":5})", token);
    EXPECT_EQ(submit.status, 503);
    EXPECT_TRUE(submit.body.contains("error"));
    // The read needs no token, so its 503 shows that the board itself depends on the store and is
    // not answered as an empty list.
    Answer board = call(client, "GET", "/v1/scores?mode=0&rank=1&count=10", "", "");
    EXPECT_EQ(board.status, 503);
    EXPECT_TRUE(board.body.contains("error"));
}
