// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "App/Control/Support/ControlServerTestSupport.hpp"
#include "App/Control/Support/LoopbackTestClient.hpp"
#include "App/Meters/MeterDemand.hpp"
#include "Foundation/FileIO.hpp"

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

TEST_F(ControlServerSockets, TheEndOfTheClientsStreamDecidesHowTheConnectionEnds) {
    {  // A complete request and then the end of the stream: answered, then closed. (Whether the
       // answer already says "close" depends on whether the end arrived with the request.)
        LoopbackTestClient client(port);
        client.send(authorised("GET", "/v1/state"));
        client.finishSending();
        EXPECT_EQ(client.receive(1).size(), 1u);
        EXPECT_TRUE(client.closedByServer());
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

TEST_F(ControlServerSockets, ThousandsOfConnectionsUnderADescriptorLimitLeaveRoomForANormalClient) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    const auto openDescriptors = [] {
        return static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                 std::filesystem::directory_iterator{}));
    };
    const rlim_t idle = openDescriptors();
    const struct {
        const char* name;
        rlim_t limit;  // 0: this many above what is open
        rlim_t above;
    } cases[] = {
        {"the usual desktop limit: the connection cap holds", 1024, 0},
        {"a limit below the cap: accepting runs out of descriptors", 0, 64},
    };
    for (const auto& c : cases) {
        // The server lets go of the last case's connections on its own thread: until it has, they
        // would count against this case's limit (and leave the test none for its own pipes).
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (openDescriptors() > idle && std::chrono::steady_clock::now() < deadline) VirtualTime::runPending();
        rlimit lowered = original;
        lowered.rlim_cur = std::min(c.limit != 0 ? c.limit : openDescriptors() + c.above, original.rlim_max);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        {
            // Its descriptor is taken first: once the server holds every one, none would be left for it.
            LoopbackTestClient normal(port, false);
            ConnectionFlood flood(port, 2000);
            EXPECT_TRUE(flood.opened()) << c.name;
            ASSERT_TRUE(normal.connect()) << c.name;
            normal.send(authorised("GET", "/v1/state"));
            // Reached only once the server has worked through the flood ahead of it.
            const auto answers = normal.receive(1, 30s);
            ASSERT_EQ(answers.size(), 1u) << c.name;
            EXPECT_EQ(answers[0].status, 200) << c.name;
        }
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    }
}

TEST_F(ControlServerSockets, EveryWholeRequestIsAnsweredBeforeAHalfClosedConnectionCloses) {
    // Every read makes its answer anew, so the end of the stream arrives while it is being made.
    ControlServer::Options fresh = options;
    fresh.stateAnswerAge = Duration::zero();
    ControlServer remaking(*devices, fresh);
    VirtualTime::runPending();
    const std::uint16_t remakingPort = remaking.listeningPort().value_or(0);
    const std::string read = authorisedFor(remaking, "GET", "/v1/state");
    for (const int requests : {1, 4}) {
        int whole = 0;
        for (int round = 0; round < 200; ++round) {
            LoopbackTestClient client(remakingPort);
            std::string burst;
            for (int i = 0; i < requests; ++i) burst += read;
            client.send(burst);
            client.finishSending();
            const auto answers = client.receive(static_cast<std::size_t>(requests));
            const bool allAnswered = answers.size() == static_cast<std::size_t>(requests) &&
                                     std::ranges::all_of(answers, [](const HTTPAnswer& a) { return a.status == 200; });
            if (allAnswered && client.closedByServer()) ++whole;
        }
        EXPECT_EQ(whole, 200) << requests << " request(s), then the end of the stream";
    }
}

TEST_F(ControlServerSockets, TheStateAnswerIsWrittenOncePerRevisionAndAsTheRouterWritesIt) {
    LoopbackTestClient client(port);
    const std::string read = authorised("GET", "/v1/state");
    client.send(read);
    const auto first = client.receive(1).at(0);
    EXPECT_EQ(first.body, ControlServer::encodedJSON(200, server().state()).body);

    // The same revision: the written answer is served without taking a snapshot.
    MeterDemand::shared().setLastClientAccess(std::nullopt);
    client.send(read + read);
    for (const auto& again : client.receive(2)) EXPECT_EQ(again.body, first.body);
    EXPECT_FALSE(MeterDemand::shared().lastClientAccess());

    // An edit made in the program raises the revision: the next read shows it at once.
    patch->setName("Umbenannt");
    client.send(read);
    const auto renamed = nlohmann::json::parse(client.receive(1).at(0).body);
    EXPECT_EQ(renamed.at("patches").at(0).at("name"), "Umbenannt");
    EXPECT_GT(renamed.at("revision").get<std::uint64_t>(), nlohmann::json::parse(first.body).at("revision").get<std::uint64_t>());
    EXPECT_TRUE(MeterDemand::shared().lastClientAccess());

    // Meters move without a revision: an answer older than its age is made anew.
    MeterDemand::shared().setLastClientAccess(std::nullopt);
    VirtualTime::advance(ControlServer::Options{}.stateAnswerAge);
    client.send(read);
    EXPECT_EQ(client.receive(1).size(), 1u);
    EXPECT_TRUE(MeterDemand::shared().lastClientAccess());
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
