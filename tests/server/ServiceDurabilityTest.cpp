// Every submission the service acknowledged is still there after it is killed -9 mid-stream,
// on each store: SQLite (the service killed), and Redis (Redis and the service both killed,
// Redis restarted from its append-only file).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "LoopbackServers.h"
#include "TempDir.h"

using nlohmann::json;

class ServiceDurability : public ::testing::TestWithParam<bool> {};

TEST_P(ServiceDurability, AcknowledgedSubmissionsSurviveKillNine) {
    const bool redisStore = GetParam();
    if (redisStore && findRedisServer().empty())
        GTEST_SKIP() << "redis-server is not installed";
    TempDir dir;
    RedisProcess redis;
    std::string error;
    std::string address = "sqlite:" + dir.file("board.sqlite");
    if (redisStore) {
        ASSERT_TRUE(redis.start(dir.path(), error)) << error;
        address = redis.storeAddress();
    }
    const std::vector<std::string> unlimited = {"--submit-rate", "0"};
    ServiceProcess service;
    ASSERT_TRUE(service.start(address, error, unlimited)) << error;

    const int kPlayers = 4;
    std::vector<std::string> tokens, names;
    {
        httplib::Client client("127.0.0.1", service.port());
        for (int p = 0; p < kPlayers; ++p) {
            names.push_back("Runner" + std::to_string(p));
            auto r = client.Post("/v1/players", json{{"name", names.back()}}.dump(), "application/json");
            ASSERT_TRUE(r && r->status == 201);
            tokens.push_back(json::parse(r->body)["token"].get<std::string>());
        }
    }

    std::mutex mutex;
    std::map<std::string, double> acknowledged; // name -> highest acknowledged result
    std::atomic<int> acks{0};
    std::atomic<bool> pulled{false}; // set just before the service is killed
    std::vector<std::thread> writers;
    for (int p = 0; p < kPlayers; ++p) {
        writers.emplace_back([&, p] {
            httplib::Client client("127.0.0.1", service.port());
            // An answer slowed by a loaded machine (every write waits for Redis's fsync) is
            // still an answer; only the kill below ends the writers.
            client.set_read_timeout(30, 0);
            httplib::Headers auth{{"Authorization", "Bearer " + tokens[p]}};
            for (int i = 1; i <= 100000; ++i) {
                double result = i * 10 + p;
                auto r = client.Post("/v1/scores", auth, json{{"mode", p % 2}, {"result", result}}.dump(),
                                     "application/json");
                if (!r) {
                    if (pulled.load())
                        return; // the service is gone
                    continue;
                }
                if (r->status != 200)
                    continue;
                std::lock_guard<std::mutex> lock(mutex);
                acknowledged[names[p]] = result;
                ++acks;
            }
        });
    }
    // Let a good number of submissions through, then pull the plug without warning.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (acks.load() < 200 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pulled = true;
    if (redisStore)
        redis.kill(); // SIGKILL: only what Redis fsync'd before answering is left
    service.kill(SIGKILL);
    for (auto& t : writers)
        t.join();
    ASSERT_GE(acks.load(), 200);

    if (redisStore) {
        ASSERT_TRUE(redis.start(dir.path(), error)) << error; // reads its append-only file
        address = redis.storeAddress();
    }
    ServiceProcess restarted;
    ASSERT_TRUE(restarted.start(address, error, unlimited)) << error;
    httplib::Client client("127.0.0.1", restarted.port());
    std::map<std::string, double> stored;
    for (int mode = 0; mode < 2; ++mode) {
        auto r = client.Get(("/v1/scores?mode=" + std::to_string(mode) + "&rank=1&count=100").c_str());
        ASSERT_TRUE(r && r->status == 200);
        json board = json::parse(r->body);
        for (const auto& row : board["scores"])
            stored[row["name"].get<std::string>()] = row["result"].get<double>();
    }
    for (const auto& [name, result] : acknowledged) {
        ASSERT_TRUE(stored.count(name)) << name << " acked " << result << ", " << stored.size() << " stored";
        EXPECT_GE(stored[name], result) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ServiceDurability, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Redis" : "Sqlite"; });
