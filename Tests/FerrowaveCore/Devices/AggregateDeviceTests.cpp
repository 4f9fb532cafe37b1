// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

// Builds aggregate devices on simulated hardware and reads their composition back through the HAL,
// so the checks see what the hardware received rather than what the object remembers. The
// constructor turns lists of UIDs into one master, an ordered sub-device list and optional taps.
// It throws AggregateDeviceError when no sub-device remains or when creation yields no device. The
// hardware counters show how many devices were created and destroyed over the objects' lifetimes.
class AggregateDeviceTest : public test::SimulatedHardwareTest {
protected:
    static PlistDictionary composition(const AggregateDevice& aggregate) {
        PlistValue value;
        EXPECT_EQ(HAL::getProperty(aggregate.deviceID(), {HALSelector::aggregateComposition}, value),
                  HALStatus::noError);
        // A reply of another type becomes an empty dictionary, so the pointer is never
        // dereferenced when it is null.
        return value.dictionary() ? *value.dictionary() : PlistDictionary{};
    }

    // A driftless entry has no drift key at all, rather than one set to 0. The tests compare whole
    // dictionaries, so the difference counts.
    static PlistDictionary sub(const char* uid, bool drift) {
        return drift ? PlistDictionary{{"uid", uid}, {"drift", 1}} : PlistDictionary{{"uid", uid}};
    }
};

// Outputs come first, then inputs, then the clock, and the airplay: outputs are dropped. The
// master is the clock if there is one, else the first kept output, else the first input; its entry
// is the one without drift. In the first case Ferrowave16ch_UID is both input and clock, so it is
// listed twice: with drift as an input, then without drift as the clock.
TEST_F(AggregateDeviceTest, DescriptionsChooseTheMasterAndDriftAsDocumented) {
    using Strings = std::vector<std::string>;
    const struct {
        const char* what;
        Strings inputs, outputs, taps;
        std::optional<std::string> clock;
        const char* master;
        PlistArray subdevices;
    } cases[] = {
        {"clock is last and the only driftless entry", {"mic", "Ferrowave16ch_UID"}, {"spk", "airplay:ABC"}, {},
         "Ferrowave16ch_UID", "Ferrowave16ch_UID",
         {sub("spk", true), sub("mic", true), sub("Ferrowave16ch_UID", true), sub("Ferrowave16ch_UID", false)}},
        {"first kept output is master", {"mic"}, {"airplay:ABC", "spk", "hdmi"}, {}, std::nullopt, "spk",
         {sub("spk", false), sub("hdmi", true), sub("mic", true)}},
        {"first input is master without outputs", {"mic", "usb"}, {}, {}, std::nullopt, "mic",
         {sub("mic", false), sub("usb", true)}},
    };
    for (const auto& c : cases) {
        AggregateDevice aggregate(c.inputs, c.outputs, c.taps, c.clock, "Ferrowave Aggregate", true);
        const PlistDictionary d = composition(aggregate);
        EXPECT_EQ(d.at("master"), PlistValue(c.master)) << c.what;
        EXPECT_EQ(d.at("subdevices"), PlistValue(c.subdevices)) << c.what;
        EXPECT_EQ(d.at("private"), PlistValue(1)) << c.what;
        EXPECT_EQ(d.at("name"), PlistValue("Ferrowave Aggregate")) << c.what;
        EXPECT_EQ(d.at("uid"), PlistValue(aggregate.uid())) << c.what;
        // Without taps both keys are absent, not present with empty or false values.
        EXPECT_FALSE(d.count("taps") || d.count("tapautostart")) << c.what;
        EXPECT_TRUE(aggregate.uid().starts_with("design.kelvane.ferrowave.aggregate.")) << c.what;
    }
}

TEST_F(AggregateDeviceTest, TapsCarryDriftAndTheAutoStartFlag) {
    AggregateDevice aggregate({"mic"}, {}, {"TAP-1", "TAP-2"}, std::string("Ferrowave16ch_UID"),
                              "Ferrowave InputBridge", false);
    const PlistDictionary d = composition(aggregate);
    // Once there are taps the flag is written even when it is false.
    EXPECT_EQ(d.at("tapautostart"), PlistValue(false));
    EXPECT_EQ(d.at("taps"), PlistValue(PlistArray{PlistDictionary{{"uid", "TAP-1"}, {"drift", true}},
                                                  PlistDictionary{{"uid", "TAP-2"}, {"drift", true}}}));
}

// Both outputs are dropped as airplay: entries, which leaves an empty sub-device list. The counter
// proves that the error comes before the hardware is asked for anything.
TEST_F(AggregateDeviceTest, NoSubDeviceFailsBeforeAnyHardwareCall) {
    try {
        AggregateDevice aggregate({}, {"airplay:1", "airplay:2"}, {}, std::nullopt, "x", true);
        FAIL() << "created";
    } catch (const AggregateDeviceError& error) {
        EXPECT_EQ(error.kind(), AggregateDeviceError::Kind::deviceNotFound);
        EXPECT_EQ(error.description(), "Sub-Gerät nicht gefunden: (kein Sub-Gerät)");
    }
    EXPECT_EQ(hardware.counters().aggregatesCreated, 0);
}

TEST_F(AggregateDeviceTest, RefusedOrEmptyCreationReportsTheStatus) {
    // Status 0 stands for a call that reports success but yields no device. It must still throw,
    // and the error carries the 0 unchanged.
    for (OSStatus status : {HALStatus::unspecified, OSStatus{0}}) {
        hardware.failNextAggregateCreation(status);
        try {
            AggregateDevice aggregate("mic", "spk", "x");
            FAIL() << "created";
        } catch (const AggregateDeviceError& error) {
            EXPECT_EQ(error.kind(), AggregateDeviceError::Kind::creationFailed);
            EXPECT_EQ(error.status(), status);
            EXPECT_EQ(error.description(),
                      "Aggregate-Erstellung fehlgeschlagen (Status " + std::to_string(status) + ")");
        }
    }
}

TEST_F(AggregateDeviceTest, EachObjectHasItsOwnDeviceAndDestroysItOnce) {
    AudioObjectID first = 0;
    {
        AggregateDevice a("mic", "spk", "x");
        AggregateDevice b("mic", "spk", "x");
        // Equal arguments still give different UIDs, so two aggregates over the same devices can
        // exist side by side.
        EXPECT_NE(a.uid(), b.uid());
        // The ID is saved here because the object is gone when the last check needs it.
        first = a.deviceID();
        EXPECT_TRUE(hardware.deviceID(a.uid()));
    }
    EXPECT_EQ(hardware.counters().aggregatesDestroyed, 2);
    EXPECT_FALSE(HAL::hasProperty(first, {HALSelector::deviceUID}));
}

}  // namespace
}  // namespace fw
