// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "FerrowaveCore/HardwareDSP/HardwareDSPService.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HardwareDSP/FakeMV7Transport.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Link = DSPLinkState::Case;

// Drives a status model through a real controller on top of a fake microphone transport, with the
// service's own timeouts. The model registers with the controller on construction and mirrors its
// state, link status and write error, announcing changes through signals. Handshakes,
// confirmations and timeouts move on only when the tests advance virtual time, so the flags of the
// fake device must be set before the advance they are meant to affect. The second test covers the
// end of observation, both by request and by destruction.
std::shared_ptr<ShureMV7Controller> controllerOn(std::shared_ptr<test::FakeMV7Transport> transport) {
    return std::make_shared<ShureMV7Controller>(std::move(transport), HardwareDSPService::connectionTimeout,
                                                HardwareDSPService::writeConfirmationTimeout);
}

TEST(HardwareDSPStatusModel, MirrorsTheMicrophoneFromConstructionOn) {
    auto transport = std::make_shared<test::FakeMV7Transport>();
    auto controller = controllerOn(transport);
    HardwareDSPStatusModel model(controller);

    // Made observing, with the link started.
    ASSERT_TRUE(model.observerID());
    EXPECT_TRUE(controller->isTransportStarted());
    EXPECT_EQ(model.status().linkState, DSPLinkState{Link::discovering});
    EXPECT_EQ(model.status().adapterID, "shure.mv7");

    // The counters are attached after construction, so they miss whatever the model took over at
    // the start.
    int states = 0, statuses = 0, errors = 0;
    const auto s1 = model.stateChanged.connect([&](const auto&) { ++states; });
    const auto s2 = model.statusChanged.connect([&](const auto&) { ++statuses; });
    const auto s3 = model.writeErrorChanged.connect([&](const auto&) { ++errors; });
    // Until time moves the link stays at discovering; this second carries it to ready and brings
    // in the device's gain of 12.5.
    VirtualTime::advance(1s);
    EXPECT_TRUE(model.state().ready);
    EXPECT_EQ(model.state().inputGainDB, 12.5);
    EXPECT_EQ(model.status().linkState, DSPLinkState{Link::ready});
    EXPECT_EQ(model.status().deviceID, test::FakeMV7Transport::descriptor().identity);
    EXPECT_GT(states, 0);
    EXPECT_GT(statuses, 0);
    EXPECT_EQ(errors, 0);

    // Two writes the microphone never confirms: the first error in text order is the model's.
    transport->microphone->silent = true;
    controller->setLimiter(true);
    controller->setInputGain(30);
    EXPECT_EQ(model.state().inputGainDB, 30);  // pending, shown at once
    // The device is silent for 1030 ms. Both flags then change at the same virtual instant, so no
    // answer can slip in between them, and the read-back replaces the pending 30 with 12.5.
    VirtualTime::advance(1030ms);
    transport->microphone->silent = false;
    transport->microphone->ignoresWrites = true;  // the read-back of the gain answers the old value
    VirtualTime::advance(1s);
    EXPECT_EQ(model.writeError(), "Keine Bestätigung vom MV7");
    EXPECT_EQ(model.state().inputGainDB, 12.5);
    EXPECT_FALSE(model.state().limiter);

    transport->detach();
    VirtualTime::advance(10ms);
    EXPECT_EQ(model.status().linkState, DSPLinkState{Link::disconnected});
    // Losing the device also clears the write error, so an old message does not outlast the link.
    EXPECT_EQ(model.writeError(), std::nullopt);
}

TEST(HardwareDSPStatusModel, StopsObservingOnceAndIsForgottenByTheController) {
    auto transport = std::make_shared<test::FakeMV7Transport>();
    auto controller = controllerOn(transport);
    auto model = std::make_unique<HardwareDSPStatusModel>(controller);
    VirtualTime::advance(1s);
    int seen = 0;
    const auto watch = model->stateChanged.connect([&](const auto&) { ++seen; });
    model->stopObserving();
    // A second call must do no harm.
    model->stopObserving();
    EXPECT_EQ(model->observerID(), std::nullopt);
    // A pending write is shown at once, as the gain is in the test above, so a model still
    // observing would have counted this without any advance of time.
    controller->setInputMuted(true);
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(model->state().inputMuted);

    // A model dropped while still registered leaves a callback that finds it gone.
    auto dropped = std::make_unique<HardwareDSPStatusModel>(controller);
    dropped.reset();
    controller->setLimiter(true);
    // Lets the confirmation of the write run its course too, so that later notifications also meet
    // the vanished model.
    VirtualTime::advance(1s);
    EXPECT_TRUE(controller->connect());
}

}  // namespace
}  // namespace fw
