// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <string>
#include <thread>
#include <vector>

#include "CoreAudio/AudioBackend.hpp"
#include "Foundation/Json.hpp"
#include "PipeWire/CPULoad.hpp"
#include "PipeWire/PipeWireTest.hpp"
#include "PipeWire/ProgramProcess.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::kMicrophone;
using test::kSpeakersA;
using test::kSpeakersB;

/// Our I/O nodes as the daemon shows them: how many there are and how many of them run.
struct OurNodes {
    int count = 0;
    int running = 0;
};

OurNodes ourNodes() {
    OurNodes nodes;
    // pw-dump can print a broken document while objects come and go: read it again until it parses.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto dump = nlohmann::json::parse(test::run("pw-dump"), nullptr, false);
        if (!dump.is_array()) continue;
        for (const auto& object : dump) {
            if (object.value("type", "") != "PipeWire:Interface:Node" || !object.contains("info")) continue;
            const auto& info = object["info"];
            const std::string name = info.contains("props") ? info["props"].value("node.name", "") : "";
            if (!name.starts_with("design.kelvane.ferrowave.aggregate.")) continue;
            ++nodes.count;
            nodes.running += info.value("state", "") == "running" ? 1 : 0;
        }
        break;
    }
    return nodes;
}

class PipeWireManyNodes : public test::PipeWireTest {};

/// How long the program's own watch lets a node stand still before it remakes it.
constexpr auto kNodeWatch = 3s;

// The program started twenty times, as a user starts it, with twenty patches that were playing when it
// last ended (the microphone to a speaker, with the driver's own device each), while every processor is
// busy: each time all twenty nodes run, none has to be made anew for standing still, and every node of
// ours takes each memory the daemon shares with it (no "invalid mem id" reported back to the daemon,
// nor the failures that follow it).
TEST_F(PipeWireManyNodes, TwentyPatchesStartedAtOnceOnABusyMachineAllRunAndTakeEveryMemory) {
    constexpr int kPatches = 20;
    std::vector<PatchConfig> patches;
    for (int i = 0; i < kPatches; ++i) {
        const std::string speakers = i % 2 ? kSpeakersA : kSpeakersB;
        patches.push_back(PatchConfig{.name = "Patch " + std::to_string(i),
                                      .sources = {PatchEndpoint{.uid = kMicrophone}},
                                      .sinks = {PatchEndpoint{.uid = speakers}},
                                      .running = true,
                                      .routes = {{.fromSource = std::string(kMicrophone), .toUID = speakers}},
                                      .routesMigrated = true,
                                      .laneRoutesMigrated = true});
    }
    const auto home = programHome(patches);
    // The program is the only one here that makes the driver's devices.
    AudioBackends::install(nullptr);
    const test::DaemonLog daemon;
    const test::CPULoad load;
    for (int start = 0; start < 20; ++start) {
        test::ProgramProcess program(home);
        OurNodes nodes;
        const bool allRun = waitUntil(
            [&] {
                nodes = ourNodes();
                return nodes.count == kPatches && nodes.running == kPatches;
            },
            60s);
        EXPECT_TRUE(allRun) << "start " << start << ": " << nodes.running << " of " << nodes.count << " nodes run";
        // The program remakes a node that stood still through six looks half a second apart, and says so:
        // the check waits until a node still from the start would have been told.
        pump(kNodeWatch + 500ms);
        const std::string log = program.log();
        EXPECT_EQ(log.find("läuft aber nicht"), std::string::npos) << "start " << start << ": a node stood still";
        if (HasFailure()) break;
    }
    for (const char* failure : {"invalid mem id", "node_set_io failed", "port_use_buffers error"})
        EXPECT_THAT(daemon.linesWith(failure), ::testing::IsEmpty()) << failure;
}

}  // namespace
}  // namespace fw
