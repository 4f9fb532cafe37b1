// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "App/Control/ControlHTTPResponse.hpp"
#include "App/Control/ControlJSONWriter.hpp"
#include "App/Control/ControlProtocol.hpp"

namespace fw {
namespace {

// Fixes the control protocol's text in both directions: the JSON that records encode to, the
// command bodies that can be read, and the bytes of an HTTP response. The encoding tests compare
// whole strings, so a change in key order, number form, escaping or a default value shows up. This
// id serves both ways: it is written in upper case in the state, and a command's lower-case
// spelling must read as equal to it.
const UUID patchID = *UUID::fromString("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");

// The pixel size is left to its default, which the expected text shows as 144.
ControlIconDescriptor linkIcon() {
    return {.kind = "standard", .key = "link", .tint = "accent", .assetPath = "/v1/icons/abc.png"};
}

TEST(ControlProtocol, RecordsAreWrittenCompactWithSortedKeysAndNoNull) {
    // Fields not set here or below keep their defaults and are still written, such as apiVersion
    // 1. Only optional fields without a value drop out.
    ControlState state{.revision = 7, .accentHex = "#9D7BFF"};
    // The quotes in the name must come out escaped. This icon has no tint, so its JSON has no tint
    // key rather than a null. The gain 0.1f must be written as 0.1, not with the digits it gains
    // when widened to double.
    ControlPatchState patch{.id = patchID, .name = "Chat \"Clean\"", .running = true,
                            .icon = {.kind = "custom", .key = "mic.fill", .assetPath = "/v1/icons/x.png"},
                            .master = {.gain = 0.1f, .gainMax = 1, .levels = {1e-5f}, .preLevels = {}}};
    // A group sets neither hardwareDSP nor echoCancel, so both keys are missing from its JSON. It
    // is added before the microphone and must stay first, since keys are sorted but lists are not.
    patch.sources.push_back(ControlSourceState{.id = "group:X", .uid = "group:X", .name = "Mikros", .kind = "group",
                                               .gain = 1, .gainMax = 2, .icon = linkIcon()});
    ControlHardwareDSPState dsp{.adapterID = "shure.mv7", .transport = "hid", .status = "ready",
                                .connectionGeneration = 3,
                                .device = ControlDSPDeviceIdentity{.vendorID = 5357, .productID = 4114,
                                                                   .locationID = "42"}};
    // The value holds a double and the pending value an integer, yet both are written without a
    // fraction, as -3 and 2. The maximum of 0 must be written too, because zero is not the same as
    // unset.
    dsp.parameters.push_back({.id = "standard.monitorVolume", .name = "Monitor", .group = "Ausgang",
                              .kind = "continuous", .writable = true, .minimum = -24, .maximum = 0, .step = 1,
                              .unit = "dB", .value = ControlStateValue(-3.0),
                              .pendingValue = ControlStateValue(std::int64_t{2})});
    // Here echoCancel is set to false and therefore written, unlike in the group above, where it
    // is unset.
    patch.sources.push_back(ControlSourceState{.id = "mic", .uid = "mic", .name = "Mic", .kind = "device",
                                               .enabled = true, .connected = true, .gain = 0.5f, .gainMax = 2,
                                               .level = 0.25f, .levels = {0.25f, 0}, .preLevels = {0.5f, 0},
                                               .icon = linkIcon(), .hardwareDSP = dsp, .echoCancel = false});
    // The sink leaves connected and gainMax to their defaults, written as false and 1, and its
    // pair likewise leaves index at 0. The & in the pair's name needs no escape in JSON.
    patch.sinks.push_back(ControlSinkState{.id = "spk", .uid = "spk", .name = "Speaker", .enabled = true,
                                           .gain = 1, .hardwareGain = 0.5f, .hardwareMuted = false,
                                           .hardwareGainSupported = true,
                                           .pairs = {{.id = "spk:0", .name = "Kanal 1 & 2", .gain = 1,
                                                      .icon = linkIcon()}},
                                           .icon = linkIcon(), .role = "output"});
    // This parameter sets no group, unit or pending value, so those keys are absent, while the
    // hardware parameter above carries all three.
    patch.chains.push_back(ControlChainState{
        .id = patchID, .name = "Stimme", .enabled = true,
        .filters = {{.id = patchID, .name = "EQ", .curatedID = "fw.klar",
                     .parameters = {{.id = "macro", .name = "Klarheit", .kind = "continuous", .value = 0.25,
                                     .maximum = 1, .step = 0.01, .writable = true}},
                     .icon = linkIcon()}}});
    patch.routes.push_back(ControlRouteState{.id = patchID, .fromChainId = patchID, .fromChannel = "both",
                                             .toSinkId = "spk", .toChannel = "left", .gain = 1});
    // push_back copies the patch, so this has to come after its last list is filled; later changes
    // to patch would not reach the state.
    state.patches.push_back(patch);

    // Slashes are written as \/, and this text is reused wherever linkIcon() was set.
    const std::string icon =
        R"({"assetPath":"\/v1\/icons\/abc.png","key":"link","kind":"standard","pixelSize":144,"tint":"accent"})";
    const std::string id = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";
    // Keys are sorted within every object, so the order here differs from the order of the fields
    // above. A new field must be put in at its sorted place, not at the end.
    const std::string expected =
        R"({"accentHex":"#9D7BFF","apiVersion":1,"patches":[{"bypassed":false,"chains":[{"enabled":true,)"
        R"("filters":[{"curatedID":"fw.klar","enabled":false,"icon":)" + icon + R"(,"id":")" + id +
        R"(","loaded":false,"name":"EQ","parameters":[{"id":"macro","kind":"continuous","maximum":1,)"
        R"("minimum":0,"name":"Klarheit","step":0.01,"value":0.25,"writable":true}]}],"id":")" + id +
        R"(","name":"Stimme"}],"icon":{"assetPath":"\/v1\/icons\/x.png","key":"mic.fill","kind":"custom",)"
        R"("pixelSize":144},"id":")" + id +
        R"(","master":{"gain":0.1,"gainMax":1,"levels":[1e-05],"muted":false,"preLevels":[]},)"
        R"("name":"Chat \"Clean\"","routes":[{"fromChainId":")" + id +
        R"(","fromChannel":"both","gain":1,"id":")" + id +
        R"(","muted":false,"toChannel":"left","toPair":0,"toSinkId":"spk"}],"running":true,)"
        R"("sinks":[{"connected":false,"enabled":true,"gain":1,"gainMax":1,"hardwareGain":0.5,)"
        R"("hardwareGainSupported":true,"hardwareMuted":false,"icon":)" + icon +
        R"(,"id":"spk","levels":[],"muted":false,"name":"Speaker","pairs":[{"gain":1,"gainMax":1,"icon":)" + icon +
        R"(,"id":"spk:0","index":0,"levels":[],"muted":false,"name":"Kanal 1 & 2"}],"preLevels":[],)"
        R"("role":"output","uid":"spk"}],"sources":[{"connected":false,"enabled":false,"gain":1,"gainMax":2,)"
        R"("icon":)" + icon +
        R"(,"id":"group:X","kind":"group","level":0,"levels":[],"muted":false,"name":"Mikros","preLevels":[],)"
        R"("uid":"group:X"},{"connected":true,"echoCancel":false,"enabled":true,"gain":0.5,"gainMax":2,)"
        R"("hardwareDSP":{"adapterID":"shure.mv7","connectionGeneration":3,"device":{"locationID":"42",)"
        R"("productID":4114,"vendorID":5357},"parameters":[{"group":"Ausgang","id":"standard.monitorVolume",)"
        R"("kind":"continuous","maximum":0,"minimum":-24,"name":"Monitor","pendingValue":2,"step":1,"unit":"dB",)"
        R"("value":-3,"writable":true}],"status":"ready","transport":"hid"},"icon":)" + icon +
        R"(,"id":"mic","kind":"device","level":0.25,"levels":[0.25,0],"muted":false,"name":"Mic",)"
        R"("preLevels":[0.5,0],"uid":"mic"}]}],"revision":7})";
    EXPECT_EQ(ControlProtocol::encode(state), expected);

    // The outer revision and the one inside the state are separate fields, both set to 8 here; the
    // encoder just writes each of them.
    const ControlSuccessResponse success{.revision = 8, .state = ControlState{.revision = 8, .accentHex = "#fff"}};
    EXPECT_EQ(ControlProtocol::encode(success),
              R"({"ok":true,"revision":8,"state":{"accentHex":"#fff","apiVersion":1,"patches":[],"revision":8}})");
    EXPECT_EQ(ControlProtocol::encode(ControlErrorResponse{.error = {"invalid_json", "Bad / \u00e4\n"}}),
              "{\"error\":{\"code\":\"invalid_json\",\"message\":\"Bad \\/ \u00e4\\n\"},\"ok\":false}");
    // Just the token is set, so port 43218 and version 1 are the record's own defaults.
    EXPECT_EQ(ControlProtocol::encode(ControlDiscovery{.token = "t-_"}), R"({"apiVersion":1,"port":43218,"token":"t-_"})");
}

TEST(ControlProtocol, ANumberThatIsNotFiniteFailsTheWholeDocument) {
    // JSON has no form for these numbers, so encoding must throw rather than write null or leave
    // the value out.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ControlState state;
        // The bad value sits deep in the record, behind a good one, to show that a single level is
        // enough to fail the document.
        state.patches.push_back(ControlPatchState{.master = {.levels = {0.5f, bad}}});
        EXPECT_THROW(ControlProtocol::encode(state), ControlJSONWriter::EncodingFailure);
    }
}

TEST(ControlProtocol, CommandsAreReadStrictly) {
    // The target object is left open on purpose, so a test can add fields to it. Whoever uses this
    // text must close it, which is why the rows below end in two braces.
    const std::string target = R"("target":{"patchId":"0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9")";
    // targetRest lands inside the target and rest beside it; when not empty, each must start with
    // its own comma.
    const auto body = [&](const std::string& rest, const std::string& targetRest = "") {
        return R"({"requestId":"r","command":"source.setGain",)" + target + targetRest + "}" + rest + "}";
    };
    const auto read = [](const std::string& text) { return ControlCommandRequest::read(text); };

    // Readable: lower-case ids, extra keys, null value, whole-number index.
    auto r = read(body(R"(,"value":null,"extra":[1])", R"(,"sourceId":"mic","pairIndex":2.0,"x":{})"));
    // An assertion that stops the test, because the lines below dereference r.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->target.patchId, patchID);
    EXPECT_EQ(r->target.sourceId, "mic");
    // The body said 2.0, which counts as a whole number; 1.5 is among the unreadable bodies below.
    EXPECT_EQ(r->target.pairIndex, 2);
    // A null value reads as no value at all and does not make the command unreadable.
    EXPECT_FALSE(r->value);
    EXPECT_EQ(read(body(R"(,"value":1)"))->value, ControlCommandValue(1.0));
    EXPECT_EQ(read(body(R"(,"value":true)"))->value, ControlCommandValue(true));
    // Text stays text: the string "true" is not turned into a boolean.
    EXPECT_EQ(read(body(R"(,"value":"true")"))->value, ControlCommandValue(std::string("true")));
    EXPECT_EQ(read(body("", R"(,"chainId":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9")"))->target.chainId, patchID);

    // One fault is enough to lose the whole command, even in an optional field such as routeId or
    // under a key that is otherwise ignored, as the 30,000 nested arrays show. 9223372036854775808
    // is one more than a signed 64-bit integer holds. The last row puts a NUL byte and a second
    // object behind a good body, so a reader that stopped at the NUL would wrongly accept it. That
    // byte is built with std::string because a literal would end there.
    const std::string unreadable[] = {
        "",
        "[]",
        "not json",
        R"({"command":"x",)" + target + "}}",
        R"({"requestId":"r","command":null,)" + target + "}}",
        R"({"requestId":1,"command":"x",)" + target + "}}",
        R"({"requestId":"r","command":"x"})",
        R"({"requestId":"r","command":"x","target":{}})",
        R"({"requestId":"r","command":"x","target":{"patchId":"0a1b2c3d4e5f40618293a4b5c6d7e8f9"}})",
        body(R"(,"value":{})"),
        body(R"(,"value":[true])"),
        body("", R"(,"pairIndex":1.5)"),
        body("", R"(,"pairIndex":"1")"),
        body("", R"(,"pairIndex":9223372036854775808)"),
        body("", R"(,"sourceId":5)"),
        body("", R"(,"routeId":"not-a-uuid")"),
        "{\"requestId\":\"\xff\",\"command\":\"x\"," + target + "}}",
        body(R"(,"extra":)" + std::string(30'000, '[') + std::string(30'000, ']')),
        body("") + std::string(1, '\0') + "{}",
    };
    for (const auto& text : unreadable) EXPECT_FALSE(read(text)) << text;
}

TEST(ControlHTTPResponse, StatusLineSortedHeadersAndBody) {
    // The Cache-Control given here must not survive: the response always goes out with no-store.
    ControlHTTPResponse response{.status = 405,
                                 .headers = {{"Content-Type", "application/json; charset=utf-8"},
                                             {"Allow", "GET"},
                                             {"Cache-Control", "max-age=60"}},
                                 .body = "{}"};
    // The argument picks the Connection header, and Content-Length is counted from the body, here
    // 2. These added headers are sorted in among the given ones.
    EXPECT_EQ(response.bytes(true),
              "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n"
              "Content-Length: 2\r\nContent-Type: application/json; charset=utf-8\r\n\r\n{}");
    // Without a body Content-Length is still written, as 0, so a client can tell where the answer
    // ends.
    const ControlHTTPResponse empty{.status = 200, .headers = {{"x-low", "1"}}};
    EXPECT_EQ(empty.bytes(false),
              "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 0\r\nx-low: 1\r\n\r\n");
    // 418 stands for a status the table does not know, which gets the same text as 500.
    const std::pair<int, const char*> reasons[] = {{422, "Unprocessable Content"},
                                                   {431, "Request Header Fields Too Large"},
                                                   {503, "Service Unavailable"},
                                                   {500, "Internal Server Error"},
                                                   {418, "Internal Server Error"}};
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char pointers would compare
    // addresses.
    for (const auto& [status, reason] : reasons) EXPECT_STREQ(ControlHTTPResponse::reason(status), reason);
}

}  // namespace
}  // namespace fw
