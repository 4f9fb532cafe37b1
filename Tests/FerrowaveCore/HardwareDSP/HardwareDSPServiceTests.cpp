// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cstdlib>

#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/HardwareDSP/HardwareDSPService.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"
#include "Support/HardwareDSP/FakeMV7Transport.hpp"
#include "Support/HardwareDSP/MV7AudioDevice.hpp"
#include "Support/HardwareDSP/SimulatedMV7.hpp"

namespace fw::test {
namespace {

using namespace std::chrono_literals;

// Runs the service against simulated audio devices. The member service gets fake transports, so
// lookups can be checked without a HID layer, while the later tests bring a service with real HID
// transports.
class HardwareDSPServiceTest : public SimulatedHardwareTest {
protected:
    std::shared_ptr<ShureMV7Controller> lookUp(const SimulatedDeviceSpec& spec) { return lookUp(spec, service); }

    // Adds the device and then finds it again through the lister, so the service sees it as the
    // program would. Null means either that the device was not listed or that the service has no
    // controller for it.
    std::shared_ptr<ShureMV7Controller> lookUp(const SimulatedDeviceSpec& spec, HardwareDSPService& in) {
        addDevice(spec);
        for (const auto& device : AudioDeviceLister::allDevices())
            if (device.uid == spec.uid) return in.controller(device);
        return nullptr;
    }

    // Both vectors are declared before service because its factory writes to them: members are
    // destroyed in reverse order, so the service goes first.
    std::vector<HIDDeviceMatch> matches;
    std::vector<std::shared_ptr<FakeMV7Transport>> transports;
    // Runs once for each transport the service asks for, so the size of matches counts the
    // controllers made. The vector keeps its own reference, which lets a test inspect a transport
    // after shutdown.
    HardwareDSPService service{[this](const HIDDeviceMatch& match) {
        matches.push_back(match);
        return transports.emplace_back(std::make_shared<FakeMV7Transport>());
    }};
};

TEST_F(HardwareDSPServiceTest, OneControllerPerMicrophoneFoundByNameAndUSBPort) {
    const auto first = lookUp(mv7AudioInput("mv7-mono", "1-3.2"));
    ASSERT_TRUE(first);
    // The name differs in case and suffix and the uid is another, but the port is the same, so the
    // same controller comes back.
    EXPECT_EQ(lookUp(mv7AudioInput("mv7-stereo", "1-3.2", "shure mv7 Stereo")), first);  // the same microphone
    const auto second = lookUp(mv7AudioInput("mv7-b", "1-4"));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0], (HIDDeviceMatch{0x14ED, 0x1012, 0xFF00, 0x0103020000000000}));
    // Bus 1, port 4, in the same byte layout as above.
    EXPECT_EQ(matches[1].locationID, 0x0104000000000000u);
    EXPECT_FALSE(first->isTransportStarted());  // handed out unconnected

    auto noPort = mv7AudioInput("mv7-c");
    // Without a sysfs path no port can be derived, so the service cannot tell which microphone is
    // meant and hands out nothing.
    noPort.sysfsPath.clear();
    EXPECT_EQ(lookUp(noPort), nullptr);
    EXPECT_EQ(lookUp(mv7AudioInput("other", "1-5", "Shure MV6")), nullptr);
    // Neither refused lookup went as far as making a transport.
    EXPECT_EQ(matches.size(), 2u);
}

TEST_F(HardwareDSPServiceTest, ShutdownDisconnectsEveryControllerAndForgetsIt) {
    const auto controller = lookUp(mv7AudioInput("mv7"));
    ASSERT_TRUE(controller);
    controller->connect();
    // Lets the handshake and the fetch run to the end in virtual time.
    VirtualTime::advance(1s);
    ASSERT_EQ(controller->linkState(), DSPLinkState{DSPLinkState::Case::ready});

    service.shutdown();
    // Checked without advancing the clock: the controller is disconnected by the time shutdown
    // returns.
    EXPECT_EQ(controller->linkState(), DSPLinkState{DSPLinkState::Case::disconnected});
    EXPECT_EQ(transports[0]->stops, 1);
    const auto again = lookUp(mv7AudioInput("mv7-again"));
    // The old controller is still held here, so a different pointer proves that a new object was
    // made, even though the port is the same.
    EXPECT_NE(again, controller);
    EXPECT_EQ(transports.size(), 2u);
}

// The program's own path: the service's HID transports, a microphone on the HID layer.
TEST_F(HardwareDSPServiceTest, AMicrophoneOnTheHIDLayerIsSynchronisedWrittenAndUnplugged) {
    SimulatedMV7 mv7("1-3.2");
    mv7.plugIn();
    // Built without a factory, so it makes its own HID transports and the fakes of the fixture
    // play no part.
    HardwareDSPService hidService;
    const auto controller = lookUp(mv7AudioInput("mv7"), hidService);
    ASSERT_TRUE(controller);
    controller->connect();
    VirtualTime::advance(1s);
    ASSERT_EQ(controller->linkState(), DSPLinkState{DSPLinkState::Case::ready});
    EXPECT_EQ(controller->deviceIdentity()->locationID, 0x0103020000000000u);
    EXPECT_EQ(controller->deviceIdentity()->serialNumber, "MV7-1-3.2");

    controller->setInputGain(20);
    // The gain written by the program and a change made on the device cross in the same second,
    // and both must end up in the controller's state.
    mv7.report({"micMute=on"});  // muted on the microphone itself
    VirtualTime::advance(1s);
    EXPECT_EQ(mv7.microphone->inputGain, 20);
    EXPECT_EQ(controller->state().inputGainDB, 20);
    EXPECT_TRUE(controller->state().inputMuted);

    mv7.unplug();
    VirtualTime::advance(10ms);
    EXPECT_EQ(controller->linkState(), DSPLinkState{DSPLinkState::Case::disconnected});
    // A write with nothing plugged in fails the link until the microphone is back.
    controller->setLimiter(true);
    VirtualTime::advance(100ms);
    // The operation and status the transport reports, put into the failure's message. The link and
    // the limiter's own entry carry the same text.
    const std::string noDevice = "HID write ohne Gerät fehlgeschlagen (IOReturn -536870195)";
    EXPECT_EQ(controller->linkState(), DSPLinkState::failed(noDevice));
    EXPECT_EQ(controller->parameterStates().at(MV7Parameter::limiter).lastError, noDevice);

    mv7.plugIn();
    VirtualTime::advance(1s);
    EXPECT_EQ(controller->linkState(), DSPLinkState{DSPLinkState::Case::ready});
    EXPECT_EQ(controller->state().inputGainDB, 20);

    hidService.shutdown();
    VirtualTime::advance(10ms);
    // Shutdown has to close the HID connection too, not only mark the link as disconnected.
    EXPECT_EQ(SimulatedHID::shared().connections(mv7.info.path), 0);
}

// The program's service is still in use while the process ends: a microphone connected at exit must
// not have its transport stopped on a new thread that races the HID layer's own teardown.
TEST_F(HardwareDSPServiceTest, AMicrophoneStillConnectedAtExitLeavesNoThreadBehind) {
    // The block runs in a child process, so its exit and shared service do not touch the other
    // tests. Exit code 2 marks a setup that did not get ready, apart from a crash during teardown.
    // std::exit destroys statics but not locals, so mv7 is still plugged in when the shared
    // service goes.
    EXPECT_EXIT(
        {
            SimulatedMV7 mv7("1-3.2");
            mv7.plugIn();
            {
                const auto controller = lookUp(mv7AudioInput("mv7"), HardwareDSPService::shared());
                controller->connect();
                VirtualTime::advance(1s);
                if (controller->linkState() != DSPLinkState{DSPLinkState::Case::ready}) std::_Exit(2);
            }
            VirtualTime::deactivate();  // as after the last test, or in the running program
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace fw::test
