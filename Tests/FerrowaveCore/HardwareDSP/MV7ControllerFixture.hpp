// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HardwareDSP/FakeMV7Transport.hpp"
#include "Support/Logging/LogCapture.hpp"

namespace fw::test {

using namespace std::chrono_literals;

/// A controller on a scripted microphone, on virtual time, recording every link state it publishes.
class MV7ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counts every notification, but adds a link state only when it differs from the last one,
        // so links reads as a sequence of changes.
        observer = controller->observe([this] {
            ++notifications;
            if (links.empty() || !(links.back() == controller->linkState())) links.push_back(controller->linkState());
        });
    }

    /// Connects and lets the handshake and fetch finish.
    void connectAndSync() {
        controller->connect();
        VirtualTime::advance(1s);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(controller->linkState(), DSPLinkState{DSPLinkState::Case::ready});
        // Drops the commands of the handshake and the fetch and resets the count, so a test sees
        // only what it causes itself. The recorded links are kept.
        transport->takeSent();
        notifications = 0;
    }

    /// Seconds since `start` at each send, to the millisecond.
    static std::vector<double> sendTimes(const FakeMV7Transport& transport, MonoTime start) {
        std::vector<double> times;
        // Rounding to milliseconds lets tests compare with literals such as 0.05 without
        // floating-point noise.
        for (const auto at : transport.sentAt) times.push_back(std::round(toSeconds(at - start) * 1000) / 1000);
        return times;
    }
    std::vector<double> sendTimes(MonoTime start) const { return sendTimes(*transport, start); }

    // Gives nullopt for a parameter without an entry, which at() would turn into an exception.
    std::optional<DSPParameterState> parameter(const DSPParameterID& id) const {
        const auto states = controller->parameterStates();
        const auto found = states.find(id);
        return found == states.end() ? std::nullopt : std::optional(found->second);
    }

    std::shared_ptr<FakeMV7Transport> transport = std::make_shared<FakeMV7Transport>();
    // Refers into transport, so it has to be declared after it.
    ScriptedMV7& microphone = *transport->microphone;
    std::shared_ptr<ShureMV7Controller> controller = std::make_shared<ShureMV7Controller>(transport, 5s, 1s);
    std::vector<DSPLinkState> links;
    int notifications = 0;
    UUID observer;
    LogCapture log;
};

}  // namespace fw::test
