// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "App/Control/Support/ControlServerTestSupport.hpp"
#include "App/Control/Support/LoopbackTestClient.hpp"
#include "Foundation/FileIO.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::HTTPAnswer;
using test::LoopbackTestClient;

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
        std::string request = method + " " + path + " HTTP/1.1\r\nAuthorization: Bearer " + server_().token() + "\r\n";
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

}  // namespace
}  // namespace fw
