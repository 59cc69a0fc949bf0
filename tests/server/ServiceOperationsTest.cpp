// The service as an operator runs it: rate limits, the Redis durability check, the access
// log, the health route and a graceful stop on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <thread>

#include "LoopbackServers.h"
#include "RawHttp.h"
#include "TempDir.h"

using nlohmann::json;

namespace {

// Drives the service as a child process on loopback and checks what an operator can see from
// outside: raw HTTP answers, log lines, stderr text and the exit code. Each test builds its own
// TempDir and its own ServiceProcess, so rate counts and log lines do not carry over from one test
// to the next. Where Redis is the store it is started before the service, which needs its address,
// and those tests skip when no redis-server is found. Locals are destroyed in reverse order, so
// the service goes before the folder it uses.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Registers a player over a connection opened from the given source address, which is what the
// per-address limit is tested with. A connection that cannot be opened gives a default RawAnswer
// and no failure here, so callers must check the status.
RawAnswer registerFrom(int port, const std::string& source, const std::string& name) {
    RawConnection c;
    if (!c.open(port, source))
        return {};
    c.send(rawRequest("POST", "/v1/players", json{{"name", name}}.dump()));
    return c.read(3000);
}

// "access method=M route=R status=S us=U" as {M, R, S}; empty unless the line is exactly
// that, with a three-digit status and a whole number of microseconds.
std::vector<std::string> accessFields(const std::string& line) {
    // Each key carries the separator before it, so matching them back to back leaves no room for
    // extra text. In "access method=GET route=/v1/health status=200 us=57" the first key moves at
    // to 14, the value ends at the space at 17, and the next key starts on that space.
    const char* keys[] = {"access method=", " route=", " status=", " us="};
    std::vector<std::string> values;
    size_t at = 0;
    for (int k = 0; k < 4; ++k) {
        const std::string key = keys[k];
        // compare throws if at is past the end of the line. It cannot be here, because at only
        // moves over text that matched or up to a position found in the line.
        if (line.compare(at, key.size(), key) != 0)
            return {};
        at += key.size();
        // The last value runs to the end of the line, so anything trailing lands in it and fails
        // the digit check below. An empty value is refused for every field.
        size_t end = k < 3 ? line.find(' ', at) : line.size();
        if (end == std::string::npos || end == at)
            return {};
        values.push_back(line.substr(at, end - at));
        at = end;
    }
    // This is also true for an empty string, but the loop has already turned empty values away.
    auto digits = [](const std::string& v) { return v.find_first_not_of("0123456789") == std::string::npos; };
    if (values[2].size() != 3 || !digits(values[2]) || !digits(values[3]))
        return {};
    // The time differs from run to run, so it is checked for form and then dropped; callers
    // compare the other three.
    values.pop_back();
    return values;
}

} // namespace

TEST(RateLimits, RegistrationsPerAddressAndSubmissionsPerPlayerAnswer429WithRetryAfter) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error,
                              {"--register-rate", "3", "--submit-rate", "2"}))
        << error;
    std::vector<std::string> tokens;
    // Three registrations use up the address's allowance of 3, so the next one from the same
    // address is the first to be refused.
    for (int i = 0; i < 3; ++i) {
        RawAnswer a = registerFrom(service.port(), "127.0.0.1", "P" + std::to_string(i));
        ASSERT_EQ(a.status, 201);
        tokens.push_back(json::parse(a.body)["token"].get<std::string>());
    }
    RawAnswer refused = registerFrom(service.port(), "127.0.0.1", "P3");
    EXPECT_EQ(refused.status, 429);
    // atoi gives 0 for a missing header or one that does not start with a number, so this demands
    // a wait of at least one whole second.
    EXPECT_GE(std::atoi(refused.header("Retry-After").c_str()), 1);
    // With exceptions off, a body that is not JSON parses to a discarded value, and contains is
    // then false instead of throwing.
    EXPECT_TRUE(json::parse(refused.body, nullptr, false).contains("error"));
    EXPECT_EQ(registerFrom(service.port(), "127.0.0.2", "Q0").status, 201) << "another address has its own";

    auto submit = [&](const std::string& token, double result) {
        return rawExchange(service.port(),
                           rawRequest("POST", "/v1/scores", json{{"mode", 0}, {"result", result}}.dump(),
                                      "Authorization: Bearer " + token + "\r\n"));
    };
    // The results rise from 1 to 3, so if the refused third one were stored after all it would
    // replace the 2 on the board.
    EXPECT_EQ(submit(tokens[0], 1).status, 200);
    EXPECT_EQ(submit(tokens[0], 2).status, 200);
    RawAnswer tooMany = submit(tokens[0], 3);
    EXPECT_EQ(tooMany.status, 429);
    EXPECT_GE(std::atoi(tooMany.header("Retry-After").c_str()), 1);
    EXPECT_EQ(submit(tokens[1], 5).status, 200) << "another player has their own";
    // The refused submission was not stored.
    RawAnswer board = rawExchange(service.port(), rawRequest("GET", "/v1/scores?mode=0&rank=1&count=10"));
    ASSERT_EQ(board.status, 200);
    json rows = json::parse(board.body)["scores"];
    // Two rows, since only P0 and P1 submitted. P1's 5 ranks first, which puts P0 at index 1 with
    // its last accepted result, 2.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["name"], "P0");
    EXPECT_EQ(rows[1]["result"], 2.0);
}

// One Redis configuration with the expected outcome. label becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct DurabilityCase {
    const char* label;
    RedisSettings redis;
    bool relaxed;
    bool starts;
};

class RedisDurabilityCheck : public ::testing::TestWithParam<DurabilityCase> {};

TEST_P(RedisDurabilityCheck, StartsOnlyOnADurableRedisUnlessRelaxed) {
    if (findRedisServer().empty())
        GTEST_SKIP() << "redis-server is not installed";
    const DurabilityCase& c = GetParam();
    TempDir dir;
    RedisProcess redis;
    std::string error;
    ASSERT_TRUE(redis.start(dir.path(), error, c.redis)) << error;
    ServiceProcess service;
    std::vector<std::string> extra;
    if (c.relaxed)
        extra = {"--durability", "relaxed"};
    // stderr goes to a file so that the message can still be read after a start that failed.
    const std::string errPath = dir.file("stderr.txt");
    bool started = service.start(redis.storeAddress(), error, extra, errPath);
    EXPECT_EQ(started, c.starts) << slurp(errPath);
    const std::string stderrText = slurp(errPath);
    // A refusal has to end the process with code 2, and its message names both settings whichever
    // of them was wrong.
    if (!c.starts) {
        EXPECT_EQ(service.child()->waitExit(5000), 2);
        EXPECT_NE(stderrText.find("appendonly"), std::string::npos) << stderrText;
        EXPECT_NE(stderrText.find("appendfsync"), std::string::npos) << stderrText;
        return;
    }
    RawAnswer health = rawExchange(service.port(), rawRequest("GET", "/v1/health"));
    EXPECT_EQ(health.status, 200);
    // Worked out from the Redis settings alone, not from relaxed: with appendonly "no" durable is
    // false and the warning must appear, while relaxed on "yes" and "always" must stay silent.
    const bool durable = c.redis.appendonly == "yes" && c.redis.appendfsync == "always";
    // Relaxed on a Redis that can lose writes: the loss window is written at start.
    EXPECT_EQ(stderrText.find("durability relaxed") != std::string::npos, !durable) << stderrText;
    if (!durable) {
        EXPECT_NE(stderrText.find("can lose"), std::string::npos) << stderrText;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedisDurabilityCheck,
    ::testing::Values(DurabilityCase{"appendonlyNoRefused", {"no", "always"}, false, false},
                      DurabilityCase{"everysecRefused", {"yes", "everysec"}, false, false},
                      DurabilityCase{"fsyncNoRefused", {"yes", "no"}, false, false},
                      DurabilityCase{"durableStarts", {"yes", "always"}, false, true},
                      DurabilityCase{"relaxedStartsOnNo", {"no", "everysec"}, true, true},
                      DurabilityCase{"relaxedOnDurableSaysNothing", {"yes", "always"}, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

// One line per answered request, in a fixed form, with the route's pattern (never the
// raw target and its query, which could carry anything).
TEST(AccessLog, OneLinePerRequestWithMethodRouteStatusAndMicroseconds) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error)) << error;
    // All four requests share one connection and each answer is read before the next request goes
    // out, so the log lines can be compared in order.
    RawConnection c;
    ASSERT_TRUE(c.open(service.port()));
    // The extra secret parameter is there for the last check, which looks for it in the log.
    ASSERT_TRUE(c.send(rawRequest("GET", "/v1/scores?mode=0&rank=1&count=3&secret=abc")));
    EXPECT_EQ(c.read(2000).status, 200);
    ASSERT_TRUE(c.send(rawRequest("POST", "/v1/players", R"({"name":"Ana"})")));
    EXPECT_EQ(c.read(2000).status, 201);
    // A refused method has no route pattern to log, so its route is expected as "-".
    ASSERT_TRUE(c.send(rawRequest("DELETE", "/v1/health")));
    EXPECT_EQ(c.read(2000).status, 405);
    ASSERT_TRUE(c.send(rawRequest("GET", "/v1/health")));
    EXPECT_EQ(c.read(2000).status, 200);

    std::vector<std::string> got;
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // The comparison below relies on each call moving on to the next matching line; the same
        // line returned twice would show up in the list.
        ASSERT_TRUE(service.child()->waitForLine("access ", 3000, text)) << "line " << i;
        std::vector<std::string> f = accessFields(text);
        ASSERT_EQ(f.size(), 3u) << text;
        got.push_back(f[0] + " " + f[1] + " " + f[2]);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"GET /v1/scores 200", "POST /v1/players 201", "DELETE - 405",
                                             "GET /v1/health 200"}));
    // Searches all the captured output, not just the four lines parsed above.
    EXPECT_EQ(service.child()->output().find("secret"), std::string::npos);
}

TEST(Health, AnswersWhileTheStoreAnswersAnd503WhenItIsGone) {
    if (findRedisServer().empty())
        GTEST_SKIP() << "redis-server is not installed";
    TempDir dir;
    RedisProcess redis;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(redis.start(dir.path(), error)) << error;
    ASSERT_TRUE(service.start(redis.storeAddress(), error)) << error;
    RawAnswer up = rawExchange(service.port(), rawRequest("GET", "/v1/health"));
    EXPECT_EQ(up.status, 200);
    EXPECT_EQ(json::parse(up.body, nullptr, false).value("status", ""), "ok");
    // Only the store goes away. The service keeps running, so the 503 has to be its own answer.
    redis.kill();
    RawAnswer down = rawExchange(service.port(), rawRequest("GET", "/v1/health"));
    EXPECT_EQ(down.status, 503);
    EXPECT_TRUE(json::parse(down.body, nullptr, false).contains("error"));
}

// SIGTERM: no new connections, idle ones closed, the request in flight answered, exit 0.
TEST(GracefulStop, SigtermFinishesTheRequestInFlightClosesIdleOnesAndExitsZero) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error)) << error;
    RawConnection idle, busy;
    ASSERT_TRUE(idle.open(service.port()));
    ASSERT_TRUE(idle.send(rawRequest("GET", "/v1/health")));
    // Reading the whole answer first makes this connection truly idle by the time the signal
    // arrives.
    ASSERT_EQ(idle.read(2000).status, 200);
    // Half a request: the head and part of the body.
    const std::string body = R"({"name":"Late"})";
    ASSERT_TRUE(busy.open(service.port()));
    // Content-Length promises all 15 bytes of the body but only 5 are sent, so the service has to
    // wait for the other 10.
    ASSERT_TRUE(busy.send("POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 5)));
    // Gives the service time to take in the partial request, so that it counts as in flight when
    // the signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    service.child()->signal(SIGTERM);
    EXPECT_TRUE(idle.closedWithin(2000)) << "the idle connection stays open";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawConnection late;
    // Failing at any step is a pass: connection refused, send failed, or no 200 within a second.
    EXPECT_FALSE(late.open(service.port()) && late.send(rawRequest("GET", "/v1/health")) &&
                 late.read(1000).status == 200)
        << "a new connection was served after SIGTERM";

    // The rest of the body is held back until now so that the service is still finishing this
    // request during the two checks above.
    ASSERT_TRUE(busy.send(body.substr(5)));
    RawAnswer answer = busy.read(3000);
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.header("Connection"), "close");
    EXPECT_EQ(service.child()->waitExit(5000), 0);
}
