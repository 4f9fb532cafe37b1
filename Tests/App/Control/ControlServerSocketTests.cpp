// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "App/Control/DebugServer.hpp"
#include "App/Control/LoopbackConnection.hpp"
#include "App/Control/Support/ControlServerTestSupport.hpp"
#include "App/Control/Support/LoopbackTestClient.hpp"
#include "App/Hotkeys/HotkeyAction.hpp"
#include "App/Hotkeys/HotkeyCard.hpp"
#include "App/Meters/MeterDemand.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/SaveHealth.hpp"
#include "Support/RandomRuns.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::HTTPAnswer;
using test::LoopbackTestClient;

/// The resident memory of this process (which runs the server).
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

/// `count` connections to the port, made and held by a child process with descriptors enough, until
/// the object goes.
class ConnectionFlood {
public:
    ConnectionFlood(std::uint16_t port, int count) {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {  // only calls that are safe after fork
            ::close(ready[0]);
            ::close(hold[1]);
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            char opened = 1;
            for (int i = 0; i < count; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) opened = 0;
            }
            [[maybe_unused]] const auto written = ::write(ready[1], &opened, 1);
            [[maybe_unused]] const auto read = ::read(hold[0], &opened, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        pollfd p{ready[0], POLLIN, 0};
        char opened = 0;
        if (::poll(&p, 1, 60000) == 1 && ::read(ready[0], &opened, 1) == 1) opened_ = opened == 1;
        ::close(ready[0]);
    }
    ~ConnectionFlood() {
        ::close(hold_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    ConnectionFlood(const ConnectionFlood&) = delete;
    ConnectionFlood& operator=(const ConnectionFlood&) = delete;

    bool opened() const { return opened_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool opened_ = false;
};

/// `count` kept-alive connections to the port, each sending `request` again as soon as its answer has
/// come whole, on threads of their own (no main queue), until the object goes.
class BusyClients {
public:
    BusyClients(std::uint16_t port, int count, std::string request) : request_(std::move(request)) {
        constexpr int perThread = 64;
        for (int first = 0; first < count; first += perThread)
            threads_.emplace_back([this, port, n = std::min(perThread, count - first)] { run(port, n); });
    }
    ~BusyClients() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
    }
    BusyClients(const BusyClients&) = delete;
    BusyClients& operator=(const BusyClients&) = delete;

    std::uint64_t answered() const { return answered_; }
    /// Connections that have had an answer.
    int served() const { return served_; }

private:
    void run(std::uint16_t port, int count) {
        struct Connection {
            int fd = -1;
            std::string buffer;
            bool served = false;
        };
        std::vector<Connection> connections(static_cast<std::size_t>(count));
        const int poller = ::epoll_create1(EPOLL_CLOEXEC);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) continue;
            epoll_event watched{EPOLLIN, {.u64 = i}};
            ::epoll_ctl(poller, EPOLL_CTL_ADD, c.fd, &watched);
            ::send(c.fd, request_.data(), request_.size(), MSG_NOSIGNAL);
        }
        std::array<epoll_event, 64> events{};
        char chunk[65536];
        while (!stop_) {
            const int ready = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), 10);
            for (int e = 0; e < ready; ++e) {
                Connection& c = connections[events[e].data.u64];
                const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n <= 0) continue;
                c.buffer.append(chunk, static_cast<std::size_t>(n));
                // Requests go one at a time, so a whole answer ends the buffer.
                const std::size_t end = c.buffer.find("\r\n\r\n");
                const std::size_t length = c.buffer.find("Content-Length: ");
                if (end == std::string::npos || length > end) continue;
                if (c.buffer.size() < end + 4 + std::stoul(c.buffer.substr(length + 16))) continue;
                c.buffer.clear();
                ++answered_;
                if (!std::exchange(c.served, true)) ++served_;
                ::send(c.fd, request_.data(), request_.size(), MSG_NOSIGNAL);
            }
        }
        for (const Connection& c : connections) ::close(c.fd);
        ::close(poller);
    }

    std::string request_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> answered_{0};
    std::atomic<int> served_{0};
    std::vector<std::thread> threads_;
};

/// The control server listening on a port the system picks, over real loopback sockets.
class ControlServerSockets : public test::ControlServerTest {
protected:
    ControlServerSockets() {
        options.listen = true;
        options.port = 0;
        server();
        VirtualTime::runPending();
        port = server().listeningPort().value_or(0);
    }

    std::string get(const std::string& path, const std::string& headers = "") const {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
    }
    std::string authorised(const std::string& method, const std::string& path, const std::string& body = "",
                           const std::string& contentType = "application/json") const {
        return authorisedFor(server_(), method, path, body, contentType);
    }
    static std::string authorisedFor(const ControlServer& server, const std::string& method, const std::string& path,
                                     const std::string& body = "", const std::string& contentType = "application/json") {
        std::string request = method + " " + path + " HTTP/1.1\r\nAuthorization: Bearer " + server.token() + "\r\n";
        if (!contentType.empty()) request += "Content-Type: " + contentType + "\r\n";
        if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return request + "\r\n" + body;
    }
    static std::string commandBody(const std::string& command, const std::string& target, const std::string& value,
                                   const std::string& requestId = "r1") {
        return R"({"requestId":")" + requestId + R"(","command":")" + command + R"(","target":{"patchId":")" +
               kPatch.uuidString() + "\"" + target + "}" + (value.empty() ? "" : ",\"value\":" + value) + "}";
    }
    static std::string code(const HTTPAnswer& answer) {
        return nlohmann::json::parse(answer.body).at("error").at("code").get<std::string>();
    }
    const ControlServer& server_() const { return const_cast<ControlServerSockets*>(this)->server(); }

    std::uint16_t port = 0;
};

TEST_F(ControlServerSockets, EveryRouteAnswersInOrderOnOneKeptAliveConnection) {
    const std::uint64_t before = devices->controlRevision();
    const std::string valid = commandBody("source.setMuted", R"(,"sourceId":"mic")", "true");
    const struct {
        std::string request;
        int status;
        std::string code;
    } cases[] = {
        {get("/elsewhere"), 404, "not_found"},
        {get("/v1/state"), 401, "unauthorized"},
        {get("/v1/state", "Authorization: bearer " + server().token() + "\r\n"), 401, "unauthorized"},
        {get("/v1/anything"), 401, "unauthorized"},
        {authorised("GET", "/v1/state?verbose=1"), 200, ""},
        {authorised("POST", "/v1/state"), 405, "method_not_allowed"},
        {authorised("DELETE", "/v1/commands"), 405, "method_not_allowed"},
        {authorised("PUT", "/v1/icons/abc.png"), 405, "method_not_allowed"},
        {authorised("GET", "/v1/icons/abc"), 404, "not_found"},
        {authorised("GET", "/v1/icons/abc.png"), 404, "icon_not_found"},
        {authorised("POST", "/v1/commands", "not json", ""), 415, "unsupported_media_type"},
        {authorised("POST", "/v1/commands", "not json", "text/plain"), 415, "unsupported_media_type"},
        {authorised("POST", "/v1/commands", "not json"), 400, "invalid_json"},
        {authorised("POST", "/v1/commands", commandBody("source.setMuted", "", "true", " \\n")), 422,
         "invalid_request_id"},
        {authorised("POST", "/v1/commands", commandBody("source.setMuted", R"(,"sourceId":"gone")", "true")), 404,
         "target_stale"},
        {authorised("POST", "/v1/commands", valid, "Application/JSON ; charset=utf-8"), 200, ""},
    };
    LoopbackTestClient client(port);
    ASSERT_TRUE(client.connected());
    std::string all;
    for (const auto& c : cases) all += c.request;
    client.send(all);
    const auto answers = client.receive(std::size(cases));
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].status, cases[i].status) << cases[i].request;
        EXPECT_EQ(answers[i].headers.at("Connection"), "keep-alive");
        EXPECT_EQ(answers[i].headers.at("Cache-Control"), "no-store");
        if (!cases[i].code.empty()) {
            EXPECT_EQ(code(answers[i]), cases[i].code) << cases[i].request;
        }
    }
    EXPECT_EQ(answers[1].headers.at("WWW-Authenticate"), "Bearer");
    EXPECT_EQ(answers[5].headers.at("Allow"), "GET");
    EXPECT_EQ(answers[6].headers.at("Allow"), "POST");
    EXPECT_EQ(answers[7].headers.at("Allow"), "GET");
    EXPECT_EQ(answers[4].headers.at("Content-Type"), "application/json; charset=utf-8");

    // Only the applied command raised the revision, and its answer carries the snapshot after it.
    const auto success = nlohmann::json::parse(answers.back().body);
    EXPECT_EQ(success.at("revision").get<std::uint64_t>(), before + 1);
    EXPECT_EQ(answers.back().body,
              ControlServer::encodedJSON(200, ControlSuccessResponse{.revision = before + 1, .state = server().state()}).body);
    EXPECT_EQ(success.at("state").at("revision"), success.at("revision"));
    EXPECT_TRUE(patch->sources()[0].muted);
}

TEST_F(ControlServerSockets, PipelinedStateReadsAndCommandsKeepTheirOrder) {
    LoopbackTestClient client(port);
    std::string burst;
    for (int i = 0; i < 20; ++i) {
        burst += authorised("GET", "/v1/state");
        burst += authorised("POST", "/v1/commands", commandBody("master.setGain", "", std::to_string(i % 2)));
    }
    client.send(burst);
    const auto answers = client.receive(40);
    ASSERT_EQ(answers.size(), 40u);
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto body = nlohmann::json::parse(answers[i].body);
        const bool isCommand = i % 2 == 1;
        EXPECT_EQ(body.contains("ok"), isCommand) << i;
        const std::uint64_t revision = body.at("revision").get<std::uint64_t>();
        // A read sees the revision of the command before it; every command raises it.
        if (isCommand) {
            EXPECT_GT(revision, last);
        } else if (i > 0) {
            EXPECT_EQ(revision, last);
        }
        last = revision;
    }
}

TEST_F(ControlServerSockets, ARequestThatComesInPiecesOrWhileAnAnswerIsMadeIsAnswered) {
    // The server takes a request's first piece with the whole request before it (answering that one
    // shows it has read them); the rest comes afterwards: at once, a byte at a time, or all but its
    // last byte together with the end of the stream (which the server must notice to answer at all).
    const std::string read = authorised("GET", "/v1/state");
    enum class Rest { atOnce, bytewise, cutShort };
    for (const std::size_t cut : {std::size_t{1}, std::size_t{10}, read.size() / 2, read.size() - 3, read.size() - 1}) {
        for (const Rest rest : {Rest::atOnce, Rest::bytewise, Rest::cutShort}) {
            LoopbackTestClient client(port);
            client.send(read + read.substr(0, cut));
            ASSERT_EQ(client.receive(1).size(), 1u) << cut;
            if (rest == Rest::bytewise)
                for (const char byte : read.substr(cut)) client.send(std::string_view(&byte, 1));
            else if (rest == Rest::atOnce)
                client.send(read.substr(cut));
            else {
                client.send(read.substr(cut, read.size() - cut - 1));
                client.finishSending();
            }
            const auto answers = client.receive(1);
            ASSERT_EQ(answers.size(), 1u) << cut << " " << static_cast<int>(rest);
            EXPECT_EQ(answers[0].status, rest == Rest::cutShort ? 400 : 200);
            EXPECT_EQ(answers[0].headers.at("Connection"), rest == Rest::cutShort ? "close" : "keep-alive");
        }
    }
    // A read that comes while a command waits for its turn, and then the end of the stream: the command's
    // answer keeps the connection, the read's closes it.
    LoopbackTestClient client(port);
    client.send(authorised("POST", "/v1/commands", commandBody("master.setGain", "", "0.5")));
    client.send(read);
    client.finishSending();
    const auto answers = client.receive(2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].headers.at("Connection"), "keep-alive");
    EXPECT_TRUE(nlohmann::json::parse(answers[0].body).contains("ok"));
    EXPECT_EQ(answers[1].headers.at("Connection"), "close");
    EXPECT_TRUE(client.closedByServer());
    // More requests than one read takes, then the end of the stream: every one is answered, the last
    // (a command, answered once this client lets the main queue run) saying that the connection closes.
    LoopbackTestClient many(port);
    std::string burst;
    std::size_t count = 1;
    for (; burst.size() < 3 * 16384; ++count) burst += read;
    burst += authorised("POST", "/v1/commands", commandBody("master.setGain", "", "0.25"));
    many.send(burst);
    many.finishSending();
    const auto all = many.receive(count);
    ASSERT_EQ(all.size(), count);
    EXPECT_EQ(all.back().headers.at("Connection"), "close");
    EXPECT_TRUE(many.closedByServer());
}

TEST_F(ControlServerSockets, TheEndOfTheClientsStreamDecidesHowTheConnectionEnds) {
    // A complete request and then the end of the stream, before its answer is made: the answer says
    // that the connection closes, and it does.
    for (const std::string& request :
         {authorised("GET", "/v1/state"),
          authorised("POST", "/v1/commands", commandBody("source.setMuted", R"(,"sourceId":"mic")", "true"))}) {
        LoopbackTestClient client(port);
        client.send(request);
        client.finishSending();
        const auto answers = client.receive(1);
        ASSERT_EQ(answers.size(), 1u) << request;
        EXPECT_EQ(answers[0].status, 200) << request;
        EXPECT_EQ(answers[0].headers.at("Connection"), "close") << request;
        EXPECT_TRUE(client.closedByServer()) << request;
    }
    {  // The stream ends inside a request.
        LoopbackTestClient client(port);
        client.send("GET /v1/sta");
        client.finishSending();
        const auto answers = client.receive(1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 400);
        EXPECT_EQ(answers[0].body,
                  R"({"error":{"code":"invalid_request","message":"Incomplete HTTP request."},"ok":false})");
        EXPECT_TRUE(client.closedByServer());
    }
    {  // Nothing sent at all: no answer.
        LoopbackTestClient client(port);
        client.finishSending();
        EXPECT_TRUE(client.closedByServer());
        EXPECT_TRUE(client.receive(1).empty());
    }
    {  // A request the parser refuses is answered and the connection closed.
        LoopbackTestClient client(port);
        client.send("GET /v1/state HTTP/2\r\n\r\n" + authorised("GET", "/v1/state"));
        const auto answers = client.receive(2);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 400);
        EXPECT_EQ(answers[0].headers.at("Connection"), "close");
        EXPECT_TRUE(client.closedByServer());
    }
    {  // HTTP/1.0 is answered once; a second request after the first answer on a kept connection too.
        LoopbackTestClient once(port);
        once.send("GET /v1/state HTTP/1.0\r\nAuthorization: Bearer " + server().token() + "\r\n\r\n");
        EXPECT_EQ(once.receive(1).at(0).headers.at("Connection"), "close");
        LoopbackTestClient kept(port);
        kept.send(authorised("GET", "/v1/state"));
        EXPECT_EQ(kept.receive(1).size(), 1u);
        kept.send(authorised("GET", "/v1/state"));
        EXPECT_EQ(kept.receive(1).size(), 1u);
    }
}

TEST_F(ControlServerSockets, EveryAnswerBeforeTheConnectionClosesArrivesWhateverTheClientSentBehindIt) {
    // The server closes after an answer while the client's further bytes lie unread: closed at once, the
    // system would answer them with a reset and throw away the answers still on their way.
    const std::string read = authorised("GET", "/v1/state");
    const auto edit = [&](int n) {
        return authorised("POST", "/v1/commands", commandBody("master.setGain", "", n % 2 ? "0.25" : "0.75"));
    };
    const auto closing = [](const std::string& request) {
        const std::size_t line = request.find("\r\n") + 2;
        return request.substr(0, line) + "Connection: close\r\n" + request.substr(line);
    };
    // `pairs` reads each followed by an edit, the last edit asking to close when `closeLast` says so.
    const auto readsAndEdits = [&](int pairs, bool closeLast) {
        std::string burst;
        for (int n = 0; n < pairs; ++n) burst += read + (closeLast && n == pairs - 1 ? closing(edit(n)) : edit(n));
        return burst;
    };
    std::string reads;
    for (int n = 0; n < 500; ++n) reads += read;
    const std::string oversizedBody(ControlHTTPParser::maxBodyBytes + 4096, 'x');
    const std::string oversized = "POST /v1/commands HTTP/1.1\r\nAuthorization: Bearer " + server().token() +
                                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(oversizedBody.size()) + "\r\n\r\n" + oversizedBody;
    const std::string http10 = "GET /v1/state HTTP/1.0\r\nAuthorization: Bearer " + server().token() + "\r\n\r\n";
    const struct {
        const char* what;
        std::string burst;
        std::size_t answers;
        int lastStatus;
        int edits;
    } cases[] = {
        {"400 pipelined requests, the 200th closing", readsAndEdits(100, true) + readsAndEdits(100, false), 200, 200, 100},
        {"50 edits, then a body past the limit", readsAndEdits(50, false) + oversized, 101, 413, 50},
        {"50 edits, then a request of HTTP/1.0", readsAndEdits(50, false) + http10 + reads, 101, 200, 50},
        {"50 edits, then a request line the parser refuses", readsAndEdits(50, false) + "GET /v1/state HTTP/2\r\n\r\n" + reads,
         101, 400, 50},
    };
    for (const auto& c : cases) {
        // A client that reads slowly: the last answers still wait in the server's socket when it closes.
        LoopbackTestClient client(port, false);
        client.setReceiveBuffer(1024);
        ASSERT_TRUE(client.connect());
        client.sendWhileTaken(c.burst);
        const auto answers = client.receive(c.answers);
        EXPECT_EQ(answers.size(), c.answers) << c.what;
        if (answers.empty()) continue;
        EXPECT_EQ(answers.back().status, c.lastStatus) << c.what;
        EXPECT_EQ(answers.back().headers.at("Connection"), "close") << c.what;
        int edits = 0;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (i + 1 < answers.size()) {
                EXPECT_EQ(answers[i].status, 200) << c.what << ", answer " << i;
            }
            edits += nlohmann::json::parse(answers[i].body).value("ok", false);
        }
        EXPECT_EQ(edits, c.edits) << c.what;
        EXPECT_TRUE(client.closedByServer()) << c.what;
    }
}

TEST_F(ControlServerSockets, AClosedConnectionIsDrainedOnlySoLongAndSoMuch) {
    // After its last answer a connection takes what the client still sends, and lets go once the client
    // closes, has sent a megabyte more, or has kept it open for the drain's time.
    const std::string http10 = "GET /v1/state HTTP/1.0\r\nAuthorization: Bearer " + server().token() + "\r\n\r\n";
    const auto open = [] { return ConnectionBudget::openDescriptors(); };
    // Whether this process comes to hold `count` descriptors, letting the main queue run meanwhile.
    const auto settlesAt = [&](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (open() != count && std::chrono::steady_clock::now() < deadline) VirtualTime::runPending();
        return open() == count;
    };
    // A connection an earlier test left draining closes once its drain's time has passed: gone before this
    // test counts descriptors, it is not taken for one of this test's.
    VirtualTime::advance(LoopbackConnection::lingerTime + 2s);
    std::size_t idle = open();
    for (auto calm = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < calm;) {
        VirtualTime::runPending();
        if (open() != idle) {
            idle = open();
            calm = std::chrono::steady_clock::now() + 1s;
        }
    }
    enum class Then { closes, staysSilent, sendsOn };
    for (const Then then : {Then::closes, Then::staysSilent, Then::sendsOn}) {
        LoopbackTestClient client(port);
        client.send(http10 + "GET /v1/sta");
        ASSERT_EQ(client.receive(1).size(), 1u);
        EXPECT_TRUE(client.closedByServer());
        // The server's end stays, drained, beside the client's.
        EXPECT_TRUE(settlesAt(idle + 2)) << static_cast<int>(then);
        if (then == Then::closes) continue;
        if (then == Then::staysSilent) {
            VirtualTime::advance(LoopbackConnection::lingerTime - 1s);
            EXPECT_TRUE(settlesAt(idle + 2));
            VirtualTime::advance(2s);
        } else {
            // More than the system's buffers on both sides hold.
            const std::string more(16 * LoopbackConnection::maxLingerBytes, 'x');
            EXPECT_LT(client.sendWhileTaken(more), more.size());
        }
        EXPECT_TRUE(settlesAt(idle + 1)) << static_cast<int>(then);
    }
    EXPECT_TRUE(settlesAt(idle));
}

TEST_F(ControlServerSockets, WhatAPageOfAnotherSiteCanSendChangesNothing) {
    // A page can neither read the token nor send an Authorization header to another origin (that needs
    // a preflight the server never grants), so every change needs what only a program of the user has.
    // A controller that holds the token is served whatever its web view adds.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string crossSite = "Origin: https://evil.example\r\nSec-Fetch-Site: cross-site\r\n";
    const std::string mute = commandBody("source.setMuted", R"(,"sourceId":"mic")", "true");
    const std::string withToken = authorised("POST", "/v1/commands", mute);
    const auto head = [&](const std::string& request) { return request.substr(0, request.find("\r\n") + 2); };
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a form of another site", "POST /v1/commands HTTP/1.1\r\n" + host + crossSite +
                                       "Content-Type: text/plain\r\nContent-Length: " + std::to_string(mute.size()) +
                                       "\r\n\r\n" + mute, 401},
        {"an image of another site", "GET /v1/state HTTP/1.1\r\n" + host + "Sec-Fetch-Site: cross-site\r\n\r\n", 401},
        {"two Host lines", head(withToken) + host + host + withToken.substr(head(withToken).size()), 400},
        {"a controller in a web view", head(withToken) + crossSite + withToken.substr(head(withToken).size()), 200},
    };
    for (const auto& c : cases) {
        const std::uint64_t revision = devices->controlRevision();
        LoopbackTestClient client(port);
        client.send(c.request);
        const auto answers = client.receive(1);
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0].status, c.status) << c.what;
        EXPECT_EQ(devices->controlRevision() != revision, c.status == 200) << c.what;
        EXPECT_EQ(patch->sources()[0].muted, c.status == 200) << c.what;
    }
}

TEST_F(ControlServerSockets, AHeadLongerThanTheLimitIsRefusedWhetherItsEndComesOrNot) {
    const std::string mute = authorised("POST", "/v1/commands", commandBody("source.setMuted", R"(,"sourceId":"mic")", "true"));
    const std::size_t headBytes = mute.find("\r\n\r\n");
    // The command with one more header line, making its head `bytes` long.
    const auto padded = [&](std::size_t bytes) {
        return mute.substr(0, headBytes) + "\r\nX-Pad: " + std::string(bytes - headBytes - 9, 'a') + mute.substr(headBytes);
    };
    const std::size_t limit = ControlHTTPParser::maxHeadBytes;
    const struct {
        std::size_t head;
        int status;
    } cases[] = {{limit + 1, 431}, {limit + 5000, 431}, {3 * limit, 431}, {limit, 200}};
    for (const auto& c : cases) {
        const std::uint64_t revision = devices->controlRevision();
        LoopbackTestClient client(port);
        client.send(padded(c.head));
        const auto answers = client.receive(1);
        ASSERT_EQ(answers.size(), 1u) << c.head;
        EXPECT_EQ(answers[0].status, c.status) << c.head;
        EXPECT_EQ(devices->controlRevision() != revision, c.status == 200) << c.head;
        EXPECT_EQ(patch->sources()[0].muted, c.status == 200) << c.head;
        if (c.status == 431) {
            EXPECT_EQ(code(answers[0]), "headers_too_large");
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

TEST_F(ControlServerSockets, TheTokenIsNewEveryRunAndPublishedOnlyToTheUser) {
    const std::string token = server().token();
    const std::string other = ControlServer::makeToken();
    EXPECT_NE(token, other);
    for (const auto& t : {token, other}) {
        EXPECT_EQ(t.size(), 43u);
        EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
    const auto file = ControlServer::discoveryURL();
    const auto discovery = nlohmann::json::parse(FileIO::readText(file).value());
    EXPECT_EQ(discovery, (nlohmann::json{{"apiVersion", 1}, {"port", port}, {"token", token}}));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A folder that existed with wider permissions is narrowed.
    ::chmod(file.parent_path().c_str(), 0755);
    server().writeDiscovery();
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ControlServerSockets, APortThatIsTakenIsTriedElevenTimesASecondApart) {
    ControlServer::Options taken = options;
    taken.port = port;  // held by the fixture's server
    log.clear();
    ControlServer second(*devices, taken);
    VirtualTime::runPending();
    for (int i = 0; i < 12; ++i) VirtualTime::advance(1s);
    const auto warnings = log.messages(FWLog::Category::server);
    const auto count = std::count_if(warnings.begin(), warnings.end(), [](const std::string& m) {
        return m.starts_with("ControlServer-Bind fehlgeschlagen: ");
    });
    EXPECT_EQ(count, 11);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "ControlServer nach 10 Bind-Versuchen nicht verfügbar"), 1);
    EXPECT_FALSE(second.listeningPort());
}

TEST_F(ControlServerSockets, AClientThatTakesNoAnswersIsHeldBackWhileOthersAreServed) {
    const std::string read = authorised("GET", "/v1/state");
    std::string burst;
    burst.reserve(read.size() * 100000);
    for (int i = 0; i < 100000; ++i) burst += read;
    LoopbackTestClient warm(port);
    warm.send(read);
    ASSERT_EQ(warm.receive(1).size(), 1u);
    const std::size_t before = residentBytes();

    LoopbackTestClient greedy(port);
    const std::size_t sent = greedy.sendWhileTaken(burst);
    LoopbackTestClient other(port);
    other.send(read);
    EXPECT_EQ(other.receive(1).size(), 1u);
    const std::size_t after = residentBytes();
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer holds freed memory back (its quarantine): what the server answered and let go
    // still counts. Answers kept for the whole burst would still be hundreds of megabytes.
    constexpr std::size_t growthBound = std::size_t{64} << 20;
#else
    constexpr std::size_t growthBound = std::size_t{5} << 20;
#endif
    EXPECT_LT(after > before ? after - before : 0, growthBound) << sent << " bytes of requests sent";

    // Once it reads, its answers come, in order and whole.
    const auto answers = greedy.receive(100);
    ASSERT_EQ(answers.size(), 100u);
    EXPECT_EQ(answers.front().body, answers.back().body);
}

TEST_F(ControlServerSockets, ANewcomerIsServedInItsTurnWhileEveryOtherConnectionIsBusy) {
    // More busy connections than the network thread takes ready sockets at once: a newcomer is
    // accepted, read and answered within about one round of theirs, not after the load lets up.
    constexpr int busy = 256;
    const std::string read = authorised("GET", "/v1/state");
    BusyClients clients(port, busy, read);
    const auto warmUntil = std::chrono::steady_clock::now() + 10s;
    while (clients.served() < busy && std::chrono::steady_clock::now() < warmUntil) VirtualTime::runPending();
    EXPECT_EQ(clients.served(), busy) << "every busy connection was answered once";

    std::vector<std::uint64_t> othersAnswered;
    for (int probe = 0; probe < 9; ++probe) {
        const std::uint64_t before = clients.answered();
        LoopbackTestClient newcomer(port);
        newcomer.send(read);
        const auto answers = newcomer.receive(1, 3s);
        ASSERT_EQ(answers.size(), 1u) << "newcomer " << probe << " starved";
        EXPECT_EQ(answers[0].status, 200);
        othersAnswered.push_back(clients.answered() - before);
    }
    std::ranges::sort(othersAnswered);
    EXPECT_LE(othersAnswered[othersAnswered.size() / 2], 3u * busy)
        << "answers to the busy connections while a newcomer waited (median of 9), the most "
        << othersAnswered.back();
}

TEST_F(ControlServerSockets, UnderADescriptorLimitAFloodOnOneServerLeavesTheOtherAndTheSavesAlone) {
    const auto openDescriptors = [] { return static_cast<rlim_t>(ConnectionBudget::openDescriptors()); };
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // A budget beside what is open now, under a limit 128 above it: 64 connections, 48 of them the
    // control server's and 16 the debug server's.
    const auto budget = std::make_shared<ConnectionBudget>(openDescriptors());
    rlimit lowered = original;
    lowered.rlim_cur = std::min(openDescriptors() + 128, original.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    ControlServer::Options controlOptions = options;
    controlOptions.budget = budget;
    ControlServer control(*devices, controlOptions);
    DebugServer::Options debugOptions;
    debugOptions.enabled = true;
    debugOptions.port = 0;
    debugOptions.budget = budget;
    DebugServer debug(*devices, debugOptions);
    VirtualTime::runPending();
    const std::uint16_t controlPort = control.listeningPort().value();
    const std::uint16_t debugPort = debug.listeningPort().value();
    ASSERT_EQ(budget->total(), 64u);
    const rlim_t idle = openDescriptors();

    const std::string statusRequest = "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(debugPort) + "\r\n\r\n";
    const auto statusAnswers = [&] {
        int answered = 0;
        for (int i = 0; i < 9; ++i) {
            LoopbackTestClient client(debugPort);
            client.send(statusRequest);
            const auto answers = client.receive(1);
            answered += answers.size() == 1 && answers[0].status == 200 && answers[0].body.starts_with("{\n");
        }
        return answered;
    };
    const auto commandsAnswered = [&](LoopbackTestClient& client) {
        int answered = 0;
        for (int i = 0; i < 20; ++i) {
            client.send(authorisedFor(control, "POST", "/v1/commands",
                                      commandBody("master.setGain", "", std::to_string(i % 2))));
            const auto answers = client.receive(1);
            answered += answers.size() == 1 && answers[0].status == 200;
        }
        return answered;
    };
    const auto saves = [&](const std::string& name) {
        patch->setName(name);
        VirtualTime::advance(600ms);  // the save half a second after the edit
        return SaveHealth::shared().healthy() && devicesFileText().value_or("").find(name) != std::string::npos;
    };
    const auto firstAnswerOfANewcomer = [](std::uint16_t port, const std::string& request) {
        LoopbackTestClient newcomer(port);
        newcomer.send(request);
        const auto answers = newcomer.receive(1);
        return answers.empty() ? HTTPAnswer{} : answers[0];
    };

    {  // A flood on the control port: the debug server answers every request, a client of the control
       // server from before the flood is served, and the saves find their descriptors.
        LoopbackTestClient earlier(controlPort);
        ConnectionFlood flood(controlPort, 500);
        ASSERT_TRUE(flood.opened());
        EXPECT_EQ(statusAnswers(), 9);
        EXPECT_EQ(commandsAnswered(earlier), 20);
        EXPECT_TRUE(saves("Unter Last am Steuerport"));
        // A newcomer finds no room while every flooded connection was accepted a moment ago, and is
        // told so; once they have waited for a request a while, it takes the place of one of them.
        const HTTPAnswer refused = firstAnswerOfANewcomer(controlPort, authorisedFor(control, "GET", "/v1/state"));
        EXPECT_EQ(refused.status, 503);
        EXPECT_EQ(code(refused), "service_unavailable");
        VirtualTime::advance(LoopbackListener::idleBeforeReplaced);
        EXPECT_EQ(firstAnswerOfANewcomer(controlPort, authorisedFor(control, "GET", "/v1/state")).status, 200);
    }
    // The servers let go of the flood's connections on their own threads.
    const auto settle = [&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (openDescriptors() > idle + 1 && std::chrono::steady_clock::now() < deadline) VirtualTime::runPending();
    };
    settle();
    {  // A flood on the debug port: every command of a control client is answered, the saves succeed.
        LoopbackTestClient commands(controlPort);
        ConnectionFlood flood(debugPort, 500);
        ASSERT_TRUE(flood.opened());
        EXPECT_EQ(commandsAnswered(commands), 20);
        EXPECT_EQ(firstAnswerOfANewcomer(controlPort, authorisedFor(control, "GET", "/v1/state")).status, 200);
        EXPECT_TRUE(saves("Unter Last am Diagnoseport"));
        const HTTPAnswer refused = firstAnswerOfANewcomer(debugPort, statusRequest);
        EXPECT_EQ(refused.status, 503);
        EXPECT_THAT(refused.body, ::testing::HasSubstr("Zu viele offene Verbindungen"));
    }
    settle();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
}

TEST_F(ControlServerSockets, ACommandFloodTakesTurnsWithTheMainQueuesOtherWorkAndANormalClient) {
    // A turn of a single command, so that turns show in counts rather than in time.
    ControlServer::Options oneByOne = options;
    oneByOne.commandTurn = Duration::zero();
    ControlServer flooded(*devices, oneByOne);
    VirtualTime::runPending();
    const std::uint16_t floodedPort = flooded.listeningPort().value();
    // Every command sets the master gain to a value of its own, which raises the revision once.
    const auto setGain = [&](int n) {
        return authorisedFor(flooded, "POST", "/v1/commands",
                             commandBody("master.setGain", "", std::to_string((n + 1) / 10000.0)));
    };
    std::uint64_t revision = devices->controlRevision();
    ASSERT_EQ(flooded.route(std::get<ControlHTTPRequest>(ControlHTTPParser::parse(setGain(-1)))).status, 200);
    const std::uint64_t perCommand = devices->controlRevision() - revision;
    ASSERT_GT(perCommand, 0u);

    constexpr int connections = 12;
    constexpr int perConnection = 40;
    std::atomic<int> floodAnswered{0};
    std::atomic<int> floodRefused{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c)
        clients.emplace_back([&, c] {
            LoopbackTestClient client(floodedPort);
            client.setRunsMainQueue(false);
            for (int i = 0; i < perConnection; ++i) {
                client.send(setGain(c * perConnection + i));
                const auto answers = client.receive(1);
                if (answers.size() != 1 || answers[0].status != 200) ++floodRefused;
                ++floodAnswered;
            }
            ++finished;
        });
    // A normal client beside the flood: its read is answered at once, its command in its turn.
    int stateStatus = 0;
    int commandStatus = 0;
    int floodAnsweredBefore = 0;
    clients.emplace_back([&] {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (floodAnswered < connections && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        LoopbackTestClient client(floodedPort);
        client.setRunsMainQueue(false);
        client.send(authorisedFor(flooded, "GET", "/v1/state"));
        const auto state = client.receive(1);
        stateStatus = state.empty() ? 0 : state[0].status;
        client.send(authorisedFor(flooded, "POST", "/v1/commands", commandBody("source.setMuted", R"(,"sourceId":"mic")", "true")));
        const auto command = client.receive(1);
        commandStatus = command.empty() ? 0 : command[0].status;
        floodAnsweredBefore = floodAnswered;
        ++finished;
    });
    // The main queue's other work: a task that puts itself back behind whatever waits, counting the
    // commands applied between two of its runs.
    std::uint64_t mostBetweenRuns = 0;
    revision = devices->controlRevision();
    std::function<void()> beat = [&] {
        mostBetweenRuns = std::max(mostBetweenRuns, (devices->controlRevision() - revision) / perCommand);
        revision = devices->controlRevision();
        if (finished < connections + 1) DispatchQueue::main().async(beat);
    };
    DispatchQueue::main().async(beat);
    while (finished < connections + 1) VirtualTime::runPending();
    for (auto& client : clients) client.join();
    VirtualTime::runPending();

    EXPECT_EQ(floodAnswered, connections * perConnection);
    EXPECT_EQ(floodRefused, 0);
    EXPECT_LE(mostBetweenRuns, 1u) << "other work waited for more than one command";
    EXPECT_EQ(stateStatus, 200);
    EXPECT_EQ(commandStatus, 200);
    EXPECT_LT(floodAnsweredBefore, connections * perConnection) << "the normal client waited for the whole flood";
    EXPECT_TRUE(patch->sources()[0].muted);
}

TEST_F(ControlServerSockets, EveryWholeRequestIsAnsweredBeforeAHalfClosedConnectionCloses) {
    // Requests and the end of the stream, many times over: every request is answered, and the
    // connection closes. The answers are made anew for every read (the end arrives while they are
    // made) or taken from the answer in hand on the network thread.
    ControlServer::Options fresh = options;
    fresh.stateAnswerAge = Duration::zero();
    ControlServer remaking(*devices, fresh);
    VirtualTime::runPending();
    {
        LoopbackTestClient warm(port);
        warm.send(authorised("GET", "/v1/state"));
        ASSERT_EQ(warm.receive(1).size(), 1u) << "the answer in hand";
    }
    struct Case {
        const ControlServer& server;
        std::uint16_t port;
        const char* answers;
    };
    for (const Case& c : {Case{remaking, remaking.listeningPort().value_or(0), "made anew"},
                          Case{server_(), port, "in hand"}}) {
        const std::string read = authorisedFor(c.server, "GET", "/v1/state");
        for (const int requests : {1, 4}) {
            // Sent apart, the end may come only after the answers went out; sent in one segment with
            // the requests, it is there when they are read, and the last answer says that it closes.
            for (const bool together : {false, true}) {
                int whole = 0;
                int keptAlive = 0;
                for (int round = 0; round < 200; ++round) {
                    LoopbackTestClient client(c.port);
                    std::string burst;
                    for (int i = 0; i < requests; ++i) burst += read;
                    if (together) {
                        client.sendLast(burst);
                    } else {
                        client.send(burst);
                        client.finishSending();
                    }
                    const auto answers = client.receive(static_cast<std::size_t>(requests));
                    const bool allAnswered =
                        answers.size() == static_cast<std::size_t>(requests) &&
                        std::ranges::all_of(answers, [](const HTTPAnswer& a) { return a.status == 200; });
                    const bool saysClose = allAnswered && answers.back().headers.at("Connection") == "close";
                    if (allAnswered && !saysClose) ++keptAlive;
                    if (allAnswered && (saysClose || !together) && client.closedByServer()) ++whole;
                }
                EXPECT_EQ(whole, 200) << requests << " request(s) answered " << c.answers
                                      << (together ? ", the end in the same segment; " : ", then the end; ")
                                      << keptAlive << " last answer(s) said keep-alive";
            }
        }
    }
}

TEST_F(ControlServerSockets, ReadsAreServedTheWrittenAnswerInHandWhileTheMainQueueMakesTheNext) {
    LoopbackTestClient client(port);
    const std::string read = authorised("GET", "/v1/state");
    const auto revisionOf = [](const HTTPAnswer& answer) {
        return nlohmann::json::parse(answer.body).at("revision").get<std::uint64_t>();
    };
    // The first read waits for its answer, written as the router writes it.
    client.send(read);
    const auto first = client.receive(1).at(0);
    EXPECT_EQ(first.body, ControlServer::encodedJSON(200, server().state()).body);

    // Reads are then served the answer in hand without the main queue: also once an edit in the program
    // raised the revision, until the new revision's answer, made at once, is in hand.
    MeterDemand::shared().setLastClientAccess(std::nullopt);
    client.setRunsMainQueue(false);
    client.send(read + read);
    for (const auto& again : client.receive(2)) EXPECT_EQ(again.body, first.body);
    EXPECT_FALSE(MeterDemand::shared().lastClientAccess()) << "a snapshot was taken for those reads";
    patch->setName("Umbenannt");
    client.send(read);
    EXPECT_EQ(client.receive(1).at(0).body, first.body) << "a read waited for the main queue";
    VirtualTime::runPending();
    client.send(read);
    const auto renamed = client.receive(1).at(0);
    EXPECT_EQ(nlohmann::json::parse(renamed.body).at("patches").at(0).at("name"), "Umbenannt");
    EXPECT_GT(revisionOf(renamed), revisionOf(first));
    EXPECT_TRUE(MeterDemand::shared().lastClientAccess()) << "the reads keep the meters at full rate";

    // While clients read, the answer is made anew for the meters: a level shows within the answer's age.
    const Duration age = ControlServer::Options{}.stateAnswerAge;
    const auto micLevel = [](const std::string& body) {
        const auto state = nlohmann::json::parse(body);  // held: the loop walks a part of it
        for (const auto& source : state.at("patches").at(0).at("sources"))
            if (source.at("id") == "mic") return source.at("level").get<double>();
        return -1.0;
    };
    for (const float level : {0.25f, 0.5f, 0.0f}) {
        patch->levels().update({{"mic", {level, level}}}, {}, 0, {}, {});
        VirtualTime::advance(age);
        client.send(read);
        EXPECT_EQ(micLevel(client.receive(1).at(0).body),
                  micLevel(ControlServer::encodedJSON(200, server().state()).body)) << level;
    }
    // Once nobody has read for a while no answers are made; the next read waits for a fresh one.
    VirtualTime::advance(std::chrono::seconds(2));
    MeterDemand::shared().setLastClientAccess(std::nullopt);
    VirtualTime::advance(std::chrono::seconds(1));
    EXPECT_FALSE(MeterDemand::shared().lastClientAccess());
    client.setRunsMainQueue(true);
    client.send(read);
    EXPECT_EQ(client.receive(1).size(), 1u);
    EXPECT_EQ(MeterDemand::shared().lastClientAccess(), Clock::now());
}

/// How a controller's connection ends after a command: a "Connection: close" request (as Python's urllib
/// sends), the end of its stream right after the request, or kept open for the next one.
enum class Ending { closeHeader, endOfStream, keptAlive };

/// Sends one command on `client` the way `ending` says; its answer.
nlohmann::json sendCommand(LoopbackTestClient& client, const std::string& request, Ending ending) {
    const std::size_t line = request.find("\r\n") + 2;
    if (ending == Ending::closeHeader)
        client.send(request.substr(0, line) + "Connection: close\r\n" + request.substr(line));
    else if (ending == Ending::endOfStream)
        client.sendLast(request);
    else
        client.send(request);
    const auto answers = client.receive(1);
    return answers.size() == 1 ? nlohmann::json::parse(answers[0].body) : nlohmann::json::object();
}

TEST_F(ControlServerSockets, AnEditRightAfterACommandStandsWhicheverPathMadeIt) {
    // A controller's command, then within a tenth of a second the same field set otherwise from the debug
    // server, the window (its own store call) or a hot key: that second edit is the one the store keeps and
    // saves, however the controller's connection ended.
    DebugServer::Options debugOptions;
    debugOptions.enabled = false;
    DebugServer debug(*devices, debugOptions);
    const auto debugGet = [&](const std::string& target) { return debug.route("GET " + target + " HTTP/1.1"); };
    const std::string routeID = kRoute.uuidString();
    const auto routeGain = [&](const std::vector<RouteConfig>& routes) { return routes.at(0).gain; };
    const auto spk = [](const std::vector<PatchEndpoint>& sinks) {
        return std::ranges::find(sinks, "spk", &PatchEndpoint::uid)->enabled;
    };
    const auto mic = [](const std::vector<PatchEndpoint>& sources) {
        return std::ranges::find(sources, "mic", &PatchEndpoint::uid)->muted;
    };
    struct Case {
        const char* what;
        /// The command's body setting the field one way (`on`), as a controller sends it.
        std::function<std::string(bool on)> command;
        /// The second edit, setting the field the other way.
        std::function<void(bool on)> edit;
        /// Whether the patch as the store holds it, or as the file holds it, shows the second edit.
        std::function<bool(const PatchConfig&, bool on)> holdsEdit;
    };
    const auto sinkCommand = [](bool on) {
        return commandBody("sink.setEnabled", R"(,"sinkId":"spk")", on ? "true" : "false");
    };
    const auto sinkEdited = [&](const PatchConfig& p, bool on) { return spk(p.sinks) == !on; };
    // A fader position from the controller, and another linear gain from the second path.
    const auto routeCommand = [](bool on) {
        return commandBody("route.setGain", R"(,"routeId":")" + kRoute.uuidString() + "\"", on ? "0.9" : "0.2");
    };
    const auto otherGain = [](bool on) { return on ? 0.25f : 1.5f; };
    const auto routeEdited = [&](const PatchConfig& p, bool on) { return routeGain(p.routes) == otherGain(on); };
    const auto micCommand = [](bool on) {
        return commandBody("source.setMuted", R"(,"sourceId":"mic")", on ? "true" : "false");
    };
    const auto micEdited = [&](const PatchConfig& p, bool on) { return mic(p.sources) == !on; };
    const auto masterCommand = [](bool on) { return commandBody("master.setMuted", "", on ? "true" : "false"); };
    const auto masterEdited = [](const PatchConfig& p, bool on) { return p.outputMuted == !on; };
    // The master fader reaches the patch's own virtual device too, whose notifications come back.
    const auto masterGainCommand = [](bool on) { return commandBody("master.setGain", "", on ? "0.9" : "0.3"); };
    const auto masterGain = [](bool on) { return on ? 0.125f : 1.75f; };
    const auto masterGainEdited = [&](const PatchConfig& p, bool on) { return p.outputGain == masterGain(on); };
    const Case cases[] = {
        {"output on, debug /togglesink", sinkCommand, [&](bool) { debugGet("/togglesink?name=P&uid=spk"); }, sinkEdited},
        {"output on, window", sinkCommand, [&](bool on) { patch->setSinkEnabled("spk", !on); }, sinkEdited},
        {"output on, card hot key", sinkCommand,
         [&](bool) { devices->performCard(HotkeyCard::sink(kPatch, "spk")); }, sinkEdited},
        {"route gain, debug /route", routeCommand,
         [&](bool on) { debugGet("/route?name=P&id=" + routeID + "&gain=" + (on ? "0.25" : "1.5")); }, routeEdited},
        {"route gain, window", routeCommand, [&](bool on) { patch->setRouteGain(kRoute, otherGain(on)); }, routeEdited},
        {"microphone mute, window", micCommand, [&](bool on) { patch->setSourceMuted("mic", !on); }, micEdited},
        {"microphone mute, card hot key", micCommand,
         [&](bool) { devices->performCard(HotkeyCard::source(kPatch, "mic")); }, micEdited},
        {"master mute, window", masterCommand, [&](bool on) { patch->setOutputMuted(!on); }, masterEdited},
        {"master mute, hot key", masterCommand,
         [&](bool) { devices->perform(HotkeyAction::masterMute, true); }, masterEdited},
        {"master gain, window", masterGainCommand, [&](bool on) { patch->setOutputGain(masterGain(on)); },
         masterGainEdited},
    };
    // Running: the outputs switch live, and the master reaches the patch's own virtual device.
    devices->start(kPatch);
    VirtualTime::advance(1s);
    ASSERT_TRUE(patch->isRunning());
    std::mt19937 random(test::randomSeed(114));
    std::uniform_int_distribution<std::size_t> pick(0, std::size(cases) - 1);
    std::uniform_int_distribution<int> endingOf(0, 2);
    std::uniform_int_distribution<int> delayMs(0, 120);
    int lost = 0;
    for (int trial = 0; trial < 100; ++trial) {
        const Case& c = cases[pick(random)];
        const bool on = random() % 2 == 0;
        const auto ending = static_cast<Ending>(endingOf(random));
        const auto delay = std::chrono::milliseconds(delayMs(random));
        const std::string trace = std::string(c.what) + ", trial " + std::to_string(trial) + ", ending " +
                                  std::to_string(static_cast<int>(ending)) + ", " + std::to_string(delay.count()) + " ms";
        // The controller's connection stays open while the second edit is made, as a slow client's would.
        LoopbackTestClient client(port);
        ASSERT_TRUE(sendCommand(client, authorised("POST", "/v1/commands", c.command(on)), ending).value("ok", false))
            << trace;
        VirtualTime::advance(delay);
        c.edit(on);
        VirtualTime::advance(2s);
        const bool inStore = c.holdsEdit(patch->snapshot(), on);
        const bool onDisk = c.holdsEdit(storedPatches().at(0), on);
        EXPECT_TRUE(inStore) << trace;
        EXPECT_TRUE(onDisk) << trace;
        if (!inStore || !onDisk) ++lost;
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(ControlServerSockets, ACommandThatChangesNothingRaisesTheRevisionOnceAndNothingAfterIt) {
    // The router's own raise tells the controller its command was applied; nothing after the answer
    // applies it again.
    for (const Ending ending : {Ending::closeHeader, Ending::endOfStream, Ending::keptAlive}) {
        for (int round = 0; round < 5; ++round) {
            const std::uint64_t before = devices->controlRevision();
            LoopbackTestClient client(port);
            const auto answer =
                sendCommand(client, authorised("POST", "/v1/commands", commandBody("master.setMuted", "", "false")), ending);
            EXPECT_EQ(answer.value("revision", std::uint64_t{0}), before + 1) << static_cast<int>(ending);
            VirtualTime::advance(1s);
            EXPECT_EQ(devices->controlRevision(), before + 1) << static_cast<int>(ending);
        }
    }
}

TEST_F(ControlServerSockets, ConnectionsThatSendNoWholeRequestInTimeAreClosed) {
    const std::string read = authorised("GET", "/v1/state");
    LoopbackTestClient slow(port);
    LoopbackTestClient idle(port);
    for (LoopbackTestClient* client : {&slow, &idle}) {
        client->send(read);
        ASSERT_EQ(client->receive(1).size(), 1u);
    }
    slow.send("GET /v1/state HTTP/1.1\r\nAuthoriz");
    VirtualTime::advance(ControlServer::Options{}.requestTimeout + 1s);
    EXPECT_TRUE(slow.closedByServer());
    EXPECT_TRUE(idle.closedByServer());
    LoopbackTestClient next(port);
    next.send(read);
    EXPECT_EQ(next.receive(1).size(), 1u);
}

}  // namespace
}  // namespace fw
