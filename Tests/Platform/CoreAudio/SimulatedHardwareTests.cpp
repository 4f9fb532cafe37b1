// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <vector>

#include "CoreAudio/AudioServer.hpp"
#include "CoreAudio/HAL.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Drives the simulated audio hardware through the HAL calls and checks what they return and which
// listeners they wake. The fixture's `hardware` object changes the simulated world from outside,
// while HAL functions read, write and register on it. Notifications go to the main DispatchQueue
// and arrive when VirtualTime::runPending() is called, so a test changes something, runs the queue
// and then looks at its Recorder. Listeners are mostly registered after the setup, which keeps
// setup changes out of the counts. The later tests cover the driver's plug-in, its configuration
// and restarts of the audio server.
class HALTest : public test::SimulatedHardwareTest {
protected:
    // Records every call of one listener: the selectors it carried.
    struct Recorder {
        // One inner list per call, so the outer size counts the calls and the inner list shows
        // which addresses were merged into one.
        std::vector<std::vector<std::uint32_t>> calls;
        // The callback holds a pointer to this Recorder, so the object must not be copied or moved
        // after registration and has to live until pending deliveries have run.
        HAL::PropertyListener listener = HAL::makePropertyListener([this](auto changed) {
            std::vector<std::uint32_t> selectors;
            for (const auto& a : changed) selectors.push_back(a.selector);
            calls.push_back(selectors);
        });
    };

    // Returns void because ASSERT_EQ leaves the function with a plain return. A failed
    // registration therefore ends this helper, not the test that called it.
    void listen(Recorder& r, AudioObjectID object, std::initializer_list<AudioObjectPropertyAddress> addresses) {
        for (const auto& a : addresses)
            ASSERT_EQ(HAL::addPropertyListener(object, a, DispatchQueue::main(), r.listener), HALStatus::noError);
    }
};

TEST_F(HALTest, OneChangeTouchingSeveralWatchedAddressesIsOneCallOnTheQueue) {
    hardware.addDevice(outputDevice("speakers"));
    hardware.setDefaultOutputDevice("speakers");
    Recorder r;
    // One listener on two addresses: this is what lets a single removal show up as one call with
    // two selectors.
    listen(r, kAudioObjectSystemObject, {{HALSelector::devices}, {HALSelector::defaultOutputDevice}});

    hardware.removeDevice("speakers");  // the list changes and the default output goes with it
    EXPECT_THAT(r.calls, IsEmpty());    // delivered by the queue, never inside the change
    VirtualTime::runPending();
    // Asserted, since the next line indexes the first call. The order of selectors within a call
    // is left open there.
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_THAT(r.calls[0], UnorderedElementsAre(HALSelector::devices, HALSelector::defaultOutputDevice));
}

TEST_F(HALTest, WildcardElementsMatchAndRemovedListenersAreNotCalledEvenWhenAlreadyQueued) {
    SimulatedDeviceSpec device = outputDevice("headset");
    // Gives channels 1 and 2 a volume of their own, so there are separate elements for the
    // wildcard to match.
    device.outputVolume = SimulatedDeviceSpec::channelVolumes(2, 0.5f);
    const AudioObjectID id = addDevice(device);
    Recorder r;
    // Stands for the output volume of any element; the writes below name element 2 and then
    // element 1.
    const AudioObjectPropertyAddress anyVolume{HALSelector::volumeScalar, HALScope::output, HALElement::wildcard};
    listen(r, id, {anyVolume});

    ASSERT_EQ(HAL::setPropertyData(id, {HALSelector::volumeScalar, HALScope::output, 2}, 0.25f), HALStatus::noError);
    VirtualTime::runPending();
    EXPECT_EQ(r.calls.size(), 1u);

    // Order matters here: the change queues a notification, the listener is removed before the
    // queue runs, and the count must stay at 1. Running the queue earlier would deliver the call
    // and test nothing about removal.
    hardware.changeProperty(id, {HALSelector::volumeScalar, HALScope::output, 1}, 0.75f);
    ASSERT_EQ(HAL::removePropertyListener(id, anyVolume, DispatchQueue::main(), r.listener), HALStatus::noError);
    VirtualTime::runPending();
    EXPECT_EQ(r.calls.size(), 1u);
    // Removing the same registration twice reports an error, which shows that the first removal
    // really dropped it.
    EXPECT_NE(HAL::removePropertyListener(id, anyVolume, DispatchQueue::main(), r.listener), HALStatus::noError);
}

TEST_F(HALTest, SizesAreThePlatformsAndTypedReadsRefuseOtherTypes) {
    SimulatedDeviceSpec device = outputDevice("multi");
    // Three streams mean three buffers in the stream configuration, whatever their channel counts.
    device.outputStreams = {2, 2, 4};
    device.sampleRateRanges = {{44100, 44100}, {48000, 96000}};
    const AudioObjectID id = addDevice(device);

    std::uint32_t size = 0;
    ASSERT_EQ(HAL::getPropertyDataSize(kAudioObjectSystemObject, {HALSelector::devices}, size), HALStatus::noError);
    // One device is present, so the list holds a single 4-byte AudioObjectID.
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(HAL::getPropertyDataSize(id, {HALSelector::availableNominalSampleRates}, size), HALStatus::noError);
    // Two ranges of two doubles each: 2 * 16 = 32 bytes.
    EXPECT_EQ(size, 32u);
    ASSERT_EQ(HAL::getPropertyDataSize(id, {HALSelector::streamConfiguration, HALScope::output}, size),
              HALStatus::noError);
    // The platform's AudioBufferList layout on 64 bits: the buffer count padded to 8 bytes, then
    // 16 per AudioBuffer (two 32-bit fields and a pointer), 56 in total.
    EXPECT_EQ(size, 8u + 3 * 16);

    std::string uid;
    EXPECT_EQ(HAL::getProperty(id, {HALSelector::deviceUID}, uid), HALStatus::noError);
    EXPECT_EQ(uid, "multi");
    float notAString = 0;
    // A string property read into a float is refused with a size error, not converted.
    EXPECT_EQ(HAL::getProperty(id, {HALSelector::deviceUID}, notAString), HALStatus::badPropertySize);
    // The type fits this time, so the error can only come from the object id, which belongs to
    // nothing.
    EXPECT_EQ(HAL::getProperty(999, {HALSelector::deviceUID}, uid), HALStatus::badObject);
}

TEST_F(HALTest, WritesHonourSettabilityAndRangesAndAreRecorded) {
    SimulatedDeviceSpec device = outputDevice("dac");
    // The volume exists and can be read but not written, which separates "not settable" from "no
    // such property".
    device.outputVolume = SimulatedDeviceSpec::masterVolume(0.5f, /*settable=*/false);
    const AudioObjectID id = addDevice(device);

    EXPECT_EQ(HAL::setPropertyData(id, {HALSelector::volumeScalar, HALScope::output, 0}, 0.2f),
              HALStatus::illegalOperation);
    // The rate property is settable, so a value the device doesn't offer gets a different status
    // from the read-only cases around it.
    EXPECT_EQ(HAL::setPropertyData(id, {HALSelector::nominalSampleRate}, 96000.0), HALStatus::unsupportedFormat);
    EXPECT_EQ(HAL::setPropertyData(id, {HALSelector::deviceUID}, std::string("x")), HALStatus::illegalOperation);
    EXPECT_EQ(HAL::setPropertyData(id, {HALSelector::nominalSampleRate}, 44100.0), HALStatus::noError);

    const auto writes = hardware.writes();
    // Four writes were tried and one succeeded; refused writes must leave no trace in the record.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address.selector, HALSelector::nominalSampleRate);
    // The value is held as a double, matching the 44100.0 that was passed; std::get throws if
    // another type was stored.
    EXPECT_EQ(std::get<double>(writes[0].value), 44100.0);
}

TEST_F(HALTest, FaultsMakeReadsWritesAndRegistrationsFail) {
    const AudioObjectID id = addDevice(outputDevice("flaky"));
    // Faults are bound to one object and one address, and each names the operation it breaks. The
    // four below use different addresses, so none can mask another.
    hardware.injectFault(id, {HALSelector::name}, {.readStatus = HALStatus::unspecified});
    hardware.injectFault(id, {HALSelector::bufferFrameSize}, {.writeStatus = HALStatus::badDevice});
    hardware.injectFault(id, {HALSelector::transportType}, {.missing = true});
    hardware.injectFault(kAudioObjectSystemObject, {HALSelector::devices}, {.listenerStatus = HALStatus::illegalOperation});

    std::string name;
    EXPECT_EQ(HAL::getProperty(id, {HALSelector::name}, name), HALStatus::unspecified);
    // The braces fix the value's type as a 32-bit integer, so the failure comes from the injected
    // status and not from a mismatched type.
    EXPECT_EQ(HAL::setPropertyData(id, {HALSelector::bufferFrameSize}, std::uint32_t{256}), HALStatus::badDevice);
    // A missing property is hidden from the query itself, unlike the faults above, which let a
    // call start and then fail it.
    EXPECT_FALSE(HAL::hasProperty(id, {HALSelector::transportType}));
    Recorder r;
    EXPECT_EQ(HAL::addPropertyListener(kAudioObjectSystemObject, {HALSelector::devices}, DispatchQueue::main(),
                                       r.listener),
              HALStatus::illegalOperation);
}

TEST_F(HALTest, DriverPublishesItsClockAndOneDevicePerConfiguredEntryUpToSeven) {
    PropertyValue plugIn;
    // Looking up a plug-in that isn't installed succeeds and yields the unknown object. Callers
    // have to test the id, since the status won't tell them.
    EXPECT_EQ(HAL::getPropertyData(kAudioObjectSystemObject, {HALSelector::translateBundleIDToPlugIn}, plugIn,
                                   std::string("design.kelvane.ferrowave.driver")),
              HALStatus::noError);
    EXPECT_EQ(std::get<AudioObjectID>(plugIn), kAudioObjectUnknown);

    hardware.installDriver("2.1.0");
    // The clock device comes with the driver itself, before any configuration has been written.
    EXPECT_TRUE(hardware.deviceID("Ferrowave16ch_UID"));
    Recorder r;
    listen(r, kAudioObjectSystemObject, {{HALSelector::devices}});

    PlistArray entries;
    // Nine valid entries, two more than the driver publishes: FW-0 to FW-6 appear, FW-7 and FW-8
    // don't.
    for (int i = 0; i < 9; ++i)
        entries.push_back(PlistDictionary{{"uid", "FW-" + std::to_string(i)}, {"name", "Patch " + std::to_string(i)}});
    entries.push_back(PlistDictionary{{"uid", "FW-broken"}});  // no name: passed over
    ASSERT_EQ(HAL::getPropertyData(kAudioObjectSystemObject, {HALSelector::translateBundleIDToPlugIn}, plugIn,
                                   std::string("design.kelvane.ferrowave.driver")),
              HALStatus::noError);
    // The lookup is repeated after the installation, because the id from before was the unknown
    // object.
    const AudioObjectID driver = std::get<AudioObjectID>(plugIn);
    ASSERT_NE(driver, kAudioObjectUnknown);
    ASSERT_EQ(HAL::setPropertyData(driver, {fourCC("ncfg")}, PlistValue(PlistDictionary{{"devices", entries}})),
              HALStatus::noError);
    VirtualTime::runPending();
    // Seven devices appear through one write, and the watcher of the device list hears of it once.
    EXPECT_EQ(r.calls.size(), 1u);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(hardware.deviceID("FW-" + std::to_string(i))) << i;
    EXPECT_FALSE(hardware.deviceID("FW-7"));

    // A smaller list withdraws the rest; removing the driver takes its clock too.
    ASSERT_EQ(HAL::setPropertyData(driver, {fourCC("ncfg")},
                                   PlistValue(PlistDictionary{{"devices", PlistArray{entries[3]}}})),
              HALStatus::noError);
    // The new list replaces the old one and isn't merged with it: entries[3] is FW-3, so FW-0 has
    // to go while FW-3 stays.
    EXPECT_FALSE(hardware.deviceID("FW-0"));
    EXPECT_TRUE(hardware.deviceID("FW-3"));
    hardware.removeDriver();
    EXPECT_FALSE(hardware.deviceID("FW-3"));
    EXPECT_FALSE(hardware.deviceID("Ferrowave16ch_UID"));
}

TEST_F(HALTest, DriverEntriesNamingAnotherDevicesUIDLeaveThatDeviceAlone) {
    const AudioObjectID speakers = addDevice(outputDevice("speakers"));
    AudioObjectID aggregate = kAudioObjectUnknown;
    // Both foreign UIDs, one of a plain device and one of an aggregate, are taken before the
    // configuration arrives.
    ASSERT_EQ(HAL::createAggregateDevice({{"uid", "agg"}, {"name", "Gruppe"}}, aggregate),
              HALStatus::noError);
    hardware.installDriver("1.0");
    Recorder r;
    // Listening to the names catches a rename even if the old name were restored before the check
    // below.
    listen(r, speakers, {{HALSelector::name}});
    listen(r, aggregate, {{HALSelector::name}});

    PlistArray entries{PlistDictionary{{"uid", "speakers"}, {"name", "Gekapert"}},
                       PlistDictionary{{"uid", "agg"}, {"name", "Gekapert"}},
                       PlistDictionary{{"uid", "FW-B"}, {"name", "Patch"}}};
    // Installs again over the running driver, now with a configuration. Two entries collide with
    // existing UIDs and the third is free.
    hardware.installDriver("1.0", PlistValue(PlistDictionary{{"devices", entries}}));
    VirtualTime::runPending();

    for (AudioObjectID id : {speakers, aggregate}) {
        std::string name;
        ASSERT_EQ(HAL::getProperty(id, {HALSelector::name}, name), HALStatus::noError);
        EXPECT_NE(name, "Gekapert") << id;
    }
    EXPECT_THAT(r.calls, IsEmpty());
    // A colliding entry is passed over by itself; the valid one behind it is still published.
    EXPECT_TRUE(hardware.deviceID("FW-B"));
    // Withdrawing the configuration withdraws only what the driver published.
    hardware.removeDriver();
    // Compares ids and not mere presence, so a device that was removed and created anew would fail
    // here.
    EXPECT_EQ(hardware.deviceID("speakers"), speakers);
    EXPECT_EQ(hardware.deviceID("agg"), aggregate);
}

TEST_F(HALTest, TheAudioServerLoadsTheDriverFromItsPlugInFolderAndKeepsItsConfigurationAcrossRestarts) {
    // The status is ignored on purpose: the id starts as unknown, so a failed lookup and an absent
    // driver read the same.
    const auto plugIn = [] {
        AudioObjectID id = kAudioObjectUnknown;
        HAL::getProperty(kAudioObjectSystemObject, {HALSelector::translateBundleIDToPlugIn}, id,
                         std::string("design.kelvane.ferrowave.driver"));
        return id;
    };
    // Looks the plug-in up anew at each call, so that no object id is carried over a restart. No
    // value means the property couldn't be read.
    const auto version = [&]() -> std::optional<std::string> {
        std::string text;
        if (HAL::getProperty(plugIn(), {fourCC("nver")}, text) != HALStatus::noError) return std::nullopt;
        return text;
    };
    const auto writeBundle = [](const char* name, const PlistDictionary& info) {
        FileIO::writeAtomically(Paths::halPlugIns() / name / "Contents/Info.plist", PlistValue(info).toXML());
    };
    const PlistDictionary driverInfo{{"CFBundleIdentifier", "design.kelvane.ferrowave.driver"},
                                     {"CFBundleShortVersionString", "1.3"}};

    // Installed in the simulation but without a bundle on disk. The restart must go by the folder
    // and drop it.
    hardware.installDriver("1.0");
    AudioServer::restart();
    EXPECT_EQ(plugIn(), kAudioObjectUnknown) << "nothing in the plug-in folder";

    writeBundle("Other.driver", {{"CFBundleIdentifier", "org.example.other"}, {"CFBundleShortVersionString", "9"}});
    // Correct identifier in a folder whose name doesn't end in ".driver"; the next line has the
    // right folder name but an unreadable Info.plist. Along with the foreign bundle above, none
    // may count as the driver.
    writeBundle("Ferrowave.driver.new", driverInfo);
    FileIO::writeAtomically(Paths::halPlugIns() / "Ferrowave.driver/Contents/Info.plist", std::string_view("garbage"));
    AudioServer::restart();
    EXPECT_EQ(plugIn(), kAudioObjectUnknown) << "no bundle that is the driver";

    writeBundle("Ferrowave.driver", driverInfo);
    AudioServer::restart();
    ASSERT_NE(plugIn(), kAudioObjectUnknown);
    EXPECT_EQ(version(), "1.3");
    EXPECT_TRUE(hardware.deviceID("Ferrowave16ch_UID"));
    // Written once here and never again in this test, so each later appearance of FW-A comes from
    // the kept configuration.
    ASSERT_EQ(HAL::setPropertyData(plugIn(), {fourCC("ncfg")},
                                   PlistValue(PlistDictionary{
                                       {"devices", PlistArray{PlistDictionary{{"uid", "FW-A"}, {"name", "Chat"}}}}})),
              HALStatus::noError);
    const auto before = hardware.deviceID("FW-A");
    ASSERT_TRUE(before);

    AudioServer::restart();
    EXPECT_TRUE(hardware.deviceID("FW-A"));
    // The same UID gets a new object id after a restart, so ids can't be held across one.
    EXPECT_NE(hardware.deviceID("FW-A"), before) << "the device went away and came back";

    // A reinstall without a version: loaded, no version property, the configuration kept.
    std::filesystem::remove_all(Paths::halPlugIns() / "Ferrowave.driver");
    // With the bundle gone the device is gone too, yet the configuration outlasts this driverless
    // restart, as the last expectation shows.
    AudioServer::restart();
    EXPECT_EQ(plugIn(), kAudioObjectUnknown);
    EXPECT_FALSE(hardware.deviceID("FW-A"));
    writeBundle("Ferrowave.driver", {{"CFBundleIdentifier", "design.kelvane.ferrowave.driver"}});
    AudioServer::restart();
    ASSERT_NE(plugIn(), kAudioObjectUnknown);
    EXPECT_FALSE(HAL::hasProperty(plugIn(), {fourCC("nver")}));
    EXPECT_TRUE(hardware.deviceID("FW-A"));
}

TEST_F(HALTest, AnnouncingASystemChangeNotifiesWithoutTouchingTheDefaults) {
    const AudioObjectID speakers = addDevice(outputDevice("speakers"));
    const AudioObjectID mic = addDevice(inputDevice("mic"));
    hardware.setDefaultOutputDevice("speakers");
    hardware.setDefaultSystemOutputDevice("speakers");
    hardware.setDefaultInputDevice("mic");
    // Delivers the notifications of the setup first, so that the count of four below holds
    // announcements alone.
    VirtualTime::runPending();
    Recorder r;
    listen(r, kAudioObjectSystemObject, {{HALSelector::devices}, {HALSelector::processObjectList}});

    // Each selector is announced twice, with no object and with the microphone's id. An
    // implementation that took any change on the system object as a new default would then put one
    // of these values in place of a default.
    for (std::uint32_t selector : {HALSelector::devices, HALSelector::processObjectList}) {
        hardware.changeProperty(kAudioObjectSystemObject, {selector}, AudioObjectID{kAudioObjectUnknown});
        hardware.changeProperty(kAudioObjectSystemObject, {selector}, mic);
    }
    VirtualTime::runPending();

    // The output defaults are the speakers and the input default the microphone, so either
    // announced value would show up in at least one of them.
    for (auto [selector, expected] : {std::pair{HALSelector::defaultOutputDevice, speakers},
                                      std::pair{HALSelector::defaultSystemOutputDevice, speakers},
                                      std::pair{HALSelector::defaultInputDevice, mic}}) {
        AudioObjectID id = 0;
        ASSERT_EQ(HAL::getProperty(kAudioObjectSystemObject, {selector}, id), HALStatus::noError);
        EXPECT_EQ(id, expected) << fourCCString(selector);
    }
    // Four separate changes stay four calls, even though they were queued together: two for the
    // device list, then two for the process list. Merging applies within one change, not across
    // changes.
    ASSERT_EQ(r.calls.size(), 4u);
    EXPECT_THAT(r.calls[0], ElementsAre(HALSelector::devices));
    EXPECT_THAT(r.calls[3], ElementsAre(HALSelector::processObjectList));
}

TEST_F(HALTest, DefaultHardwareSetHasTheDefaultsInPlace) {
    hardware.installDefaultHardware();
    AudioObjectID output = 0, input = 0;
    ASSERT_EQ(HAL::getProperty(kAudioObjectSystemObject, {HALSelector::defaultOutputDevice}, output), HALStatus::noError);
    ASSERT_EQ(HAL::getProperty(kAudioObjectSystemObject, {HALSelector::defaultInputDevice}, input), HALStatus::noError);
    // deviceID() returns an optional; an absent device would compare unequal to the id and fail
    // here.
    EXPECT_EQ(output, hardware.deviceID("BuiltInSpeakerDevice"));
    EXPECT_EQ(input, hardware.deviceID("BuiltInMicrophoneDevice"));
    std::vector<AudioObjectID> devices;
    ASSERT_EQ(HAL::getProperty(kAudioObjectSystemObject, {HALSelector::devices}, devices), HALStatus::noError);
    // Pins the size of the default set, so adding a device to it means changing this number.
    EXPECT_EQ(devices.size(), 5u);
}

}  // namespace
}  // namespace fw
