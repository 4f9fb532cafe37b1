// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/Control/DebugServer.hpp"
#include "App/Control/MicAggregateProbe.hpp"
#include "App/Control/Support/Golden.hpp"
#include "App/Control/Support/LoopbackTestClient.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Foundation/Clock.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

/// Patches "Chat Clean" (a microphone to a speaker, one route) and "Musik "Live"" loaded from the file,
/// with a scenario "Abend" that runs the first.
class DebugServerTest : public test::DevicesStoreTest {
protected:
    static inline const UUID kChat = *UUID::fromString("0000000A-0000-4000-8000-000000000001");
    static inline const UUID kMusic = *UUID::fromString("0000000B-0000-4000-8000-000000000002");
    static inline const UUID kRoute = *UUID::fromString("0000000C-0000-4000-8000-000000000003");

    DebugServerTest() {
        registerBuiltInAudioUnits();
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spk"));
        writeDevicesFile(std::vector<PatchConfig>{
            PatchConfig{.id = kChat,
                        .name = "Chat Clean",
                        .sources = {device("mic")},
                        .sinks = {device("spk")},
                        .routes = {RouteConfig{.id = kRoute, .fromSource = "mic", .toUID = "spk"}},
                        .routesMigrated = true,
                        // Past the own device's one lane: loading the patch gives it no lane cable.
                        .cardColumns = CardColumns{{"source|mic", 1}, {"output|spk", 1}}},
            PatchConfig{.id = kMusic, .name = "Musik \"Live\""}});
        devices = makeDevices();
        devices->requestMicAndRefreshAll();
        VirtualTime::advance(600ms);
        options.enabled = false;
        // A probe runs until the test lets its slot go.
        options.startProbe = [this](MicAggregateProbe::RunSlot slot) {
            runningProbe.emplace(std::move(slot));
            ++probes;
        };
    }
    DebugServer& server() {
        if (!server_) server_ = std::make_unique<DebugServer>(*devices, options);
        return *server_;
    }
    std::string get(const std::string& target) { return server().route("GET " + target + " HTTP/1.1"); }
    /// The server switched on and listening on loopback at a free port; the port.
    std::uint16_t listening() {
        options.enabled = true;
        options.port = 0;
        server();
        VirtualTime::runPending();
        return server().listeningPort().value();
    }
    GraphStore& chat() { return *devices->device(kChat); }

    std::unique_ptr<DevicesStore> devices;
    DebugServer::Options options;
    int probes = 0;
    std::optional<MicAggregateProbe::RunSlot> runningProbe;

private:
    std::unique_ptr<DebugServer> server_;
};

TEST_F(DebugServerTest, RoutesActAndAnswerInTheirOwnCompactForm) {
    // isRunning is read right after the rebuild, which may still wait for its units.
    const std::string started = get("/start?name=chat");
    EXPECT_EQ(started, std::string(R"({"ok":true,"action":"start","device":"Chat Clean","isRunning":)") +
                           (chat().isRunning() ? "true" : "false") + "}");
    VirtualTime::advance(500ms);
    EXPECT_TRUE(chat().isRunning());
    EXPECT_EQ(get("/stopping?uid=x&name=Chat%20Clean"), R"({"ok":true,"action":"stop","device":"Chat Clean"})");
    EXPECT_FALSE(chat().isRunning());
    EXPECT_EQ(get("/stop?name=live"), R"({"ok":true,"action":"stop","device":"Musik \"Live\""})");
    const std::string notFound = R"({"error":"Gerät nicht gefunden"})";
    // A NUL names nothing, though the collation would find it in every name.
    for (const char* target : {"/start?name=Chat+Clean", "/start?name=", "/start", "/start?name=%zz", "/start?name=%00",
                               "/start?name=%E2%80%8B"})
        EXPECT_EQ(get(target), notFound) << target;

    EXPECT_EQ(get("/route?name=chat&id=nope"), R"({"error":"id fehlt oder ungültig — Route-IDs stehen im /status"})");
    EXPECT_EQ(get("/route?name=chat&id=" + kRoute.uuidString() + "&gain=5&toCh=left"),
              R"({"ok":true,"action":"route","device":"Chat Clean"})");
    EXPECT_EQ(chat().routes()[0].gain, 2.0f);
    EXPECT_EQ(chat().routes()[0].toChannel, "left");
    // A gain that is no number is refused, and nothing of the request is applied.
    EXPECT_EQ(get("/route?name=chat&id=" + kRoute.uuidString() + "&gain=abc&toCh=right"),
              R"({"error":"gain ist keine Zahl: abc"})");
    EXPECT_EQ(chat().routes()[0].gain, 2.0f);
    EXPECT_EQ(chat().routes()[0].toChannel, "left");
    EXPECT_EQ(get("/route?name=chat&id=" + UUID::random().uuidString() + "&gain=1"),
              R"({"error":"Route nicht gefunden — Route-IDs stehen im /status"})");
    EXPECT_EQ(chat().routes()[0].gain, 2.0f);

    EXPECT_EQ(get("/channels?name=chat&uid=spk"), R"x({"error":"pairs fehlt (1…8)"})x");
    EXPECT_EQ(get("/channels?name=chat&uid=&pairs=2"), R"({"error":"kein Ziel-Gerät"})");
    EXPECT_EQ(get("/channels?name=chat&pairs=12"), R"x({"error":"pairs 12 liegt außerhalb von 1…8"})x");
    // The count answered is the one the store kept, at most what the device offers.
    EXPECT_EQ(get("/channels?name=chat&pairs=2"),
              R"({"ok":true,"action":"channels","device":"Chat Clean","uid":"FW-0000000A-0000-4000-8000-000000000001","pairs":2})");
    EXPECT_EQ(get("/togglesink?name=chat"), R"({"error":"uid fehlt"})");
    EXPECT_EQ(get("/togglesink?name=chat&uid=spk"),
              R"({"ok":true,"action":"togglesink","uid":"spk","enabled":false,"isRunning":false})");
    // An output the patch does not have is told, and nothing is changed.
    const auto before = chat().sinks();
    for (const char* target : {"/channels?name=chat&uid=nope&pairs=2", "/togglesink?name=chat&uid=", "/togglesink?name=chat&uid=nope"})
        EXPECT_EQ(get(target), R"({"error":"Ziel-Gerät nicht gefunden"})") << target;
    EXPECT_EQ(chat().sinks(), before);
    EXPECT_EQ(get("/toggleinputmute?name=chat&uid=mic"), R"({"error":"Quelle hat keinen Hardware-Mute"})");

    // One probe at a time: a second ask while one runs is refused and starts nothing.
    const std::string probing = R"x({"ok":true,"action":"mictest","hint":"Ergebnis: /logs?cat=bridge (dauert ~5 s)"})x";
    EXPECT_EQ(get("/mictest?x"), probing);
    EXPECT_EQ(get("/mictest"), R"x({"error":"Ein Mikrofontest läuft schon — Ergebnis: /logs?cat=bridge"})x");
    EXPECT_EQ(probes, 1);
    runningProbe.reset();
    EXPECT_EQ(get("/mictest"), probing);
    EXPECT_EQ(probes, 2);

    // Scenarios: the list never reaches the single scenario; names compare ignoring case.
    devices->recordNewScenario("Abend", "moon");
    EXPECT_EQ(get("/scenarios?name=abend"),
              R"({"ok":true,"scenarios":[{"name":"Abend","devices":2,"running":0,"active":true}]})");
    EXPECT_EQ(get("/scenario?name=nix"), R"({"error":"Szenario nicht gefunden"})");
    EXPECT_EQ(get("/scenario?name=ABEND"), R"({"ok":true,"action":"scenario","name":"ABEND","shouldRun":[]})");

    // Every other target, an empty request line and any method answer the status report.
    for (const std::string line : {"", "GET / HTTP/1.1", "POST /status HTTP/1.1", "GET /unknown HTTP/1.1", "GET"})
        EXPECT_THAT(server().route(line), StartsWith("{\n  \"devices\": [")) << line;
    EXPECT_THAT(get("/ducks"), HasSubstr("rules"));
}

TEST_F(DebugServerTest, ANumberIsTakenOnlyWhenItIsOneNumberInRange) {
    // Every number of a request is read the same way: one sign at most, digits, and for a gain a fraction
    // and an exponent. Anything else, or a number out of range, is refused with the parameter's error and
    // changes nothing of the request (its "toCh" included).
    const std::string route = "/route?name=chat&id=" + kRoute.uuidString() + "&toCh=left&";
    const std::string ok = R"({"ok":true,"action":"route","device":"Chat Clean"})";
    const std::string digits8000(8000, '7');
    const std::string floatRange = "-3.4028235e+38…3.4028235e+38";
    const struct {
        std::string query;
        std::string answer;
        float gain;  // the route's gain afterwards (it starts at 1)
    } cases[] = {
        {"gain=0.5", ok, 0.5f},
        {"gain=+1.5", ok, 1.5f},
        {"gain=.25", ok, 0.25f},
        {"gain=1e-1", ok, 0.1f},
        {"gain=2E0", ok, 2.0f},
        {"gain=5", ok, 2.0f},  // the store keeps a gain within 0…2
        {"gain=-1", ok, 0.0f},
        {"gain=-0", ok, 0.0f},
        {"gain=abc", R"({"error":"gain ist keine Zahl: abc"})", 1.0f},
        {"gain=", R"({"error":"gain ist keine Zahl: "})", 1.0f},
        {"gain=--1", R"({"error":"gain ist keine Zahl: --1"})", 1.0f},
        {"gain=+-1", R"({"error":"gain ist keine Zahl: +-1"})", 1.0f},
        {"gain=1e", R"({"error":"gain ist keine Zahl: 1e"})", 1.0f},
        {"gain=1.2.3", R"({"error":"gain ist keine Zahl: 1.2.3"})", 1.0f},
        {"gain=0x1p0", R"({"error":"gain ist keine Zahl: 0x1p0"})", 1.0f},
        {"gain=nan", R"({"error":"gain ist keine Zahl: nan"})", 1.0f},
        {"gain=-inf", R"({"error":"gain ist keine Zahl: -inf"})", 1.0f},
        {"gain=%201", R"({"error":"gain ist keine Zahl:  1"})", 1.0f},
        {"gain=1e308", R"({"error":"gain 1e308 liegt außerhalb von )" + floatRange + R"("})", 1.0f},
        {"gain=-1e39", R"({"error":"gain -1e39 liegt außerhalb von )" + floatRange + R"("})", 1.0f},
        {"gain=" + digits8000, R"({"error":"gain )" + digits8000.substr(0, 64) + " liegt außerhalb von " + floatRange + R"("})", 1.0f},
        {"toPair=0", ok, 1.0f},
        {"toPair=+0", ok, 1.0f},
        {"toPair=-0", ok, 1.0f},
        {"toPair=--0", R"({"error":"toPair ist keine ganze Zahl: --0"})", 1.0f},
        {"toPair=1.0", R"({"error":"toPair ist keine ganze Zahl: 1.0"})", 1.0f},
        {"toPair=1e0", R"({"error":"toPair ist keine ganze Zahl: 1e0"})", 1.0f},
        {"toPair=", R"({"error":"toPair ist keine ganze Zahl: "})", 1.0f},
        {"toPair=1", R"x({"error":"toPair 1 liegt außerhalb von 0…0"})x", 1.0f},
        {"toPair=-9223372036854775808", R"x({"error":"toPair -9223372036854775808 liegt außerhalb von 0…0"})x", 1.0f},
        {"toPair=--9223372036854775808", R"({"error":"toPair ist keine ganze Zahl: --9223372036854775808"})", 1.0f},
        {"toPair=99999999999999999999", R"x({"error":"toPair 99999999999999999999 liegt außerhalb von 0…0"})x", 1.0f},
        {"toPair=0&gain=abc", R"({"error":"gain ist keine Zahl: abc"})", 1.0f},
        {"toPair=x&gain=0.5", R"({"error":"toPair ist keine ganze Zahl: x"})", 1.0f},
        // An escape that does not decode is no number, never an absent one.
        {"gain=%ZZ", R"({"error":"gain ist keine Zahl: %ZZ"})", 1.0f},
        {"gain=%", R"({"error":"gain ist keine Zahl: %"})", 1.0f},
        {"gain=%FF", R"({"error":"gain ist keine Zahl: %FF"})", 1.0f},
        {"gain=%2", R"({"error":"gain ist keine Zahl: %2"})", 1.0f},
        {"gain=%2B1", ok, 1.0f},
        {"toPair=%E2%82&gain=0.5", R"({"error":"toPair ist keine ganze Zahl: %E2%82"})", 1.0f},
    };
    for (const auto& c : cases) {
        chat().updateRoute(kRoute, std::nullopt, "both", 1.0f, 0);
        const std::uint64_t revision = devices->controlRevision();
        EXPECT_EQ(get(route + c.query), c.answer) << c.query.substr(0, 80);
        EXPECT_EQ(devices->controlRevision() != revision, c.answer == ok) << c.query.substr(0, 80);
        EXPECT_EQ(chat().routes()[0].gain, c.gain) << c.query.substr(0, 80);
        EXPECT_EQ(chat().routes()[0].toPair, 0) << c.query.substr(0, 80);
        EXPECT_EQ(chat().routes()[0].toChannel, c.answer == ok ? "left" : "both") << c.query.substr(0, 80);
    }
    // A channel-pair count reads the same way.
    for (const auto& [pairs, answer] : std::vector<std::pair<std::string, std::string>>{
             {"--1", R"({"error":"pairs ist keine ganze Zahl: --1"})"},
             {"+-2", R"({"error":"pairs ist keine ganze Zahl: +-2"})"},
             {"2.5", R"({"error":"pairs ist keine ganze Zahl: 2.5"})"},
             {"0", R"x({"error":"pairs 0 liegt außerhalb von 1…8"})x"},
             {"-9223372036854775808", R"x({"error":"pairs -9223372036854775808 liegt außerhalb von 1…8"})x"},
             {"%", R"({"error":"pairs ist keine ganze Zahl: %"})"},
             {"1%", R"({"error":"pairs ist keine ganze Zahl: 1%"})"},
         }) {
        const auto before = chat().sinks();
        EXPECT_EQ(get("/channels?name=chat&uid=spk&pairs=" + pairs), answer) << pairs;
        EXPECT_EQ(chat().sinks(), before) << pairs;
    }
    EXPECT_THAT(get("/channels?name=chat&uid=spk&pairs=+1"), StartsWith(R"({"ok":true,"action":"channels")"));
}

TEST_F(DebugServerTest, AParameterWhoseEscapeDoesNotDecodeIsRefusedAndChangesNothing) {
    // Taken as absent, such a parameter let the request act on what it never asked for: the patch's own
    // device for an unreadable output, an edit of nothing that still counted as one.
    ASSERT_THAT(get("/channels?name=chat&pairs=2"), StartsWith(R"({"ok":true)"));
    const std::string route = "/route?name=chat&id=" + kRoute.uuidString() + "&gain=0.5&";
    const auto unreadable = [](const char* name, const char* text) {
        return std::string(R"({"error":")") + name + " ist nicht lesbar (ungültige %-Kodierung): " + text + "\"}";
    };
    const struct {
        std::string target;
        std::string answer;
    } cases[] = {
        {"/channels?name=chat&uid=%E2%82&pairs=1", unreadable("uid", "%E2%82")},
        {"/channels?name=chat&uid=%ZZ&pairs=1", unreadable("uid", "%ZZ")},
        {"/channels?name=chat&uid=%&pairs=1", unreadable("uid", "%")},
        {route + "toCh=%FF", unreadable("toCh", "%FF")},
        {route + "fromCh=%6", unreadable("fromCh", "%6")},
        {"/route?name=chat&id=%ZZ&gain=0.5", R"({"error":"id fehlt oder ungültig — Route-IDs stehen im /status"})"},
        {"/togglesink?name=chat&uid=%C3", unreadable("uid", "%C3")},
        {"/toggleinputmute?name=chat&uid=%ZZmic", unreadable("uid", "%ZZmic")},
        {"/stop?name=%E2%82", R"({"error":"Gerät nicht gefunden"})"},
        {"/scenario?name=Abend%", R"({"error":"Szenario nicht gefunden"})"},
        {"/logs?cat=%ZZ", unreadable("cat", "%ZZ")},
    };
    devices->recordNewScenario("Abend", "moon");
    ASSERT_THAT(get("/start?name=chat"), StartsWith(R"({"ok":true)"));
    // Running, and settled: the new pair count has reached the driver, and the patch restarted for it.
    VirtualTime::advance(3s);
    for (const auto& c : cases) {
        const Json before = chat().snapshot();
        const std::uint64_t revision = devices->controlRevision();
        EXPECT_EQ(get(c.target), c.answer) << c.target;
        VirtualTime::advance(100ms);
        EXPECT_EQ(Json(chat().snapshot()), before) << c.target;
        EXPECT_EQ(devices->controlRevision(), revision) << c.target;
        EXPECT_TRUE(chat().isRunning()) << c.target;
    }
}

TEST_F(DebugServerTest, TheStatusReportOfAFixtureAndTheLogReport) {
    chat().levels().update({{"mic", {0.5f, std::numeric_limits<float>::infinity()}}}, {}, 0, {}, {});
    const std::string written = server().statusJSON();
    test::expectMatchesGolden("debug-status.json", written);

    FWLog::forgetRecent();
    FWLog::info(FWLog::Category::bridge, "eins");
    FWLog::warn(FWLog::Category::graph, "zwei");
    FWLog::info(FWLog::Category::bridge, "drei");
    const auto logs = nlohmann::json::parse(get("/logs?cat=bridge&n=5"));
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1]["msg"], "drei");
    EXPECT_EQ(logs[1]["cat"], "bridge");
    EXPECT_EQ(logs[1]["level"], "info");
    EXPECT_THAT(logs[1]["time"].get<std::string>(), ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z"));
    EXPECT_EQ(nlohmann::json::parse(get("/logs?n=0")).size(), 1u);
    for (const char* count : {"abc", "--1", "-"})
        EXPECT_EQ(nlohmann::json::parse(get(std::string("/logs?n=") + count)).size(), 3u) << count;
    EXPECT_EQ(nlohmann::json::parse(get("/logs?cat=BRIDGE")).size(), 0u);
}

TEST_F(DebugServerTest, OverLoopbackItAnswersWholeRequestsFromThisMachineOnly) {
    const std::uint16_t port = listening();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

    {  // A request line split across two writes routes the whole target.
        test::LoopbackTestClient client(port);
        client.send("GET /start?na");
        VirtualTime::runPending();
        client.send("me=Chat%20Clean HTTP/1.1\r\n" + host + "\r\n");
        const auto answers = client.receive(1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 200);
        EXPECT_THAT(answers[0].body, StartsWith(R"({"ok":true,"action":"start","device":"Chat Clean",)"));
        EXPECT_FALSE(answers[0].headers.contains("Access-Control-Allow-Origin"));
        EXPECT_EQ(answers[0].headers.at("Connection"), "close");
        EXPECT_TRUE(client.closedByServer());
    }
    const struct {
        std::string head;
        int status;
    } cases[] = {
        {"GET /channels?name=chat&uid=spk HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n", 200},
        {"GET /stop?name=chat HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n\r\n", 403},
        {"GET /stop?name=chat HTTP/1.1\r\n\r\n", 403},
        {"GET /stop?name=chat HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n", 403},
    };
    for (const auto& c : cases) {
        test::LoopbackTestClient client(port);
        client.send(c.head);
        const auto answers = client.receive(1);
        ASSERT_EQ(answers.size(), 1u) << c.head;
        EXPECT_EQ(answers[0].status, c.status) << c.head;
    }
    // The error's Content-Length counts bytes ("…" is three).
    VirtualTime::advance(500ms);
    EXPECT_TRUE(chat().isRunning());
    {
        test::LoopbackTestClient client(port);
        client.send("GET /channels?name=chat&uid=spk HTTP/1.1\r\n" + host + "\r\n");
        const auto answers = client.receive(1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].body, R"x({"error":"pairs fehlt (1…8)"})x");
    }
    {  // What a client sends behind its request is read and dropped after the answer: closed with it
       // unread, the connection would be reset, and the report lost on its way to a slow reader.
        test::LoopbackTestClient client(port, false);
        client.setReceiveBuffer(1024);
        ASSERT_TRUE(client.connect());
        client.sendWhileTaken("GET /status HTTP/1.1\r\n" + host + "\r\n" + std::string(256 * 1024, 'x'));
        const auto answers = client.receive(1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(nlohmann::json::parse(answers[0].body).at("devices").size(), 2u);
        EXPECT_TRUE(client.closedByServer());
    }
    {  // A connection closed without data gets the status report.
        test::LoopbackTestClient client(port);
        client.finishSending();
        const auto answers = client.receive(1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_THAT(answers[0].body, StartsWith("{\n"));
    }
}

TEST_F(DebugServerTest, WhatAPageOfAnotherSiteCouldAskIsRefusedAndChangesNothing) {
    const std::string port = std::to_string(listening());
    const std::string own = "http://127.0.0.1:" + port;
    const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
    const std::string browser =
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept-Language: de-DE,de;q=0.9\r\nSec-Fetch-Dest: ";
    // The headers a browser sends with each kind of request, after the request line and Host; each
    // asks to toggle the speaker.
    const struct {
        const char* what;
        std::string headers;
        int status;
    } cases[] = {
        {"an image on another site", browser + "image\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Site: cross-site\r\n"
                                               "Referer: https://evil.example/page.html\r\n", 403},
        {"an image on a page that sends no referrer", browser + "image\r\nSec-Fetch-Site: cross-site\r\n", 403},
        {"a link followed from another site", browser + "document\r\nSec-Fetch-Mode: navigate\r\n"
                                                        "Sec-Fetch-Site: cross-site\r\nSec-Fetch-User: ?1\r\n"
                                                        "Referer: https://evil.example/\r\n", 403},
        {"a page on another port of this machine", browser + "image\r\nSec-Fetch-Site: same-site\r\n"
                                                             "Referer: http://localhost:8080/\r\n", 403},
        {"a browser that sends only the referrer", "Referer: http://evil.example/x?y\r\n", 403},
        {"a referrer that only begins like this server's", "Referer: " + own + ".evil.example/\r\n", 403},
        {"a referrer with a user name", "Referer: http://127.0.0.1:" + port + "@evil.example/\r\n", 403},
        {"a form of another site", "Origin: https://evil.example\r\nSec-Fetch-Site: cross-site\r\n", 403},
        {"a sandboxed or local page", "Origin: null\r\n", 403},
        {"a second Host naming another site", "Host: evil.example\r\n", 400},
        {"the same Host twice", host, 400},
        {"the address typed into the browser", browser + "document\r\nSec-Fetch-Mode: navigate\r\n"
                                                         "Sec-Fetch-Site: none\r\nSec-Fetch-User: ?1\r\n", 200},
        {"a link on this server's own page", browser + "document\r\nSec-Fetch-Site: same-origin\r\nReferer: " +
                                                 own + "/status\r\n", 200},
        {"a script on this server's own page", "Origin: http://LOCALHOST:" + port + "\r\nSec-Fetch-Site: same-origin\r\n", 200},
        {"curl", "User-Agent: curl/8.5.0\r\nAccept: */*\r\n", 200},
    };
    const auto speakerEnabled = [&] { return chat().sinks()[0].enabled; };
    for (const auto& c : cases) {
        const bool before = speakerEnabled();
        test::LoopbackTestClient client(server().listeningPort().value());
        client.send("GET /togglesink?name=chat&uid=spk HTTP/1.1\r\n" + host + c.headers + "\r\n");
        const auto answers = client.receive(1);
        VirtualTime::runPending();
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0].status, c.status) << c.what;
        EXPECT_EQ(speakerEnabled() != before, c.status == 200) << c.what;
        if (c.status != 200) {
            EXPECT_THAT(answers[0].body, StartsWith(R"({"error":)")) << c.what;
        }
    }
}

TEST_F(DebugServerTest, AHeadThatHasNotEndedIsRefusedAndNeverRouted) {
    const std::uint16_t port = listening();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::size_t limit = DebugServer::maxRequestBytes;
    // A request line that toggles the speaker, `bytes` long with its line break: a long URL.
    const auto line = [](std::size_t bytes) {
        const std::string start = "GET /togglesink?name=chat&uid=spk&x=", end = " HTTP/1.1\r\n";
        return start + std::string(bytes - start.size() - end.size(), 'a') + end;
    };
    const std::string image = "Sec-Fetch-Site: cross-site\r\n", referer = "Referer: https://evil.example/page.html\r\n",
                      origin = "Origin: https://evil.example\r\n";
    // Host inside the limit, what tells of another site begun just before it and cut there, before its colon.
    const auto past = [&](std::string headers) {
        return line(limit - host.size() - 4) + host + std::move(headers) + "\r\n";
    };
    const struct {
        const char* what;
        std::string head;
        int status;
    } cases[] = {
        {"an image, Sec-Fetch-Site first", past(image + referer), 431},
        {"an image, Referer first", past(referer + image), 431},
        {"a form, Origin first", past(origin + image), 431},
        {"a form, Sec-Fetch-Site first", past(image + origin), 431},
        {"a head one byte past the limit", line(limit - host.size() - 1) + host + "\r\n", 431},
        {"a head that ends with the limit", line(limit - host.size() - 2) + host + "\r\n", 200},
    };
    const auto speakerEnabled = [&] { return chat().sinks()[0].enabled; };
    for (const auto& c : cases) {
        const bool before = speakerEnabled();
        test::LoopbackTestClient client(port);
        client.send(c.head);
        const auto answers = client.receive(1);
        VirtualTime::runPending();
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0].status, c.status) << c.what;
        EXPECT_EQ(speakerEnabled() != before, c.status == 200) << c.what;
        if (c.status == 431) {
            EXPECT_EQ(answers[0].body, R"({"error":"Anfragen mit mehr als 8192 Bytes Kopf werden nicht beantwortet"})");
        }
    }

    // Nor is a head routed whose stream or reading time ends before its blank line.
    const bool before = speakerEnabled();
    const std::string cut = "GET /togglesink?name=chat&uid=spk HTTP/1.1\r\n" + host;
    test::LoopbackTestClient ended(port);
    ended.sendLast(cut);
    test::LoopbackTestClient slow(port);
    slow.send(cut);
    // A request behind it answered first: the server has read the slow head before the clock moves on,
    // so that its reading time ends it, not the silence of a connection whose bytes were not yet read.
    {
        test::LoopbackTestClient behind(port);
        behind.send("GET /status HTTP/1.1\r\n" + host + "\r\n");
        ASSERT_EQ(behind.receive(1).size(), 1u);
    }
    VirtualTime::advance(options.readTimeout + 1s);
    for (test::LoopbackTestClient* client : {&ended, &slow}) {
        const auto answers = client->receive(1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 400);
        EXPECT_EQ(answers[0].body, R"({"error":"Anfrage unvollständig"})");
    }
    EXPECT_EQ(speakerEnabled(), before);
}

TEST_F(DebugServerTest, ConnectionsThatAskNothingCostNoReportAndAskersShareTheBuilds) {
    int reports = 0;
    bool otherWorkWaited = false;
    options.ui = [&] {
        ++reports;
        // Built while nothing else of the server's waits on the main queue.
        if (const auto due = VirtualTime::nextDue(); due && *due <= Clock::now()) otherWorkWaited = true;
        return DebugUIState{};
    };
    const std::uint16_t port = listening();
    const std::string status = "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    const auto idle = ConnectionBudget::openDescriptors();

    // Waits until this process (the server and its clients) has `count` descriptors open, or `fewer`.
    const auto settleAt = [](std::size_t count, bool fewer = true) {
        const auto reached = [&] {
            const std::size_t open = ConnectionBudget::openDescriptors();
            return fewer ? open <= count : open >= count;
        };
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!reached() && std::chrono::steady_clock::now() < deadline) VirtualTime::runPending();
        return reached();
    };
    const auto askStatus = [&](test::LoopbackTestClient& client) {
        const auto answers = client.receive(1);
        return answers.size() == 1 && answers[0].body.starts_with("{\n");
    };
    // Connections the server closes itself once their reading time is up have no report built.
    {
        std::vector<std::unique_ptr<test::LoopbackTestClient>> silent;
        for (int i = 0; i < 10; ++i) silent.push_back(std::make_unique<test::LoopbackTestClient>(port));
        ASSERT_TRUE(settleAt(idle + 20, false)) << "the server took its ends of the connections";
        // A socket is open before the server has counted its connection as begun: a refused request
        // behind them (no report for it) is answered only once the server has taken every one before it,
        // so that the clock moves on from their beginning.
        {
            test::LoopbackTestClient behind(port);
            behind.send("GET /status HTTP/1.1\r\n\r\n");
            ASSERT_EQ(behind.receive(1).size(), 1u);
        }
        VirtualTime::advance(options.readTimeout + 2s);
        for (const auto& client : silent) EXPECT_TRUE(client->closedByServer());
    }
    ASSERT_TRUE(settleAt(idle));
    EXPECT_EQ(reports, 0);
    // Nor do connections closed without a word; a request behind them is answered with one.
    for (int i = 0; i < 100; ++i) test::LoopbackTestClient(port).connected();
    {
        test::LoopbackTestClient asker(port);
        asker.send(status);
        EXPECT_TRUE(askStatus(asker));
    }
    ASSERT_TRUE(settleAt(idle));
    EXPECT_EQ(reports, 1);

    // A connection that only ends its sending side still reads the report an empty request asks for.
    {
        test::LoopbackTestClient client(port);
        client.finishSending();
        EXPECT_TRUE(askStatus(client));
    }
    EXPECT_EQ(reports, 2);

    // Many asking at once: every one is answered, each build while no other work of the server waits.
    std::vector<std::unique_ptr<test::LoopbackTestClient>> askers;
    for (int i = 0; i < 20; ++i) {
        askers.push_back(std::make_unique<test::LoopbackTestClient>(port));
        askers.back()->send(status);
    }
    for (const auto& asker : askers) EXPECT_TRUE(askStatus(*asker));
    EXPECT_LE(reports, 22);
    EXPECT_FALSE(otherWorkWaited);
}

TEST_F(DebugServerTest, TheMicrophoneProbeLogsItsSixVariants) {
    addDevice(inputDevice("BuiltInMicrophoneDevice"));
    log.clear();
    MicAggregateProbe::run([](Duration span) { VirtualTime::advance(span); });
    std::vector<std::string> lines;
    for (const auto& line : log.messages(FWLog::Category::bridge))
        if (line.starts_with("mictest")) lines.push_back(line.substr(0, line.find(" start=")));
    EXPECT_THAT(lines, ElementsAre("mictest[A mic+treiberClock]", "mictest[B mic-solo]", "mictest[C treiber-solo]",
                                   "mictest[D mic+clock+0taps]", "mictest[E clock+0taps]",
                                   "mictest[F mic+taps autoStart=aus]", "mictest — fertig"));
    const auto all = log.messages(FWLog::Category::bridge);
    for (const auto& line : all)
        if (line.starts_with("mictest[B")) {
            EXPECT_THAT(line, HasSubstr("→ läuft"));
        }
}

}  // namespace
}  // namespace fw
