// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "CoreAudio/HAL.hpp"
#include "CoreAudio/RunningApplications.hpp"
#include "FerrowaveCore/Devices/AudioProcessLister.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "FerrowaveCore/Devices/SystemAudioPermission.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Checks how audio processes are listed, named, sorted and assigned to applications, and how
// process taps and the system audio permission behave. Tests start simulated processes through one
// helper and compare the lists with the object IDs it returned. The tap test then passes a tap's
// UID into an aggregate device to see whether the hardware knows it. The permission test switches
// the simulated privacy state and watches both the status and the answer to a request.
class AudioProcessTest : public test::SimulatedHardwareTest {
protected:
    // The defaults describe an ordinary application. Passing false for isApplication gives a
    // process without application data, such as a daemon or helper, and responsible names the PID
    // of the program it works for, with 0 meaning none was given.
    AudioObjectID start(std::int32_t pid, std::string bundleID, std::optional<std::string> appName, bool playing,
                        bool isApplication = true, std::int32_t responsible = 0, bool regular = true) {
        SimulatedProcessSpec process;
        process.pid = pid;
        process.bundleID = bundleID;
        process.isApplication = isApplication;
        process.localizedName = std::move(appName);
        // An empty identifier becomes no value, so the application side does not report an empty
        // string as its ID.
        process.applicationBundleID = bundleID.empty() ? std::nullopt : std::optional(bundleID);
        process.isRegularApp = regular;
        process.responsiblePID = responsible;
        process.playing = playing;
        return hardware.startProcess(process);
    }

    static std::vector<std::string> names(const std::vector<AudioProcessInfo>& list) {
        std::vector<std::string> result;
        for (const auto& p : list) result.push_back(p.name);
        return result;
    }
};

// The application's name is used first, then a fixed label for certain system services, then the
// last part of the bundle identifier (org.example.daemon gives "daemon"), and finally the PID. The
// process with PID 0 is left out, even though it is playing and has a name.
TEST_F(AudioProcessTest, NamesComeFromTheApplicationTheIdentifierOrThePid) {
    start(101, "com.example.Zoom", "zoom", true);
    start(102, "com.apple.replayd", std::nullopt, false, /*isApplication=*/false);
    start(812, "", std::nullopt, false, false);
    start(103, "com.apple.avconferenced", std::nullopt, false, false);
    start(104, "org.example.daemon", std::nullopt, false, false);
    start(0, "org.example.nopid", "Nope", true);

    const auto all = AudioProcessLister::runningProcesses(false);
    // The one playing process leads, and the silent ones follow by name without regard to case. A
    // plain byte comparison would put "daemon" after "PID 812".
    EXPECT_THAT(names(all), ElementsAre("zoom", "Bildschirmaufnahme (System)", "daemon",
                                        "FaceTime & Anrufe (System)", "PID 812"));
    EXPECT_THAT(names(AudioProcessLister::runningProcesses(true)), ElementsAre("zoom"));
    // The empty bundle identifier is reported as no value.
    EXPECT_EQ(all[4].bundleID, std::nullopt);
    // The helper left the regular flag at true, but without an application behind the process it
    // does not count.
    EXPECT_FALSE(all[1].isRegularApp);
}

// Playing processes come before silent ones, and each group is sorted by name. "Ärger" sorts as an
// A and so precedes "Bach"; by character code it would come after it. The two "Twin" entries keep
// the order in which they were started.
TEST_F(AudioProcessTest, SortingPutsAudioFirstThenNamesCaseInsensitivelyAndKeepsTies) {
    const AudioObjectID zoom = start(1, "us.zoom", "zoom", true);
    const AudioObjectID zebra = start(2, "org.zebra", "Zebra", true);
    start(3, "org.quiet", "Ärger", false);
    const AudioObjectID twinA = start(4, "org.twin.a", "Twin", true);
    const AudioObjectID twinB = start(5, "org.twin.b", "Twin", true);
    start(6, "org.quiet2", "Bach", false);

    const auto list = AudioProcessLister::runningProcesses(false);
    EXPECT_THAT(names(list), ElementsAre("Twin", "Twin", "Zebra", "zoom", "Ärger", "Bach"));
    EXPECT_EQ(list[0].objectID, twinA);
    EXPECT_EQ(list[1].objectID, twinB);
    EXPECT_EQ(list[2].objectID, zebra);
    EXPECT_EQ(list[3].objectID, zoom);
}

TEST_F(AudioProcessTest, HelpersAreOwnedByTheirResponsibleApplication) {
    start(10, "com.example.Browser", "Browser", true);
    // The helper has no application of its own, so its owner comes from PID 10: the browser's
    // identifier and name.
    start(11, "com.example.Browser.helper", std::nullopt, true, false, /*responsible=*/10);
    // This application is responsible for itself, which must not make it its own owner.
    start(12, "com.example.Other", "Other", false, true, /*responsible=*/12);

    const auto helper = AudioProcessLister::process("com.example.Browser.helper");
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->ownerBundleID, "com.example.Browser");
    EXPECT_EQ(helper->ownerName, "Browser");
    const auto other = AudioProcessLister::process("com.example.Other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->ownerBundleID, std::nullopt);
    EXPECT_EQ(AudioProcessLister::process("missing"), std::nullopt);
}

// An application's audio may come from several processes. FaceTime gathers its own process, the
// avconferenced service, which is linked by neither identifier nor responsible PID, and a helper.
// The helper is silent and still included, so playing is not a condition. The IDs come back in
// start order.
TEST_F(AudioProcessTest, ProcessObjectsForAnAppIncludeHelpersAndAliasesButNotEndedProcesses) {
    const AudioObjectID facetime = start(20, "com.apple.FaceTime", "FaceTime", true);
    const AudioObjectID service = start(21, "com.apple.avconferenced", std::nullopt, true, false);
    const AudioObjectID helper = start(22, "com.apple.FaceTime.helper", std::nullopt, false, false, 20);
    const AudioObjectID other = start(23, "com.example.Else", "Else", true);

    EXPECT_THAT(AudioProcessLister::processObjectIDs("com.apple.FaceTime"),
                ElementsAre(facetime, service, helper));
    // Several programs at once, each with its entry.
    EXPECT_THAT(AudioProcessLister::processObjectIDs(
                    std::vector<std::string>{"com.apple.FaceTime", "com.example.Else", "com.example.Missing"}),
                ElementsAre(Pair("com.apple.FaceTime", ElementsAre(facetime, service, helper)),
                            Pair("com.example.Else", ElementsAre(other)), Pair("com.example.Missing", IsEmpty())));
    // A program that ended between listing and the probe is left out.
    hardware.quitProcess(22);
    EXPECT_THAT(AudioProcessLister::processObjectIDs("com.apple.FaceTime"), ElementsAre(facetime, service));
}

TEST_F(AudioProcessTest, OwnProcessObjectIsFoundByThisProgramsPid) {
    // Before this program has an audio process object there is no ID to return, and that is not an
    // error.
    EXPECT_EQ(AudioProcessLister::ownProcessObjectID(), std::nullopt);
    const AudioObjectID self = start(RunningApplications::currentPID(), "design.kelvane.ferrowave", "Ferrowave", true);
    EXPECT_EQ(AudioProcessLister::ownProcessObjectID(), self);
}

TEST_F(AudioProcessTest, TapsAreMadeFromTheirDescriptionsAndFailuresThrowTheStatus) {
    addDevice(outputDevice("spk"));
    // The negative stream index is accepted and ends up at stream 0. The tap object must outlive
    // the aggregate check, because its destructor removes the tap from the hardware.
    const auto deviceTap = ProcessTap::makeDeviceOutput("spk", -3);
    PlistDictionary description{{"uid", "agg"}, {"name", "x"}, {"master", "spk"},
                                {"subdevices", PlistArray{PlistDictionary{{"uid", "spk"}}}},
                                {"taps", PlistArray{PlistDictionary{{"uid", deviceTap->tapUID()}}}}};
    AudioObjectID aggregate = 0;
    ASSERT_EQ(HAL::createAggregateDevice(description, aggregate), HALStatus::noError);
    // The speaker has no input streams, so the 2 input channels found here can only come from the
    // tap.
    StreamConfiguration inputs;
    ASSERT_EQ(HAL::getProperty(aggregate, {HALSelector::streamConfiguration, HALScope::input}, inputs),
              HALStatus::noError);
    EXPECT_THAT(inputs.channelsPerStream, ElementsAre(2u));  // the stream-0 tap is known to the aggregate
    // 36 characters is the length of a UUID in its usual text form with hyphens.
    EXPECT_EQ(deviceTap->tapUID().size(), 36u);

    // As with aggregates, status 0 without a resulting object is a failure and is reported with
    // that 0.
    for (OSStatus status : {HALStatus::unspecified, OSStatus{0}}) {
        hardware.failNextProcessTapCreation(status);
        try {
            ProcessTap::make(AudioObjectID{5});
            FAIL() << "created";
        } catch (const ProcessTapError& error) {
            EXPECT_EQ(error.status(), status);
            EXPECT_EQ(error.description(),
                      "Process-Tap ließ sich nicht erzeugen (Status " + std::to_string(status) + ")");
        }
    }
    // The count is compared with its value just before, so earlier taps in this test cannot
    // disturb it. The inner block ends the tap's life at once.
    const int before = hardware.counters().tapsDestroyed;
    { auto tap = ProcessTap::makeGlobalExcluding({}); }
    EXPECT_EQ(hardware.counters().tapsDestroyed, before + 1);
}

TEST_F(AudioProcessTest, PermissionAnswersThroughThePrivacyDatabase) {
    EXPECT_EQ(SystemAudioPermission::status(), SystemAudioPermission::Status::authorized);
    hardware.setSystemAudioPermission(SimulatedHardware::Permission::denied);
    EXPECT_EQ(SystemAudioPermission::status(), SystemAudioPermission::Status::denied);
    std::optional<bool> granted;
    SystemAudioPermission::request([&](bool g) { granted = g; });
    // The answer is already there on the next line, so the callback has run by the time request
    // returns.
    EXPECT_EQ(granted, false);

    hardware.setSystemAudioPermission(SimulatedHardware::Permission::notDetermined);
    EXPECT_EQ(SystemAudioPermission::status(), SystemAudioPermission::Status::unknown);
    // Asking while undecided grants access in the simulation and stores the decision, so the
    // status afterwards is authorized. The variable still holds false from the denied request, so
    // true can only come from this callback.
    SystemAudioPermission::request([&](bool g) { granted = g; });
    EXPECT_EQ(granted, true);
    EXPECT_EQ(SystemAudioPermission::status(), SystemAudioPermission::Status::authorized);
}

}  // namespace
}  // namespace fw
