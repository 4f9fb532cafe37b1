// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FerrowaveCore/HardwareDSP/HIDReportTransport.hpp"
#include "Foundation/VirtualTime.hpp"
#include "HID/HidapiHIDSystem.hpp"
#include "HID/SimulatedHID.hpp"
#include "Support/HardwareDSP/SimulatedMV7.hpp"

namespace fw::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// One byte per step, from the top: bus 1, then ports 3 and 2, with zero bytes for the levels that
// are not used.
constexpr std::uint64_t kPort132 = 0x0103020000000000;  // "1-3.2"

// What a handler was told, as text: "matched /dev/hidraw3", "removed 1-3.2", "report abc",
// "failed <operation> <status>".
struct Recorder {
    // In order of arrival, so the tests compare both which events came and their sequence.
    std::vector<std::string> events;

    // The returned handler holds this recorder's address, so the recorder must outlive the
    // transport's use of it. The name is copied and put in front of each line, which tells several
    // handlers apart.
    HIDReportTransporting::EventHandler handler(std::string name = "") {
        return [this, name](HIDReportTransportEvent event) {
            std::visit(
                [&](const auto& e) {
                    using E = std::decay_t<decltype(e)>;
                    std::string text;
                    if constexpr (std::is_same_v<E, HIDReportTransportEvent::Matched>)
                        text = "matched " + e.descriptor.identity.serialNumber.value_or("-");
                    if constexpr (std::is_same_v<E, HIDReportTransportEvent::Removed>)
                        text = "removed " + e.identity.serialNumber.value_or("-");
                    if constexpr (std::is_same_v<E, HIDReportTransportEvent::Report>)
                        text = "report " + std::string(e.bytes.begin(), e.bytes.end());
                    // The status is printed as a signed decimal, which is why the expected texts
                    // carry numbers such as -536870203.
                    if constexpr (std::is_same_v<E, HIDReportTransportEvent::Failed>)
                        text = fmt::format("failed {} {}", e.failure.operation, e.failure.status);
                    events.push_back(name + text);
                },
                event.value);
        };
    }
};

class HIDReportTransportTest : public ::testing::Test {
protected:
    // The match is vendor, product, usage page and location, and each test varies only the last.
    // Passing std::nullopt leaves the port open, whereas leaving the argument out asks for port
    // 1-3.2.
    std::shared_ptr<HIDReportTransport> transport(std::optional<std::uint64_t> location = kPort132) {
        return HIDReportTransport::make({0x14ED, 0x1012, 0xFF00, location}, hid);
    }

    // Each write to the device lands in written as "<path> <bytes>", so a write to the wrong
    // interface would show. The path is captured by value, since device is only a reference that
    // may be gone when a report is written.
    void attach(const HIDDeviceInfo& device) { hid.attach(device, [this, path = device.path](auto report) {
        written.emplace_back(path + " " + std::string(report.begin(), report.end()));
    }); }

    SimulatedHID& hid = SimulatedHID::shared();
    std::vector<std::string> written;
    Recorder recorder;
};

TEST_F(HIDReportTransportTest, SelectsTheFirstInterfaceThatFitsAndKeepsItUntilItGoes) {
    // Each of the first three interfaces attached fails one criterion: hidraw0 the usage page,
    // hidraw1 the location and hidraw2 the port. Only hidraw3 and hidraw4 fit, and hidraw3 comes
    // first.
    auto noLocation = mv7HIDInterface("/dev/hidraw1");
    // Without a sysfs path there is no location to compare, so a match that asks for a port must
    // pass this interface over. The match without a location takes it further down.
    noLocation.sysfsPath.clear();
    noLocation.serialNumber = "no-location";
    attach(mv7HIDInterface("/dev/hidraw0", "1-3.2", 0x000C));  // the same microphone's media-key interface
    attach(noLocation);
    attach(mv7HIDInterface("/dev/hidraw2", "1-4"));            // an identical microphone on another port
    auto first = mv7HIDInterface("/dev/hidraw3", "1-3.2");
    first.serialNumber = "first";
    attach(first);
    auto second = mv7HIDInterface("/dev/hidraw4", "1-3.2");
    second.serialNumber = "second";
    attach(second);

    const auto t = transport();
    // Vendor and product appear in decimal: 0x14ED is 5357 and 0x1012 is 4114.
    EXPECT_EQ(t->queueLabel(), fmt::format("design.kelvane.ferrowave.hid.5357.4114.{}", kPort132));
    t->start(recorder.handler());
    VirtualTime::runPending();
    EXPECT_THAT(recorder.events, ElementsAre("matched first"));
    // The interfaces that do not fit are not merely left unreported, they are not held open
    // either.
    EXPECT_EQ(hid.connections("/dev/hidraw0") + hid.connections("/dev/hidraw1") + hid.connections("/dev/hidraw2"), 0);

    // The other one that fits is not picked up until the system reports it anew.
    hid.detach("/dev/hidraw3");
    VirtualTime::runPending();
    EXPECT_THAT(recorder.events, ElementsAre("matched first", "removed first"));
    hid.detach("/dev/hidraw4");
    // The removal is run before the same interface is attached again, so its return counts as a
    // new arrival.
    VirtualTime::runPending();
    attach(second);
    VirtualTime::runPending();
    EXPECT_THAT(recorder.events, ElementsAre("matched first", "removed first", "matched second"));

    // Without a location, the first interface on the vendor's page wins, whichever port it is on.
    Recorder anyPort;
    // hidraw0 is still attached and was listed earlier, but its page is 0x000C rather than 0xFF00,
    // so hidraw1 is the first that fits.
    const auto unplaced = transport(std::nullopt);
    unplaced->start(anyPort.handler());
    VirtualTime::runPending();
    EXPECT_THAT(anyPort.events, ElementsAre("matched no-location"));
    t->stop();
    unplaced->stop();
    VirtualTime::runPending();
    // Both transports must have closed their device once the queued stops have run.
    EXPECT_EQ(hid.connections("/dev/hidraw4") + hid.connections("/dev/hidraw1"), 0);
}

TEST_F(HIDReportTransportTest, ReportsAndWritesGoToTheSelectedDeviceOnly) {
    const auto device = mv7HIDInterface("/dev/hidraw3");
    attach(device);
    attach(mv7HIDInterface("/dev/hidraw5", "1-3.2", 0x000C));
    const auto t = transport();
    t->start(recorder.handler());
    VirtualTime::runPending();

    hid.sendInputReport("/dev/hidraw3", {'s', 'u'});
    // An empty input report produces no event, and the one from hidraw5 belongs to an interface
    // that was not selected. Only "report su" is therefore expected below.
    hid.sendInputReport("/dev/hidraw3", {});
    hid.sendInputReport("/dev/hidraw5", {'x'});
    t->send({'a', 'b'});
    // An empty send is dropped before it reaches the device, so written holds a single entry.
    t->send({});
    VirtualTime::runPending();
    EXPECT_THAT(written, ElementsAre("/dev/hidraw3 ab"));

    // A refused write is told to the handler but does not end the match: no "removed" follows, and
    // the device stays selected.
    hid.failWrites("/dev/hidraw3", IOReturnCode::exclusiveAccess);
    t->send({'c'});
    VirtualTime::runPending();
    EXPECT_THAT(recorder.events, ElementsAre("matched MV7-1-3.2", "report su", "failed IOHIDDeviceSetReport -536870203"));

    // Unplugged and back before the queue heard of it: the dead connection goes, the device is matched anew.
    recorder.events.clear();
    // Nothing runs between detach and attach, so by the time the queue looks, the same path is
    // present again. Comparing paths alone would miss that the open connection is dead.
    hid.detach("/dev/hidraw3");
    attach(device);
    VirtualTime::runPending();
    EXPECT_THAT(recorder.events, ElementsAre("failed HID input report -536870208", "removed MV7-1-3.2",
                                             "matched MV7-1-3.2"));
    // One connection, not two: the dead one was closed before the device was opened anew.
    EXPECT_EQ(hid.connections("/dev/hidraw3"), 1);

    recorder.events.clear();
    hid.detach("/dev/hidraw3");
    // The write is queued after the unplugging, so the removal is handled first and the write then
    // finds no device. That gives "removed" before "failed".
    t->send({'d'});
    VirtualTime::runPending();
    EXPECT_THAT(recorder.events, ElementsAre("removed MV7-1-3.2", "failed HID write ohne Gerät -536870195"));
    t->stop();
    VirtualTime::runPending();
}

TEST_F(HIDReportTransportTest, ARefusedOpenIsToldOnceAndALaterStartTriesAgain) {
    attach(mv7HIDInterface("/dev/hidraw3"));
    const auto t = transport();
    // Only the next watch is refused, so the second start below succeeds without resetting
    // anything.
    hid.failNextWatch(IOReturnCode::notPermitted);
    t->start(recorder.handler());
    VirtualTime::runPending();
    EXPECT_THAT(recorder.events, ElementsAre("failed IOHIDManagerOpen -536870174"));
    t->send({'a'});  // the handler was dropped
    VirtualTime::runPending();
    EXPECT_EQ(recorder.events.size(), 1u);

    t->start(recorder.handler());
    VirtualTime::runPending();
    EXPECT_THAT(recorder.events, ElementsAre("failed IOHIDManagerOpen -536870174", "matched MV7-1-3.2"));
    t->stop();
    VirtualTime::runPending();
}

// Without access to the device node (no udev rule yet), the match fails; a change of the system's devices
// tries again.
TEST_F(HIDReportTransportTest, ADeviceThatCannotBeOpenedIsTriedAgainOnTheNextChange) {
    attach(mv7HIDInterface("/dev/hidraw3"));
    // Unlike failNextWatch, this holds for the path until it is set back to success.
    hid.failOpen("/dev/hidraw3", IOReturnCode::notPermitted);
    const auto t = transport();
    t->start(recorder.handler());
    VirtualTime::runPending();
    EXPECT_THAT(recorder.events, ElementsAre("failed HID device match -536870174"));

    hid.failOpen("/dev/hidraw3", IOReturnCode::success);
    // Its product is 0x1013, so it cannot match itself. Its arrival only makes the transport look
    // again, and that is when hidraw3 opens.
    attach(mv7HIDInterface("/dev/hidraw9", "2-1", 0xFF00, 0x1013));  // any other device plugged in
    VirtualTime::runPending();
    EXPECT_THAT(recorder.events, ElementsAre("failed HID device match -536870174", "matched MV7-1-3.2"));
    t->stop();
    VirtualTime::runPending();
}

TEST_F(HIDReportTransportTest, ANewHandlerLearnsOfTheDeviceAndAStartWhileStoppingOpensAfresh) {
    attach(mv7HIDInterface("/dev/hidraw3"));
    Recorder late, parked, last;
    const auto t = transport();
    t->start(recorder.handler());
    VirtualTime::runPending();
    // Starting a running transport swaps the handler and repeats "matched" to the new one. The
    // earlier recorder gets nothing more, as the last line of this test checks.
    t->start(late.handler());
    VirtualTime::runPending();
    EXPECT_THAT(late.events, ElementsAre("matched MV7-1-3.2"));

    t->stop();
    // All of these calls are made before the queue runs, so both starts arrive while the stop is
    // still under way.
    t->start(parked.handler());
    t->start(last.handler());  // a later start replaces the parked one
    t->send({'z'});            // while stopping, the old handler still hears of its failure
    VirtualTime::runPending();
    EXPECT_THAT(late.events, ElementsAre("matched MV7-1-3.2", "failed HID write ohne Gerät -536870195"));
    EXPECT_TRUE(parked.events.empty());
    EXPECT_THAT(last.events, ElementsAre("matched MV7-1-3.2"));
    // The fresh start opened the device once, and the connection from before the stop is gone.
    EXPECT_EQ(hid.connections("/dev/hidraw3"), 1);

    // Stopping while stopping drops the parked handler.
    Recorder dropped;
    t->stop();
    t->start(dropped.handler());
    t->stop();
    VirtualTime::runPending();
    EXPECT_TRUE(dropped.events.empty());
    EXPECT_EQ(hid.connections("/dev/hidraw3"), 0);
    EXPECT_EQ(recorder.events.size(), 1u);
}

// The machine's own HID layer (no microphone here): listing finds nothing, and a watch, when the
// system allows one, stops its thread when it goes.
TEST(HidapiHIDSystem, ListsAndWatchesTheMachinesDevices) {
    HidapiHIDSystem system;
    // The loop may run zero times, so the check is only that whatever is listed has a path.
    for (const auto& device : system.enumerate(0x14ED, 0x1012)) EXPECT_FALSE(device.path.empty());
    // Starts as an error, so the comparison below holds on success only if watch writes the status
    // itself. A machine that refuses the watch passes too, provided null and a failure code come
    // together.
    IOReturn status = IOReturnCode::error;
    auto watch = system.watch([] {}, status);
    EXPECT_EQ(watch != nullptr, status == IOReturnCode::success);
    watch.reset();
    // Starts as success for the opposite reason: the failed open has to overwrite it.
    IOReturn openStatus = IOReturnCode::success;
    EXPECT_EQ(system.open(HIDDeviceInfo{.path = "/dev/hidraw-none"}, {}, openStatus), nullptr);
    EXPECT_NE(openStatus, IOReturnCode::success);
}

}  // namespace
}  // namespace fw::test
