// The service's HTTP layer against clients that break the rules: malformed and oversized
// requests in every framing, slow clients, floods of connections. Runs the real binary on
// loopback and talks to it byte by byte.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include "LoopbackServers.h"
#include "RawHttp.h"
#include "TempDir.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::string_literals;

namespace {

long long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atoll(line.c_str() + 6);
    return -1;
}

std::string chunked(const std::string& data, size_t chunk) {
    std::string out;
    char size[32];
    for (size_t at = 0; at < data.size(); at += chunk) {
        size_t n = std::min(chunk, data.size() - at);
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size + data.substr(at, n) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A board read, as a player's client does it; true when it answered 200 with JSON.
bool boardAnswers(int port) {
    RawAnswer a = rawExchange(port, rawRequest("GET", "/v1/scores?mode=0&rank=1&count=10"));
    return a.status == 200 && json::parse(a.body, nullptr, false).is_object();
}

} // namespace

struct HostileCase {
    const char* label;
    std::string bytes;
    int status;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.label;
}

class HostileRequest : public ::testing::TestWithParam<HostileCase> {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        service_ = new ServiceProcess();
        std::string error;
        ASSERT_TRUE(service_->start("sqlite:" + dir_->file("board.sqlite"), error,
                                    {"--register-rate", "0", "--submit-rate", "0"}))
            << error;
        RawAnswer reg =
            rawExchange(service_->port(), rawRequest("POST", "/v1/players", R"({"name":"Owner"})"));
        ASSERT_EQ(reg.status, 201);
        token_ = json::parse(reg.body)["token"].get<std::string>();
        ASSERT_EQ(rawExchange(service_->port(), rawRequest("POST", "/v1/scores", R"({"mode":0,"result":10})",
                                                           "Authorization: Bearer " + token_ + "\r\n"))
                      .status,
                  200);
    }
    static void TearDownTestSuite() {
        delete service_;
        delete dir_;
    }
    static TempDir* dir_;
    static ServiceProcess* service_;
    static std::string token_;
};
TempDir* HostileRequest::dir_ = nullptr;
ServiceProcess* HostileRequest::service_ = nullptr;
std::string HostileRequest::token_;

TEST_P(HostileRequest, GetsItsRefusalAndChangesNothing) {
    const HostileCase& c = GetParam();
    std::string bytes = c.bytes;
    for (size_t at = bytes.find("$TOKEN"); at != std::string::npos; at = bytes.find("$TOKEN"))
        bytes.replace(at, 6, token_);
    auto started = Clock::now();
    RawAnswer a = rawExchange(service_->port(), bytes, 4000);
    EXPECT_EQ(a.status, c.status);
    // Refused at once, not after a time-out.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count(), 3000);
    json body = json::parse(a.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << a.body;
    EXPECT_TRUE(body.contains("error") && body["error"].is_string()) << a.body;
    if (c.status == 405) {
        EXPECT_FALSE(a.header("Allow").empty());
    }

    // The service is still up and the board is as it was: Owner's 10 alone.
    RawAnswer board = rawExchange(service_->port(), rawRequest("GET", "/v1/scores?mode=0&rank=1&count=100"));
    ASSERT_EQ(board.status, 200);
    json rows = json::parse(board.body)["scores"];
    ASSERT_EQ(rows.size(), 1u) << board.body;
    EXPECT_EQ(rows[0]["name"], "Owner");
    EXPECT_EQ(rows[0]["result"], 10.0);
}

const std::string kAuth = "Authorization: Bearer $TOKEN\r\n";
const std::string kScore = R"({"mode":0,"result":999})";
std::string scoreHead(const std::string& extra) {
    return "POST /v1/scores HTTP/1.1\r\nHost: x\r\n" + kAuth + "Content-Type: application/json\r\n" + extra;
}
std::string manyHeaders(int n) {
    std::string h;
    for (int i = 0; i < n; ++i)
        h += "X-Filler-" + std::to_string(i) + ": 1\r\n";
    return h;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRequest,
    ::testing::Values(
        HostileCase{"chunkedPastTheLimit",
                    scoreHead("Transfer-Encoding: chunked\r\n\r\n") +
                        chunked(std::string(20000, ' ') + kScore, 4000),
                    413},
        HostileCase{"chunkedInTinyChunksPastTheLimit",
                    scoreHead("Transfer-Encoding: chunked\r\n\r\n") +
                        chunked(std::string(5000, ' ') + kScore, 7),
                    413},
        HostileCase{"announcedLengthPastTheLimit", scoreHead("Content-Length: 1000000\r\n\r\n") + kScore,
                    413},
        HostileCase{"headerFloodByCount", scoreHead(manyHeaders(500) + "Content-Length: 23\r\n\r\n") + kScore,
                    431},
        HostileCase{
            "oneHugeHeader",
            scoreHead("X-Big: " + std::string(40000, 'b') + "\r\nContent-Length: 23\r\n\r\n") + kScore, 431},
        HostileCase{"contentLengthNegative", scoreHead("Content-Length: -1\r\n\r\n") + kScore, 400},
        HostileCase{"contentLengthDoubled",
                    scoreHead("Content-Length: 23\r\nContent-Length: 23\r\n\r\n") + kScore, 400},
        HostileCase{"contentLengthConflicting",
                    scoreHead("Content-Length: 23\r\nContent-Length: 5\r\n\r\n") + kScore, 400},
        HostileCase{"contentLengthList", scoreHead("Content-Length: 23, 23\r\n\r\n") + kScore, 400},
        HostileCase{"contentLengthNotANumber", scoreHead("Content-Length: 2e1\r\n\r\n") + kScore, 400},
        HostileCase{
            "lengthAndChunked",
            scoreHead("Content-Length: 23\r\nTransfer-Encoding: chunked\r\n\r\n") + chunked(kScore, 8), 400},
        HostileCase{
            "chunkedAndLength",
            scoreHead("Transfer-Encoding: chunked\r\nContent-Length: 23\r\n\r\n") + chunked(kScore, 8), 400},
        HostileCase{"unknownTransferCoding", scoreHead("Transfer-Encoding: gzip\r\n\r\n") + kScore, 400},
        HostileCase{"chunkedTwice",
                    scoreHead("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n") +
                        chunked(kScore, 8),
                    400},
        HostileCase{"badChunkSize",
                    scoreHead("Transfer-Encoding: chunked\r\n\r\n") + "zz\r\n" + kScore + "\r\n0\r\n\r\n",
                    400},
        HostileCase{"nulInHeaderValue", scoreHead("X-Evil: a\0b\r\nContent-Length: 23\r\n\r\n"s) + kScore,
                    400},
        HostileCase{"nulInTarget", "GET /v1/scores?mode=0\0&rank=1&count=1 HTTP/1.1\r\nHost: x\r\n\r\n"s,
                    400},
        HostileCase{"longUrl",
                    rawRequest("GET", "/v1/scores?mode=0&rank=1&count=1&pad=" + std::string(3000, 'p')), 414},
        HostileCase{"urlPastTheHeadLimit", rawRequest("GET", "/v1/scores?pad=" + std::string(40000, 'p')),
                    414},
        HostileCase{"wrongMethodOnScores", rawRequest("PATCH", "/v1/scores", kScore, kAuth), 405},
        HostileCase{"wrongMethodOnPlayers", rawRequest("GET", "/v1/players"), 405},
        HostileCase{"deleteMe", rawRequest("DELETE", "/v1/players/me", "", kAuth), 405},
        HostileCase{"unknownRoute", rawRequest("GET", "/v1/admin"), 404},
        HostileCase{"unknownVersion", "GET /v1/scores?mode=0&rank=1&count=1 HTTP/3.0\r\nHost: x\r\n\r\n",
                    505},
        HostileCase{"garbageRequestLine", "HELLO\r\n\r\n", 400},
        HostileCase{"bareLineFeeds", "GET /v1/scores?mode=0&rank=1&count=1 HTTP/1.1\nHost: x\n\n", 400},
        HostileCase{"spaceBeforeColon", scoreHead("Content-Length : 23\r\n\r\n") + kScore, 400},
        HostileCase{"submitWithoutBody", scoreHead("Content-Length: 0\r\n\r\n"), 400}),
    [](const auto& info) { return std::string(info.param.label); });

// Clients that connect and then send a header byte now and then, hundreds of them, while
// a player's client reads the board on a keep-alive connection: the reads keep answering,
// and every slow connection is closed once its head deadline passes.
TEST(SlowClients, AreClosedAtTheHeadDeadlineWhileOthersAreServed) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    const double headTimeout = 1.0;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error,
                              {"--head-timeout", "1", "--idle-timeout", "10", "--max-per-address", "2000"}))
        << error;

    const int kSlow = 300;
    std::vector<RawConnection> slow(kSlow);
    for (auto& c : slow)
        ASSERT_TRUE(c.open(service.port()));
    const std::string head = "GET /v1/scores?mode=0&rank=1&count=10 HTTP/1.1\r\nHost: x\r\n\r\n";

    RawConnection player;
    ASSERT_TRUE(player.open(service.port()));
    auto started = Clock::now();
    std::vector<Clock::time_point> closedAt(kSlow);
    std::vector<bool> closed(kSlow, false);
    size_t sent = 0;
    int reads = 0, failedReads = 0;
    long long slowestReadMs = 0;
    // Drip a byte to every slow connection each 200 ms; between drips, read the board.
    while (Clock::now() - started < std::chrono::milliseconds(static_cast<int>(headTimeout * 1000) + 1500)) {
        if (sent < head.size() - 4) {
            for (int i = 0; i < kSlow; ++i)
                if (!closed[i])
                    slow[i].send(head.substr(sent, 1));
            ++sent;
        }
        auto until = Clock::now() + std::chrono::milliseconds(200);
        while (Clock::now() < until) {
            auto t0 = Clock::now();
            bool ok = player.send(head) && player.read(2000).status == 200;
            slowestReadMs = std::max<long long>(
                slowestReadMs,
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
            ++reads;
            failedReads += ok ? 0 : 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < kSlow; ++i) {
            if (closed[i])
                continue;
            pollfd p{slow[i].fd(), POLLIN, 0};
            if (poll(&p, 1, 0) > 0 && slow[i].closedWithin(0)) {
                closed[i] = true;
                closedAt[i] = Clock::now();
            }
        }
    }
    EXPECT_EQ(failedReads, 0) << "of " << reads << " board reads";
    EXPECT_GT(reads, 20);
    // A read takes about a millisecond here; a service held up by the slow clients would
    // take until their deadline.
    EXPECT_LT(slowestReadMs, 500);
    int closedCount = 0;
    for (int i = 0; i < kSlow; ++i) {
        if (!closed[i])
            continue;
        ++closedCount;
        double after = std::chrono::duration<double>(closedAt[i] - started).count();
        EXPECT_GE(after, headTimeout - 0.05) << "connection " << i << " closed before its deadline";
    }
    EXPECT_EQ(closedCount, kSlow);
}

// A 64 MB chunked body is refused at the limit: the service reads no more than it must
// and its memory stays where it was. (Under AddressSanitizer every thread's first request
// maps a shadow stack of its own, so the margin there is wider; a body kept in memory
// would still be 64 MB past it.)
#if defined(__SANITIZE_ADDRESS__)
constexpr long long kAllowedGrowthKb = 24 * 1024;
#else
constexpr long long kAllowedGrowthKb = 4 * 1024;
#endif
TEST(LargeBodies, ARefusedSixtyFourMegabyteChunkedBodyLeavesMemoryFlat) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error)) << error;
    // Warm up first: the threads that will handle the request touch their stacks once.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(boardAnswers(service.port()));
        rawExchange(service.port(), rawRequest("POST", "/v1/players", R"({"name":"Warm"})"));
    }
    const long long before = residentKb(service.child()->pid());
    ASSERT_GT(before, 0);

    RawConnection c;
    ASSERT_TRUE(c.open(service.port()));
    ASSERT_TRUE(c.send("POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    size_t sentBytes = 0;
    std::thread sender([&] {
        for (int i = 0; i < 1024 && c.send(chunk); ++i) // 1024 x 64 KiB = 64 MiB
            sentBytes += 0x10000;
    });
    RawAnswer a = c.read(10000);
    sender.join();
    EXPECT_EQ(a.status, 413);
    EXPECT_TRUE(json::parse(a.body, nullptr, false).contains("error"));
    const long long after = residentKb(service.child()->pid());
    EXPECT_LT(after - before, kAllowedGrowthKb)
        << "resident " << before << " kB before, " << after << " kB after, " << sentBytes << " bytes sent";
    EXPECT_TRUE(boardAnswers(service.port()));
}

// Connections past the per-address cap are closed at once, without an answer; other
// addresses and the connections already open are served.
TEST(ConnectionCaps, PerAddressAndTotalCapsRefuseOnlyTheNewConnections) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error,
                              {"--max-per-address", "3", "--max-connections", "5"}))
        << error;
    const std::string read = rawRequest("GET", "/v1/scores?mode=0&rank=1&count=1");
    std::vector<RawConnection> first(3);
    for (auto& c : first) {
        ASSERT_TRUE(c.open(service.port()));
        ASSERT_TRUE(c.send(read));
        ASSERT_EQ(c.read(2000).status, 200);
    }
    RawConnection fourth;
    ASSERT_TRUE(fourth.open(service.port())); // the kernel accepts; the service closes it
    EXPECT_TRUE(fourth.closedWithin(2000));

    std::vector<RawConnection> other(2);
    for (auto& c : other) {
        ASSERT_TRUE(c.open(service.port(), "127.0.0.2"));
        ASSERT_TRUE(c.send(read));
        EXPECT_EQ(c.read(2000).status, 200);
    }
    RawConnection sixth;
    ASSERT_TRUE(sixth.open(service.port(), "127.0.0.3"));
    EXPECT_TRUE(sixth.closedWithin(2000)) << "past the total cap";

    for (auto& c : first) { // the open ones still answer, on the same connection
        ASSERT_TRUE(c.send(read));
        EXPECT_EQ(c.read(2000).status, 200);
    }
    first[0].close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawConnection again;
    ASSERT_TRUE(again.open(service.port()));
    ASSERT_TRUE(again.send(read));
    EXPECT_EQ(again.read(2000).status, 200) << "a freed place is usable again";
}

// Keep-alive as clients use it: several requests on one connection, pipelined ones
// answered in order, an idle connection closed after the idle time-out, and a client that
// asks for 100-continue gets it before it sends its body.
TEST(KeepAlive, PipelinedRequestsAnswerInOrderAndIdleConnectionsClose) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error, {"--idle-timeout", "0.5"}))
        << error;
    RawConnection c;
    ASSERT_TRUE(c.open(service.port()));
    ASSERT_TRUE(c.send(rawRequest("GET", "/v1/health") + rawRequest("GET", "/v1/nothing") +
                       rawRequest("POST", "/v1/players", R"({"name":"Ana"})") +
                       rawRequest("GET", "/v1/scores?mode=0&rank=1&count=1")));
    EXPECT_EQ(c.read(2000).status, 200);
    EXPECT_EQ(c.read(2000).status, 404);
    RawAnswer reg = c.read(2000);
    EXPECT_EQ(reg.status, 201);
    EXPECT_TRUE(json::parse(reg.body, nullptr, false).contains("token"));
    EXPECT_EQ(c.read(2000).status, 200);

    ASSERT_TRUE(
        c.send("POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Length: 14\r\nExpect: 100-continue\r\n\r\n"));
    RawAnswer interim = c.read(2000);
    EXPECT_EQ(interim.status, 100);
    ASSERT_TRUE(c.send(R"({"name":"Bea"})"));
    EXPECT_EQ(c.read(2000).status, 201);

    auto idleFrom = Clock::now();
    EXPECT_TRUE(c.closedWithin(3000));
    double idle = std::chrono::duration<double>(Clock::now() - idleFrom).count();
    EXPECT_GE(idle, 0.4);
}

// More writes at once than the workers and their queue take: the excess is answered 503
// with Retry-After at once, everything else is served, and the service stays up.
TEST(Overload, WritesPastTheWorkerQueueAre503AndTheRestServed) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error,
                              {"--workers", "1", "--max-queued", "1", "--register-rate", "0"}))
        << error;
    const int kClients = 64;
    std::vector<RawConnection> clients(kClients);
    for (auto& c : clients)
        ASSERT_TRUE(c.open(service.port()));
    for (int i = 0; i < kClients; ++i)
        ASSERT_TRUE(clients[i].send(
            rawRequest("POST", "/v1/players", json{{"name", "P" + std::to_string(i)}}.dump())));
    int created = 0, busy = 0, other = 0;
    for (auto& c : clients) {
        RawAnswer a = c.read(10000);
        if (a.status == 201) {
            ++created;
        } else if (a.status == 503) {
            ++busy;
            EXPECT_EQ(a.header("Retry-After"), "1");
            EXPECT_TRUE(json::parse(a.body, nullptr, false).contains("error"));
        } else {
            ++other;
        }
    }
    EXPECT_EQ(other, 0);
    EXPECT_GT(created, 0);
    EXPECT_GT(busy, 0) << "64 registrations at once on one worker with a queue of one";
    EXPECT_EQ(rawExchange(service.port(), rawRequest("POST", "/v1/players", R"({"name":"After"})")).status,
              201);
}

// A body that stops coming: the connection is closed once the body deadline passes, and
// nothing of it is stored.
TEST(SlowClients, ABodyThatStopsComingIsClosedAtTheBodyDeadline) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + dir.file("board.sqlite"), error, {"--body-timeout", "0.5"}))
        << error;
    RawConnection c;
    ASSERT_TRUE(c.open(service.port()));
    const std::string body = R"({"name":"Slowpoke"})";
    ASSERT_TRUE(c.send("POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 4)));
    auto sent = Clock::now();
    EXPECT_TRUE(c.closedWithin(3000));
    double waited = std::chrono::duration<double>(Clock::now() - sent).count();
    EXPECT_GE(waited, 0.45);
    EXPECT_TRUE(boardAnswers(service.port()));
}
