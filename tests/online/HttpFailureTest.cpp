// The HTTP transport against services that are down, silent or talking nonsense: every
// request completes with -1, on the frame loop, within its time bound.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "FrameLoop.h"
#include "HttpTransport.h"
#include "LoopbackServers.h"
#include "Scoreloop.h"
#include "ScoreloopClient.h"
#include "TempDir.h"

namespace {

class HttpFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        // The records are global, so statuses left by an earlier test would satisfy the wait in
        // submitAndLoad at once.
        gSubmits.clear();
        gRanges.clear();
    }
    // Covers the case where an ASSERT left submitAndLoad before its own shutdown. After a full run
    // this is a second call.
    void TearDown() override { ScoreloopClient::shutdown(); }

    // Submits one score and loads one range through a transport aimed at `port`.
    void submitAndLoad(int port) {
        HttpTransport::Options o{"http://127.0.0.1:" + std::to_string(port), 300, 500};
        ScoreloopClient::initialize(std::make_shared<HttpTransport>(o, dir_.path()));
        Scoreloop::ScoreController::SubmitScore(Scoreloop::ScoreController::Create(recordSubmit), 100, 0, 0,
                                                0);
        Scoreloop::ScoresController::LoadRangeAtRank(Scoreloop::ScoresController::Create(recordRange), 1, 10);
        // Neither handler may run inside the call that starts its request; completions are due
        // only once frames run.
        EXPECT_TRUE(gSubmits.statuses.empty() && gRanges.statuses.empty());
        ASSERT_TRUE(runFramesUntil([] { return !gSubmits.statuses.empty() && !gRanges.statuses.empty(); }));
        // Comparing whole vectors fails on a wrong status and also on a handler that has run twice
        // by now.
        EXPECT_EQ(gSubmits.statuses, (std::vector<int>{-1}));
        EXPECT_EQ(gRanges.statuses, (std::vector<int>{-1}));
        // The handler has to run on the thread that steps the frames, which is this one, and not
        // on a thread of the transport.
        for (auto id : gSubmits.threads)
            EXPECT_EQ(id, std::this_thread::get_id());
        ScoreloopClient::shutdown(); // closes curl's kept-alive connections before the server goes
    }

    TempDir dir_;
};

// A port where the kernel completes the handshake but nobody ever reads or answers.
class SilentSocket {
  public:
    // The address leaves the port at 0, so the kernel picks a free one at bind, and getsockname
    // then reads back which. accept is never called; connections just wait in the backlog of 16.
    SilentSocket() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 16);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // The kernel reports the port in network byte order.
        port_ = ntohs(addr.sin_port);
    }
    ~SilentSocket() { close(fd_); }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// An HTTP server on a thread that answers every request with the same canned reply.
class CannedServer {
  public:
    // The handler captures copies of status and body, because it runs on the server thread after
    // the constructor's parameters are gone.
    CannedServer(int status, std::string body) {
        auto answer = [status, body](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        };
        server_.Post(".*", answer);
        server_.Get(".*", answer);
        server_.Put(".*", answer);
        // Binding here, before the thread starts, means port() is already valid when the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~CannedServer() {
        // stop() makes listen_after_bind return, and without that the join would wait forever. The
        // join itself is needed because destroying a thread that is still joinable ends the
        // program.
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace

TEST_F(HttpFailure, ServiceDown) {
    // Relies on nothing listening on the port it is given, so that the connection itself fails.
    submitAndLoad(freeLoopbackPort());
}

TEST_F(HttpFailure, ServiceNeverAnswersTimesOut) {
    SilentSocket silent;
    submitAndLoad(silent.port());
}

// The label names the generated test and is what a failure prints; status and body are the canned
// reply.
struct Garbage {
    const char* label;
    int status;
    std::string body;
};

// GoogleTest finds this overload through the argument's namespace and prints the label instead of
// the raw bytes of the struct.
void PrintTo(const Garbage& g, std::ostream* os) {
    *os << g.label;
}

class HttpGarbage : public HttpFailure, public ::testing::WithParamInterface<Garbage> {};

TEST_P(HttpGarbage, CompletesWithMinusOne) {
    CannedServer server(GetParam().status, GetParam().body);
    submitAndLoad(server.port());
}

// Each reply is wrong for every endpoint the client calls (register, submit, range).
INSTANTIATE_TEST_SUITE_P(
    Replies, HttpGarbage,
    ::testing::Values(
        Garbage{"notJson", 200, "<html>hello</html>"},
        Garbage{"truncatedJson", 200, "{\"scores\": [{\"name\": "}, Garbage{"jsonArray", 200, "[1,2,3]"},
        Garbage{"wrongTypes", 200, R"({"id":1,"token":2,"improved":"yes","best":"x","scores":"none"})"},
        Garbage{"serverError", 500, R"({"error":"boom"})"},
        Garbage{"unavailable", 503, R"({"error":"store down"})"}, Garbage{"emptyBody", 200, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// The first row is well formed and the second has a number for its name. The load must report -1
// and leave the list at 0 rows, so the good row is not kept on its own.
TEST(HttpRanges, ARowOfTheWrongShapeFailsTheWholeRange) {
    CannedServer server(200, R"({"scores":[{"rank":1,"name":"Ana","result":5,"mode":0},)"
                             R"({"rank":2,"name":7,"result":4,"mode":0}]})");
    TempDir dir;
    // This test has no fixture to clear the record for it.
    gRanges.clear();
    ScoreloopClient::initialize(std::make_shared<HttpTransport>(
        HttpTransport::Options{"http://127.0.0.1:" + std::to_string(server.port())}, dir.path()));
    auto c = Scoreloop::ScoresController::Create(recordRange);
    Scoreloop::ScoresController::LoadRangeAtRank(c, 1, 10);
    ASSERT_TRUE(runFramesUntil([] { return !gRanges.statuses.empty(); }));
    EXPECT_EQ(gRanges.statuses, (std::vector<int>{-1}));
    EXPECT_EQ(Scoreloop::ScoreList::GetScoresCount(Scoreloop::ScoresController::GetScores(c)), 0);
    ScoreloopClient::shutdown();
}
