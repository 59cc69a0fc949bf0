/*
 * Serves HTTP/1.x over a set of single-threaded event loops plus a pool of workers. The first loop
 * accepts sockets and hands them out in turn; a Connection then stays on its loop and goes through
 * head, body, handler, answer and back to waiting. Quick routes run on the loop itself, while
 * other routes run on a worker, whose answer is posted back. Draining stops accepting, closes idle
 * connections and lets busy ones finish until a deadline. Callers bind first and then run, which
 * blocks until the loops are stopped.
 */
#include "HttpServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "WorkerPool.h"

namespace lb {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Lets limits be fractions: 1.5 becomes 1500 ms in clock ticks. The cast is explicit because a
// floating duration does not convert to an integral one by itself.
std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// Size of the first read of a request, and the room the buffer has beyond the head limit.
constexpr size_t kReadChunk = 8192;
// How long and how much a connection closed after a refusal keeps reading (and dropping)
// what the client is still sending, so that its answer is not lost to a reset.
constexpr double kLingerSeconds = 1.0;
// 8388608 bytes. Lingering ends at whichever comes first, this or the time above.
constexpr size_t kLingerBytes = 8 << 20;

class Connection;

} // namespace

// State shared by the loops and all connections. The router and the log are borrowed and must
// outlive the server. The acceptor, its retry timer, the drain timer and the signal set are all
// bound to the first context and handled on its thread while the server runs.
struct HttpServer::Impl {
    Impl(const Router& r, HttpServerConfig c, AccessLog* l) : router(r), config(c), log(l) {}

    const Router& router;
    HttpServerConfig config;
    AccessLog* log;

    // One context per network thread. As a context is run by a single thread, the handlers of one
    // connection never overlap, and its fields need no lock.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    // Keep run() from returning while a context has no connection to look after.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptRetry;
    std::unique_ptr<asio::steady_timer> drainTimer;
    std::unique_ptr<asio::signal_set> signals;
    std::unique_ptr<WorkerPool> workers;
    size_t nextContext = 0;

    // Guards the two tables below it, because connections end on their own threads while the first
    // one accepts.
    mutable std::mutex mutex;
    // Weak pointers, so being listed does not keep a connection alive; its pending handlers do
    // that.
    std::unordered_map<Connection*, std::weak_ptr<Connection>> live;
    // Open connections by client address. An entry goes when its count reaches 0, so the table
    // does not grow with every address ever seen.
    std::unordered_map<std::string, size_t> perAddress;
    std::atomic<bool> draining{false};
    std::atomic<bool> stopped{false};

    void accept();
    void onAccepted(const beast::error_code& ec, tcp::socket socket);
    void release(Connection* c, const std::string& peer);
    void stopAll();
    void drain();
};

namespace {

// One client socket, from accept to close. Each asynchronous step captures a shared_ptr to the
// object, so it lives as long as a step is pending and is destroyed when a chain ends without
// starting another. At most one stream operation is under way at a time, which is what lets the
// steps share the buffer, the parser and the output string.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // The buffer can never grow past the head limit plus one read chunk: with a limit of 256 bytes
    // that is 8448. Larger bodies still pass, as the parser moves their bytes on into its own
    // string.
    Connection(HttpServer::Impl& server, tcp::socket socket, std::string peer)
        : server_(server), stream_(std::move(socket)),
          buffer_(server.config.limits.maxHeaderBytes + kReadChunk), peer_(std::move(peer)) {}
    // Gives the place in both tables back, however the connection ended.
    ~Connection() { server_.release(this, peer_); }

    void start() {
        beast::error_code ec;
        // Sends small answers at once instead of holding them for an acknowledgement. Failure only
        // costs speed, so the error is ignored.
        stream_.socket().set_option(tcp::no_delay(true), ec);
        readNext();
    }

    auto get_executor() { return stream_.get_executor(); }

    // From drain(): a connection waiting for its next request is closed now.
    void closeIfIdle() {
        // The cancelled read completes with an error and its handler closes the socket. A busy
        // connection is left alone and sees `draining` when it answers. Posted to the connection's
        // own thread, hence no lock on `idle_`.
        if (idle_)
            stream_.socket().cancel();
    }

  private:
    const HttpLimits& limits() const { return server_.config.limits; }

    void readNext() {
        // A client may send its next request before the answer to the last. Those bytes are
        // already here, and waiting for more from the socket could wait for nothing.
        if (buffer_.size() > 0)
            return readHead();
        // Catches a drain that began while the last answer was being written: closeIfIdle found
        // the connection busy then and will not come again.
        if (server_.draining)
            return close();
        idle_ = true;
        stream_.expires_after(seconds(limits().idleTimeout));
        stream_.async_read_some(buffer_.prepare(kReadChunk),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->idle_ = false;
                                    if (ec)
                                        return self->close();
                                    self->buffer_.commit(n);
                                    self->readHead();
                                });
    }

    void readHead() {
        started_ = Clock::now();
        method_.clear();
        route_ = nullptr;
        routeLabel_ = "-";
        // A Beast parser reads a single message, so each request gets a fresh one.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
        // The route decides the body limit once the head is in.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        // Set once for the whole head, not for each read, so a client sending a byte at a time
        // gains no extra time.
        stream_.expires_after(seconds(limits().headTimeout));
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHead(ec); });
    }

    // True when the request line in the buffer ends in a well-formed "HTTP/d.d" and CRLF, so
    // that a version Beast refused is one we do not speak (505), not a malformed line (400).
    bool versionIsWellFormed() const {
        auto data = buffer_.cdata();
        std::string_view text(static_cast<const char*>(data.data()), data.size());
        size_t end = text.find("\r\n");
        if (end == std::string_view::npos)
            return false;
        std::string_view line = text.substr(0, end);
        size_t space = line.rfind(' ');
        if (space == std::string_view::npos)
            return false;
        std::string_view v = line.substr(space + 1);
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        // "HTTP/2.0" has the 8 characters wanted and leads to 505; "HTTP/2" has 6 and leads to
        // 400.
        return v.size() == 8 && v.substr(0, 5) == "HTTP/" && digit(v[5]) && v[6] == '.' && digit(v[7]);
    }

    // Sorts out how reading the head ended, then checks the head before any of the body is waited
    // for. The order matters: framing must be settled before routing, and the route must be known
    // before the body limit can be set.
    void onHead(beast::error_code ec) {
        if (ec == http::error::body_limit)
            return refuse(413, "request body too large");
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            // The parser keeps the target once the request line is in; none means the
            // request line alone did not fit.
            auto target = parser_->get().target();
            if (target.empty() || target.size() > limits().maxUrlBytes)
                return refuse(414, "request URL too long");
            return refuse(431, "request header fields too large");
        }
        // The client has gone or fallen silent, so the socket is closed without an answer or a log
        // line.
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
            return close();
        if (ec == http::error::bad_content_length || ec == http::error::multiple_content_length)
            return refuse(400, "bad Content-Length");
        if (ec == http::error::bad_transfer_encoding)
            return refuse(400, "bad Transfer-Encoding");
        if (ec == http::error::bad_version && versionIsWellFormed())
            return refuse(505, "HTTP version not supported");
        if (ec)
            return refuse(400, "malformed request");

        const auto& head = parser_->get();
        // Kept apart from the parser for the log and the handler. Refusals above this point log an
        // empty method, which the log shows as "-".
        method_ = std::string(head.method_string());
        keepAlive_ = head.keep_alive();
        http10_ = head.version() == 10;
        if (head.target().size() > limits().maxUrlBytes)
            return refuse(414, "request URL too long");
        // Beast stores the version as major times ten plus minor, so 1.1 is 11.
        if (head.version() != 10 && head.version() != 11)
            return refuse(505, "HTTP version not supported");
        size_t fields = 0, lengths = 0, codings = 0;
        for (const auto& f : head) {
            ++fields;
            if (f.name() == http::field::content_length) {
                ++lengths;
                // A list such as "5, 5" counts as one field, so the count of fields further down
                // would not notice it.
                if (f.value().find(',') != beast::string_view::npos)
                    return refuse(400, "bad Content-Length");
            }
            if (f.name() == http::field::transfer_encoding) {
                ++codings;
                // The whole value must be "chunked"; "gzip, chunked" is refused because no other
                // coding is undone here.
                if (!beast::iequals(f.value(), "chunked"))
                    return refuse(400, "unsupported Transfer-Encoding");
            }
        }
        if (fields > limits().maxHeaderCount)
            return refuse(431, "too many request header fields");
        if (lengths > 1)
            return refuse(400, "bad Content-Length");
        // With both a length and chunks the body would have two possible ends, and the next
        // request on the connection would start at an unclear place.
        if (codings > 1 || (codings && lengths))
            return refuse(400, "bad Transfer-Encoding");

        std::string target(head.target());
        std::string path = target.substr(0, target.find('?'));
        Router::Match m = server_.router.match(method_, path);
        // The connection can stay open after an unmatched route only if the request was complete.
        // Otherwise its unread body would be taken for the next request.
        if (!m.route)
            return reply(Router::refuse(m), !parser_->is_done());
        route_ = m.route;
        routeLabel_ = m.route->pattern;
        params_ = std::move(m.params);
        // A declared length that is too big is refused before reading the body, and before a
        // client that waits for 100 Continue is told to send it.
        if (auto length = parser_->content_length(); length && *length > route_->maxBodyBytes)
            return refuse(413, "request body too large");
        // Chunked bodies declare no length, so for them the limit is applied as the bytes come in.
        parser_->body_limit(route_->maxBodyBytes);
        if (parser_->is_done())
            return dispatch();
        if (beast::iequals(head[http::field::expect], "100-continue")) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            stream_.expires_after(seconds(limits().writeTimeout));
            // The text is static because the write reads from it after this function has returned.
            // The terminating null is left out, so 25 bytes are sent.
            asio::async_write(stream_, asio::buffer(kContinue, sizeof kContinue - 1),
                              [self = shared_from_this()](beast::error_code wec, size_t) {
                                  if (wec)
                                      return self->close();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        // The deadline grows with the body the route takes, so a large upload (a race) on a
        // slow phone line still fits, while a small one gets no more than bodyTimeout.
        const auto length = parser_->content_length();
        // A chunked body is given the time for the largest one its route takes. At 32 KiB/s, a 2
        // MiB body gets 64 seconds on top of bodyTimeout.
        const double bytes = static_cast<double>(length ? *length : route_->maxBodyBytes);
        stream_.expires_after(seconds(limits().bodyTimeout + bytes / limits().minBodyBytesPerSecond));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec == http::error::body_limit || ec == http::error::buffer_overflow)
                                 return self->refuse(413, "request body too large");
                             if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
                                 ec == asio::error::eof || ec == asio::error::connection_reset ||
                                 ec == asio::error::operation_aborted)
                                 return self->close();
                             if (ec)
                                 return self->refuse(400, "malformed request body");
                             self->dispatch();
                         });
    }

    // Copies the parsed message into the socket-independent HttpRequest and runs the route. The
    // body is moved out rather than copied, so the parser's message must not be read for it
    // afterwards.
    void dispatch() {
        auto& msg = parser_->get();
        HttpRequest req;
        req.method = method_;
        req.setTarget(std::string(msg.target()));
        req.headers.reserve(8);
        for (const auto& f : msg)
            req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        req.body = std::move(msg.body());
        req.peer = peer_;
        req.params = std::move(params_);
        const Route* route = route_;
        // Runs on the network thread, so a Quick handler that blocks would hold up every
        // connection of this context.
        if (route->work == RouteWork::Quick)
            return reply(Router::run(*route, req), false);
        bool queued = server_.workers->tryPost(
            [self = shared_from_this(), route, req = std::move(req)]() {
                HttpResponse res = Router::run(*route, req);
                // The stream belongs to its network thread, so the worker only posts the finished
                // answer there. `self` keeps the connection alive meanwhile, since no read or
                // write is pending to do so.
                asio::post(self->stream_.get_executor(),
                           [self, res = std::move(res)]() mutable { self->reply(std::move(res), false); });
            },
            server_.config.maxQueuedRequests);
        if (!queued) {
            // Overloaded: the store cannot keep up. Say so at once rather than queue without end.
            HttpResponse busy = jsonError(503, "service busy; try again shortly");
            busy.setHeader("Retry-After", "1");
            // The request was read whole, so its connection may stay open for the retry.
            reply(std::move(busy), false);
        }
    }

    // A refusal before the request is complete: answered, then the connection is closed,
    // since whatever follows in the stream can no longer be framed.
    void refuse(int status, const std::string& message) { reply(jsonError(status, message), true); }

    // Builds the whole answer in one string and sends it. `closeAfter` means that unread request
    // bytes may follow, which rules out reuse and asks for a lingering close.
    void reply(HttpResponse res, bool closeAfter) {
        bool keep = !closeAfter && keepAlive_ && !server_.draining;
        // Cleared for the next round: should the next head fail to parse, its refusal must not
        // inherit this request's wish to stay open.
        keepAlive_ = false;
        status_ = res.status;
        out_.clear();
        out_ += http10_ ? "HTTP/1.0 " : "HTTP/1.1 ";
        out_ += std::to_string(res.status);
        out_ += ' ';
        out_ += statusReason(res.status);
        out_ += "\r\n";
        // These statuses carry no body by definition, so the type and length lines are left out
        // along with it.
        bool noBody = res.status == 204 || res.status == 304 || (res.status >= 100 && res.status < 200);
        if (!noBody) {
            if (!res.contentType.empty()) {
                out_ += "Content-Type: ";
                out_ += res.contentType;
                out_ += "\r\n";
            }
            out_ += "Content-Length: ";
            // A HEAD answer has an empty body but announces the length that was dropped.
            out_ +=
                std::to_string(res.headLength >= 0 ? static_cast<size_t>(res.headLength) : res.body.size());
            out_ += "\r\n";
        }
        for (const auto& h : res.headers) {
            out_ += h.first;
            out_ += ": ";
            out_ += h.second;
            out_ += "\r\n";
        }
        // HTTP/1.1 stays open unless told otherwise, so only closing is announced; an HTTP/1.0
        // client has to be told that the connection stays.
        if (!keep)
            out_ += "Connection: close\r\n";
        else if (http10_)
            out_ += "Connection: keep-alive\r\n";
        out_ += "\r\n";
        if (!noBody)
            out_ += res.body;
        http10_ = false;
        stream_.expires_after(seconds(limits().writeTimeout));
        // The write refers to the bytes of `out_` without copying them, so the string is a member
        // and is not touched until the write is done.
        asio::async_write(stream_, asio::buffer(out_),
                          [self = shared_from_this(), keep, closeAfter](beast::error_code ec, size_t) {
                              // Logged after the write, failed or not, so the time includes
                              // sending and a client that left early still gets its line.
                              self->logRequest();
                              if (ec)
                                  return self->close();
                              if (keep)
                                  return self->readNext();
                              // After a refusal the client may still be sending; otherwise
                              // the request was read whole and the connection can just go.
                              if (closeAfter)
                                  return self->lingerClose();
                              self->close();
                          });
    }

    void logRequest() {
        if (!server_.log)
            return;
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
        server_.log->request(method_, routeLabel_, status_, micros);
    }

    // Sends FIN, then drops whatever the client still sends for a moment, so the client
    // reads its answer instead of a reset.
    void lingerClose() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec)
            return close();
        // Allocated only for connections that linger, to keep the others small.
        lingerBuffer_ = std::make_unique<std::array<char, 4096>>();
        // One deadline covers all the reads that follow, as lingerRead does not renew it.
        stream_.expires_after(seconds(kLingerSeconds));
        lingerRead();
    }

    void lingerRead() {
        stream_.async_read_some(asio::buffer(*lingerBuffer_),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->lingered_ += n;
                                    // An error here is usually the client closing its side or the
                                    // deadline passing; both end the wait.
                                    if (ec || self->lingered_ > kLingerBytes)
                                        return self->close();
                                    self->lingerRead();
                                });
    }

    // Errors are ignored because the peer may have closed already. The object itself goes later,
    // with its last handler.
    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.socket().close(ec);
    }

    HttpServer::Impl& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string peer_;
    bool idle_ = false;
    bool keepAlive_ = false;
    bool http10_ = false;
    Clock::time_point started_;
    std::string method_;
    const Route* route_ = nullptr;
    std::string routeLabel_ = "-";
    std::map<std::string, std::string> params_;
    int status_ = 0;
    std::string out_;
    std::unique_ptr<std::array<char, 4096>> lingerBuffer_;
    size_t lingered_ = 0;
};

// An IPv4 client on an IPv6 socket shows up in the mapped "::ffff:" form. It is turned back to
// plain IPv4, so that one client is counted under one address. A socket without a readable peer
// counts under "?".
std::string peerOf(const tcp::socket& socket) {
    beast::error_code ec;
    tcp::endpoint ep = socket.remote_endpoint(ec);
    if (ec)
        return "?";
    asio::ip::address a = ep.address();
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

} // namespace

void HttpServer::Impl::accept() {
    // Hands sockets out in turn: with 4 contexts they go to 0, 1, 2, 3 and 0 again. The completion
    // still runs on the acceptor's context, so the counter needs no lock.
    asio::io_context& target = *contexts[nextContext++ % contexts.size()];
    acceptor->async_accept(
        target, [this](beast::error_code ec, tcp::socket socket) { onAccepted(ec, std::move(socket)); });
}

void HttpServer::Impl::onAccepted(const beast::error_code& ec, tcp::socket socket) {
    // The acceptor was closed by drain() or the server is going down, so the accept loop ends
    // here.
    if (ec == asio::error::operation_aborted || !acceptor->is_open())
        return;
    if (ec) {
        // Out of descriptors or a transient error: try again shortly instead of spinning.
        acceptRetry->expires_after(std::chrono::milliseconds(50));
        acceptRetry->async_wait([this](beast::error_code wec) {
            if (!wec && !draining)
                accept();
        });
        return;
    }
    std::string peer = peerOf(socket);
    std::shared_ptr<Connection> conn;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The lookup creates an entry with 0 for a new address, which is why a refusal has to
        // remove it again when nothing was counted.
        size_t& fromPeer = perAddress[peer];
        if (draining || live.size() >= config.limits.maxConnections ||
            fromPeer >= config.limits.maxPerAddress) {
            if (fromPeer == 0)
                perAddress.erase(peer);
        } else {
            ++fromPeer;
            // The socket is moved only on this path; when refused it is still held here and closed
            // below.
            conn = std::make_shared<Connection>(*this, std::move(socket), peer);
            live.emplace(conn.get(), conn);
        }
    }
    if (!conn) {
        beast::error_code ignored;
        socket.close(ignored); // refused: no reply, no buffers, no thread
    } else {
        auto executor = conn->get_executor();
        // This runs on the first context, so the first step is posted to the thread that will own
        // the connection.
        asio::post(executor, [conn] { conn->start(); });
    }
    accept();
}

// Called from the Connection destructor, on whichever thread drops the last reference. When a
// drain is waiting and this was the last connection, it ends the server early instead of leaving
// it to the drain timer.
void HttpServer::Impl::release(Connection* c, const std::string& peer) {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        live.erase(c);
        auto it = perAddress.find(peer);
        if (it != perAddress.end() && --it->second == 0)
            perAddress.erase(it);
        last = draining && live.empty();
    }
    // Posted because stopAll touches the timer and the signal set of the first context. Once
    // `stopped` is set nothing is posted, which matters in ~HttpServer, where the contexts
    // themselves are being destroyed.
    if (last && !stopped)
        asio::post(*contexts[0], [this] { stopAll(); });
}

void HttpServer::Impl::stopAll() {
    // The last connection and the drain timer can both ask for this; only the first call does the
    // work.
    if (stopped.exchange(true))
        return;
    if (drainTimer)
        drainTimer->cancel();
    if (signals) {
        beast::error_code ignored;
        signals->cancel(ignored);
    }
    for (auto& g : guards)
        g.reset();
    // Makes run() return without waiting for pending handlers, so connections still open at this
    // point are cut off.
    for (auto& c : contexts)
        c->stop();
}

void HttpServer::Impl::drain() {
    // Runs on the first context, like the acceptor.
    if (draining.exchange(true))
        return;
    beast::error_code ignored;
    acceptor->close(ignored);
    acceptRetry->cancel();
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Strong references are collected under the lock and outlive it. Dropping the last one
        // inside would run release(), which takes the same mutex.
        for (auto& [ptr, weak] : live)
            if (auto c = weak.lock())
                open.push_back(c);
        // With no connection left there is no release() to come that would stop the loops.
        if (live.empty()) {
            stopAll();
            return;
        }
    }
    for (auto& c : open)
        asio::post(c->get_executor(), [c] { c->closeIfIdle(); });
    drainTimer = std::make_unique<asio::steady_timer>(*contexts[0]);
    drainTimer->expires_after(seconds(config.limits.drainTimeout));
    // Whatever is still open after drainTimeout is cut off. A cancelled timer reports an error and
    // does nothing.
    drainTimer->async_wait([this](beast::error_code ec) {
        if (!ec)
            stopAll();
    });
}

HttpServer::HttpServer(const Router& router, HttpServerConfig config, AccessLog* log)
    : impl_(std::make_unique<Impl>(router, config, log)) {
    int threads =
        config.ioThreads > 0 ? config.ioThreads : static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the count is unknown, and at least one context is
    // needed to accept.
    if (threads < 1)
        threads = 1;
    for (int i = 0; i < threads; ++i) {
        impl_->contexts.push_back(std::make_unique<asio::io_context>(1));
        impl_->guards.push_back(asio::make_work_guard(*impl_->contexts.back()));
    }
    impl_->acceptor = std::make_unique<tcp::acceptor>(*impl_->contexts[0]);
    impl_->acceptRetry = std::make_unique<asio::steady_timer>(*impl_->contexts[0]);
}

HttpServer::~HttpServer() {
    // Everything bound to a context goes before it, and connections still queued on a
    // stopped context go before the tables they remove themselves from.
    impl_->stopped = true;
    impl_->workers.reset();
    impl_->signals.reset();
    impl_->drainTimer.reset();
    impl_->acceptRetry.reset();
    impl_->acceptor.reset();
    impl_->guards.clear();
    impl_->contexts.clear();
}

// Returns the port being listened on, or -1 with a message. Must succeed before run(), which
// starts accepting at once.
int HttpServer::bind(const std::string& host, int port, std::string& error) {
    beast::error_code ec;
    asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec) {
        // A name, not a number: resolve it.
        tcp::resolver resolver(*impl_->contexts[0]);
        auto results = resolver.resolve(host, std::to_string(port), ec);
        if (ec || results.empty()) {
            error = "cannot resolve " + host + ": " + ec.message();
            return -1;
        }
        // Only the first address a name resolves to is used.
        address = results.begin()->endpoint().address();
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    tcp::acceptor& a = *impl_->acceptor;
    // Each later step runs only if `ec` is still clear, so the message reports the first failure.
    a.open(endpoint.protocol(), ec);
    if (!ec)
        a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        a.bind(endpoint, ec);
    if (!ec)
        a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
        return -1;
    }
    // Asked from the socket because for port 0 the system picks the number.
    return a.local_endpoint().port();
}

// Blocks the calling thread until the contexts are stopped. That thread serves context 0 itself,
// so the loop below starts at 1 and N contexts use N threads in all.
void HttpServer::run(bool handleSignals) {
    Impl& s = *impl_;
    s.workers = std::make_unique<WorkerPool>(s.config.workers);
    if (handleSignals) {
        s.signals = std::make_unique<asio::signal_set>(*s.contexts[0], SIGTERM, SIGINT);
        s.signals->async_wait([&s](beast::error_code ec, int) {
            if (!ec)
                s.drain();
        });
    }
    asio::post(*s.contexts[0], [&s] { s.accept(); });
    std::vector<std::thread> threads;
    for (size_t i = 1; i < s.contexts.size(); ++i)
        threads.emplace_back([&s, i] { s.contexts[i]->run(); });
    s.contexts[0]->run();
    for (std::thread& t : threads)
        t.join();
    // Handlers still in the pool finish here; their answers find a stopped context.
    s.workers.reset();
}

// Only posts the request, so it may be called from any thread and returns before draining has
// begun.
void HttpServer::drain() {
    asio::post(*impl_->contexts[0], [this] { impl_->drain(); });
}

// A snapshot that counts idle and busy connections alike and may be out of date once the lock is
// released.
size_t HttpServer::openConnections() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->live.size();
}

} // namespace lb
