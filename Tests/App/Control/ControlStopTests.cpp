// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/Control/Support/ControlServerTestSupport.hpp"
#include "Foundation/SaveQueue.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

class ControlStop : public test::ControlServerTest {
protected:
    /// Sets the master gain through the router, as a controller does: the answer's status.
    int setMasterGain(double value) {
        const std::string body = R"({"requestId":"r1","command":"master.setGain","target":{"patchId":")" +
                                 kPatch.uuidString() + R"("},"value":)" + std::to_string(value) + "}";
        const ControlHTTPResponse answer = server().route(ControlHTTPRequest{
            .method = "POST",
            .path = "/v1/commands",
            .headers = {{"authorization", "Bearer " + server().token()}, {"content-type", "application/json"}},
            .body = body});
        if (answer.status != 200) {
            EXPECT_THAT(answer.body, ::testing::HasSubstr("\"code\":\"service_unavailable\""));
            EXPECT_THAT(answer.body, ::testing::HasSubstr("Ferrowave is quitting"));
        }
        return answer.status;
    }

    Subscription endOnEdit;
};

// Once the program's stop has begun, every edit the control API answers as done is on disk when it has
// ended, and an edit that can no longer be saved is refused with an error: whether the main queue took
// the stop (the ordinary termination saves, then saves no more), or was held at the signal and the end
// writes what is held (it may begin while a command is applied). Before, an edit applied after the
// termination's save, or after what was held had been written, was answered 200 and lost.
TEST_F(ControlStop, AnEditAnsweredAfterTheStopBeganIsOnDiskAndOneThatCannotBeSavedIsRefused) {
    const struct {
        const char* label;
        std::function<void()> stop;
    } ways[] = {
        {"the ordinary termination", [&] { lifecycle.willTerminate(); }},
        {"the end writing what is held, before it has run",
         [] { SaveQueue::finishPending(); }},
        {"the end writing what is held, after it has run",
         [] {
             SaveQueue::finishPending();
             VirtualTime::runPending();
         }},
        {"the end beginning while a command is applied",
         [&] {
             // The next edit reaches the patch, and the end begins before the command is answered.
             auto begun = std::make_shared<bool>(false);
             endOnEdit = patch->changed.connect([begun](const PatchChange&) {
                 if (!std::exchange(*begun, true)) SaveQueue::finishPending();
             });
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        ASSERT_EQ(setMasterGain(0.5), 200);
        // On disk at the end: the last edit answered as done, or one refused after it, which may have been
        // held before the end began.
        std::vector<float> stored{patch->outputGain()};
        way.stop();
        for (const double gain : {0.9, 0.7}) {
            EXPECT_EQ(setMasterGain(gain), 503);
            stored.push_back(patch->outputGain());
        }
        SaveQueue::finishPending();
        VirtualTime::runPending();
        EXPECT_THAT(stored, ::testing::Contains(storedPatches().front().outputGain));
        EXPECT_NE(storedPatches().front().outputGain, 1.0f) << "the edit answered as done is there";

        // The next round starts the program anew.
        endOnEdit = {};
        resetServer();
        devices.reset();
        SaveQueue::resetFinishing();
        devices = makeDevices();
        patch = devices->devices().front().get();
        VirtualTime::advance(600ms);
    }
}

}  // namespace
}  // namespace fw
