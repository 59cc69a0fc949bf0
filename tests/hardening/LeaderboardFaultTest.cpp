// The leaderboard when things go wrong around it: the service's Redis store dying in the
// middle of a stream of submissions and coming back, the game's client facing a board
// that cannot answer, and many clients at once. Runs the real service binary on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HttpTransport.h"
#include "LoopbackServers.h"
#include "TempDir.h"
#include "engine/Log.h"

using nlohmann::json;

namespace {

struct Answer {
    int status = 0; // 0: no answer at all
    json body;
};

Answer post(httplib::Client& client, const std::string& path, const json& body,
            const std::string& token = {}) {
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    Answer a;
    if (auto r = client.Post(path.c_str(), headers, body.dump(), "application/json")) {
        a.status = r->status;
        a.body = json::parse(r->body, nullptr, false);
    }
    return a;
}

Answer get(httplib::Client& client, const std::string& path) {
    Answer a;
    if (auto r = client.Get(path.c_str())) {
        a.status = r->status;
        a.body = json::parse(r->body, nullptr, false);
    }
    return a;
}

// A throw-away redis-server that can be killed and started again on the same port, the
// way an operator restarts a store behind a running service. Set up as the service
// requires (append-only file, fsync'd before each answer).
class RestartableRedis {
  public:
    bool start(const std::string& dir, int port, std::string& error) {
        const std::string server = findRedisServer();
        child_ = std::make_unique<ChildProcess>();
        if (!child_->start({server, "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "",
                            "--appendonly", "yes", "--appendfsync", "always", "--dir", dir, "--daemonize",
                            "no", "--loglevel", "warning"},
                           error))
            return false;
        port_ = port;
        // Up once it serves commands: a restart reads the append-only file back first, and a
        // loaded machine can take seconds over either.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (redisServesCommands(port_, child_->pid()))
                return true;
            child_->waitExit(1);
            if (!child_->running())
                break; // it could not take the port
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        error = "redis-server did not come up on port " + std::to_string(port);
        return false;
    }
    void kill() { child_.reset(); }
    std::string storeSpec() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  private:
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};

// Polls a transport the way the frame loop does, one poll per frame with a short sleep
// standing for the rest of the frame, until `done` holds (or a minute has gone, far past any
// transport's time-out, so a loaded machine is waited for); the number of polls it took.
int pollUntil(LeaderboardTransport& transport, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int polls = 0;
    while (!done() && std::chrono::steady_clock::now() < until) {
        transport.poll();
        ++polls;
        if (!done())
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return polls;
}

class QuietLog : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = engine::setLogSink([](const engine::LogLine&) {});
    }
    void TearDown() override { engine::setLogSink(previous_); }
    engine::LogSink previous_;
};

} // namespace

class LeaderboardFaults : public QuietLog {};

TEST_F(LeaderboardFaults, StoreStoppedMidRunAnswers503AndTheServiceRecoversWhenItReturns) {
    if (findRedisServer().empty())
        GTEST_SKIP() << "redis-server is not installed";
    TempDir dir;
    RestartableRedis redis;
    ServiceProcess service;
    std::string error;
    const int redisPort = freeLoopbackPort();
    ASSERT_TRUE(redis.start(dir.path(), redisPort, error)) << error;
    ASSERT_TRUE(service.start(redis.storeSpec(), error, {"--register-rate", "0", "--submit-rate", "0"}))
        << error;

    // A stream of submissions from another thread, running while the store goes away.
    std::atomic<bool> stop{false};
    std::map<int, int> statuses;            // read once the stream has ended
    std::atomic<int> served{0}, refused{0}; // while it runs
    auto count = [&](int status) {
        statuses[status]++;
        if (status == 200 || status == 201)
            ++served;
        else if (status == 503)
            ++refused;
    };
    // Waits for the stream to reach a point instead of guessing how long a loaded machine takes.
    auto waitFor = [](const std::atomic<int>& counter) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (counter.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return counter.load() > 0;
    };
    std::thread stream([&] {
        httplib::Client client("127.0.0.1", service.port());
        client.set_read_timeout(10, 0);
        std::string token;
        for (int i = 0; !stop; ++i) {
            if (token.empty()) {
                Answer reg = post(client, "/v1/players", {{"name", "Stream"}});
                count(reg.status);
                if (reg.status == 201)
                    token = reg.body["token"].get<std::string>();
                continue;
            }
            Answer a = post(client, "/v1/scores", {{"mode", i % 2}, {"result", i}}, token);
            count(a.status);
            if (a.status == 401)
                token.clear(); // the store came back empty
        }
    });
    EXPECT_TRUE(waitFor(served)) << "the stream got nothing through before the store went";
    redis.kill();
    EXPECT_TRUE(waitFor(refused)) << "the stream saw no refusal while the store was gone";

    httplib::Client client("127.0.0.1", service.port());
    Answer down = post(client, "/v1/players", {{"name", "Ana"}});
    EXPECT_EQ(down.status, 503);
    EXPECT_TRUE(down.body.is_object() && down.body.contains("error"));
    EXPECT_EQ(get(client, "/v1/scores?mode=0&rank=1&count=10").status, 503);

    ASSERT_TRUE(redis.start(dir.path(), redisPort, error)) << error;
    Answer reg;
    const auto recoverBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reg.status != 201 && std::chrono::steady_clock::now() < recoverBy) {
        reg = post(client, "/v1/players", {{"name", "Ana"}});
        if (reg.status != 201)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(reg.status, 201) << "the service did not recover when the store returned";
    const std::string token = reg.body["token"].get<std::string>();
    Answer submitted = post(client, "/v1/scores", {{"mode", 0}, {"result", 4321}}, token);
    EXPECT_EQ(submitted.status, 200);
    Answer board = get(client, "/v1/scores?mode=0&rank=1&count=100");
    ASSERT_EQ(board.status, 200);
    bool found = false;
    for (const json& row : board.body["scores"])
        found = found || row["name"] == "Ana";
    EXPECT_TRUE(found);

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    stream.join();
    // The stream saw successes before, refusals while the store was gone, and nothing else:
    // no 500, no dropped connection.
    EXPECT_GT(statuses[200] + statuses[201], 0);
    EXPECT_GT(statuses[503], 0);
    for (const auto& [status, count] : statuses)
        EXPECT_TRUE(status == 200 || status == 201 || status == 401 || status == 503)
            << count << " answers with status " << status;
}

TEST_F(LeaderboardFaults, ClientTurnsAStoreOutageIntoMinusOneWithoutBlockingAFrame) {
    if (findRedisServer().empty())
        GTEST_SKIP() << "redis-server is not installed";
    TempDir dir;
    RestartableRedis redis;
    ServiceProcess service;
    std::string error;
    const int redisPort = freeLoopbackPort();
    ASSERT_TRUE(redis.start(dir.path(), redisPort, error)) << error;
    ASSERT_TRUE(service.start(redis.storeSpec(), error, {"--register-rate", "0", "--submit-rate", "0"}))
        << error;

    // Generous time-outs: the outage must come back as -1 because the store is gone, not
    // because a loaded machine was slow to answer the first submission.
    HttpTransport transport({service.baseUrl(), 30000, 30000}, dir.path());
    std::vector<int> results;
    transport.submitScore(0, 100, [&](int status) { results.push_back(status); });
    pollUntil(transport, [&] { return !results.empty(); });
    ASSERT_EQ(results, (std::vector<int>{0}));

    redis.kill();
    results.clear();
    std::vector<int> ranges;
    transport.submitScore(0, 200, [&](int status) { results.push_back(status); });
    transport.loadRange(0, 1, 10, [&](int status, std::vector<LeaderboardEntry> entries) {
        ranges.push_back(status);
        EXPECT_TRUE(entries.empty());
    });
    EXPECT_TRUE(results.empty() && ranges.empty()) << "a completion ran inside the starting call";
    pollUntil(transport, [&] { return !results.empty() && !ranges.empty(); });
    EXPECT_EQ(results, (std::vector<int>{-1}));
    EXPECT_EQ(ranges, (std::vector<int>{-1}));

    // A board that never answers: if a poll waited for the network, the whole time-out
    // would pass inside one or two polls; a frame loop that never blocks polls many times.
    const int silentPort = freeLoopbackPort();
    httplib::Server silent;
    silent.Post(".*", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        res.status = 200;
    });
    ASSERT_TRUE(silent.bind_to_port("127.0.0.1", silentPort));
    std::thread silentThread([&] { silent.listen_after_bind(); });
    HttpTransport slow({"http://127.0.0.1:" + std::to_string(silentPort), 300, 300}, dir.path() + "/slow");
    results.clear();
    slow.submitScore(0, 300, [&](int status) { results.push_back(status); });
    const int polls = pollUntil(slow, [&] { return !results.empty(); });
    EXPECT_EQ(results, (std::vector<int>{-1}));
    EXPECT_GT(polls, 20) << "the time-out was spent inside a handful of polls";
    silent.stop();
    silentThread.join();
}

TEST_F(LeaderboardFaults, ManyConcurrentClientsLoseNoAcknowledgedSubmission) {
    const int clients = 16;
    const int perClient =
        std::getenv("MORVASSO_LOAD_SUBMISSIONS") ? std::atoi(std::getenv("MORVASSO_LOAD_SUBMISSIONS")) : 200;
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error, {"--submit-rate", "0"})) << error;

    // Each client is the game's own transport with its own identity, polled by its own
    // thread as a frame loop would; results rise so every acknowledged one is a new best.
    std::vector<double> bestAcknowledged(clients, -1);
    std::vector<int> acknowledged(clients, 0), refused(clients, 0);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            const std::string home = dir.file("client" + std::to_string(c));
            HttpTransport transport({service.baseUrl(), 5000, 10000}, home);
            transport.identity().setDisplayName("Load" + std::to_string(c));
            for (int i = 0; i < perClient; ++i) {
                const double result = 1000.0 * c + i;
                int status = 1;
                transport.submitScore(c % 2, result, [&](int s) { status = s; });
                pollUntil(transport, [&] { return status != 1; });
                if (status == 0) {
                    acknowledged[c]++;
                    bestAcknowledged[c] = result;
                } else {
                    refused[c]++;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    httplib::Client client("127.0.0.1", service.port());
    std::map<std::string, double> board;
    for (int mode = 0; mode < 2; ++mode) {
        Answer a = get(client, "/v1/scores?mode=" + std::to_string(mode) + "&rank=1&count=100");
        ASSERT_EQ(a.status, 200);
        for (const json& row : a.body["scores"])
            board[row["name"].get<std::string>()] = row["result"].get<double>();
    }
    int total = 0;
    for (int c = 0; c < clients; ++c) {
        total += acknowledged[c];
        EXPECT_EQ(refused[c], 0) << "client " << c;
        if (acknowledged[c] == 0)
            continue;
        const std::string name = "Load" + std::to_string(c);
        ASSERT_TRUE(board.count(name)) << name << " is missing from the board";
        EXPECT_EQ(board[name], bestAcknowledged[c]) << name;
    }
    RecordProperty("acknowledged", total);
    std::printf("leaderboard load: %d clients, %d acknowledged submissions\n", clients, total);
    EXPECT_EQ(total, clients * perClient);
}
