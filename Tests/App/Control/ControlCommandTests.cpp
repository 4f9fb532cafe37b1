// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/Control/Support/ControlServerTestSupport.hpp"
#include "App/PatchModel/CuratedFilters.hpp"
#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::ControlServerTest;

// run() gives back an empty string for a command that was carried out, and otherwise the status,
// the code and the message in one string. The tests compare that whole string.
class ControlCommands : public ControlServerTest {};

// Up to 1 the value is a fader position that is cubed to a gain, so 0.5 becomes 0.5³ = 0.125.
// Above 1 it is the gain itself, as 1.5 shows. With the linear setting 0.5 stays 0.5. Values
// outside a target's range are cut to its end, not refused: a source ends at 2, a single output at
// 1.
TEST_F(ControlCommands, GainsFollowTheFaderTaperAndTheirRanges) {
    const auto sourceGain = [&] { return source("mic").gainL; };
    // The gain is read through a function because it has to be fetched after the command ran, not
    // when the table is built.
    const struct {
        ControlCommandRequest request;
        bool linear;
        std::function<float()> read;
        float expected;
    } cases[] = {
        {command("source.setGain", {.sourceId = "mic"}, 0.5), false, sourceGain, 0.125f},
        {command("source.setGain", {.sourceId = "mic"}, 0.5), true, sourceGain, 0.5f},
        {command("source.setGain", {.sourceId = "mic"}, 1.5), false, sourceGain, 1.5f},
        {command("source.setGain", {.sourceId = "mic"}, 3.0), false, sourceGain, 2.0f},
        {command("source.setGain", {.sourceId = "mic"}, -1.0), false, sourceGain, 0.0f},
        {command("sink.setGain", {.sinkId = "spk"}, 1.5), false, [&] { return patch->sinkMixGain("spk"); }, 1.0f},
        {command("route.setGain", {.routeId = kRoute}, 2.0), false, [&] { return patch->routes()[0].gain; }, 1.0f},
        {command("pair.setGain", {.sinkId = "multi", .pairIndex = 2}, 2.0), false,
         [&] { return patch->pairGain("multi", 2); }, 2.0f},
        {command("master.setGain", {}, 0.5), false, [&] { return patch->outputGain(); }, 0.125f},
        {command("master.adjustGain", {}, -5.0), false, [&] { return patch->outputGain(); }, 0.0f},
        {command("sink.setHardwareGain", {.sinkId = "spk"}, 1.7), false,
         [&] { return test::outputVolumes(*patch).at("spk"); }, 1.0f},
        {command("sink.setHardwareGain", {.sinkId = "spk"}, -0.2), false,
         [&] { return test::outputVolumes(*patch).at("spk"); }, 0.0f},
        {command("sink.setHardwareGain", {.sinkId = "spk"}, 0.5), false,
         [&] { return test::outputVolumes(*patch).at("spk"); }, 0.5f},
        // Groups move within 0…2, groups of outputs too.
        {command("sink.setGain", {.sinkId = "group:" + kSinkGroup.uuidString()}, 1.5), false,
         [&] { return group(kSinkGroup).gain; }, 1.5f},
    };
    // The cases share one patch and run in order, and one depends on that: master.adjustGain by −5
    // starts from what the case before it left and must stop at 0.
    for (const auto& c : cases) {
        // Set for each case, true or false, so that the linear case does not carry over to the
        // next one.
        UserDefaults::standard().set("gainTaperLinear", c.linear);
        EXPECT_EQ(run(c.request), "") << c.request.command;
        EXPECT_NEAR(c.read(), c.expected, 1e-5f) << c.request.command << " linear " << c.linear;
    }
    // The setting is shared by the whole process. Removing it brings back the cubic taper, which
    // the adjustments below rely on, and leaves nothing behind for other tests.
    UserDefaults::standard().remove("gainTaperLinear");

    // Adjusting starts from the fader of the louder channel.
    patch->setSourceChannelGain("mic", 0, 0.125f);
    // In fader positions the channels stand at 0.5 (0.5³ = 0.125) and 0.4 (0.4³ = 0.064). Adding
    // 0.1 to the louder one gives 0.6, and 0.6³ = 0.216. Starting from the quieter one would end
    // at 0.125 instead.
    patch->setSourceChannelGain("mic", 1, 0.064f);
    EXPECT_EQ(run(command("source.adjustGain", {.sourceId = "mic"}, 0.1)), "");
    EXPECT_NEAR(source("mic").gainL, 0.216f, 1e-5f);
    // The route's own adjustment can go above the 1 its set command stops at.
    EXPECT_EQ(run(command("route.setGain", {.routeId = kRoute}, 1.0)), "");
    // Above 1 fader and gain are the same number, so 1 + 0.25 is 1.25 with no cubing.
    EXPECT_EQ(run(command("route.adjustGain", {.routeId = kRoute}, 0.25)), "");
    EXPECT_NEAR(patch->routes()[0].gain, 1.25f, 1e-5f);
    // A group of outputs takes the mute addressed to sources.
    EXPECT_EQ(run(command("source.setMuted", {.sinkId = "group:" + kSinkGroup.uuidString()}, true)), "");
    EXPECT_TRUE(group(kSinkGroup).muted);
    // A source group is addressed through sourceId with the "group:" prefix and is adjusted on the
    // same scale, here from 1 to 1.5.
    EXPECT_EQ(run(command("source.adjustGain", {.sourceId = "group:" + kSourceGroup.uuidString()}, 0.5)), "");
    EXPECT_NEAR(group(kSourceGroup).gain, 1.5f, 1e-5f);
}

// The cases also pin down the order of the checks: a source that is gone is reported even when the
// value has the wrong type as well, and a pair without its sink is reported as a stale sink.
TEST_F(ControlCommands, RefusalsCarryTheirStatusCodeAndMessageAndChangeNothing) {
    // This group exists, so the refusals that use it come from the command and not from a missing
    // target. The name hides the fixture's group() within this test.
    const std::string group = "group:" + kSourceGroup.uuidString();
    const std::string staleSource = "404 target_stale The selected source no longer exists.";
    const std::string staleSink = "404 target_stale The selected sink no longer exists.";
    const std::string stalePair = "404 target_stale The selected channel pair no longer exists.";
    const std::string needsBool = "422 invalid_value This command requires a boolean value.";
    const std::string needsNumber = "422 invalid_value This command requires a finite numeric value.";
    // Values are not converted: the string "0.5" is no number and 1.0 is no boolean. Command names
    // are case-sensitive. The output "multi" takes pair 2 in the test above but not 3, −1 or a
    // missing index.
    const struct {
        ControlCommandRequest request;
        std::string expected;
    } cases[] = {
        {command("source.setGain", {.patchId = UUID::random(), .sourceId = "mic"}, 0.5),
         "404 patch_not_found The selected patch no longer exists."},
        {command("Source.setGain", {.sourceId = "mic"}, 0.5), "400 unknown_command Unknown v1 command: Source.setGain"},
        {command("source.setGain", {.sourceId = "gone"}, std::string("x")), staleSource},
        {command("source.setGain", {.sourceId = "group:not-a-uuid"}, 0.5), staleSource},
        {command("source.setGain", {.sourceId = "mic"}), needsNumber},
        {command("source.setGain", {.sourceId = "mic"}, std::string("0.5")), needsNumber},
        {command("source.setGain", {.sourceId = "mic"}, std::numeric_limits<double>::infinity()), needsNumber},
        {command("source.setMuted", {.sourceId = "mic"}, 1.0), needsBool},
        {command("source.setEchoCancel", {.sourceId = kProgram}),
         "409 unsupported_source Echo cancellation needs a device source."},
        {command("sink.setHardwareGain", {.sinkId = "multi"}, 0.5),
         "409 hardware_gain_unavailable The selected output has no hardware gain control."},
        {command("sink.setHardwareMuted", {.sinkId = "multi"}, true),
         "409 hardware_mute_unavailable The selected output has no hardware gain control."},
        {command("pair.setGain", {.pairIndex = 0}, 1.0), staleSink},
        {command("pair.setGain", {.sinkId = "multi", .pairIndex = -1}, 1.0), stalePair},
        {command("pair.setGain", {.sinkId = "multi", .pairIndex = 3}, 1.0), stalePair},
        {command("pair.setGain", {.sinkId = "multi"}, 1.0), stalePair},
        {command("chain.setEnabled", {.chainId = UUID::random()}, true),
         "404 target_stale The selected chain no longer exists."},
        {command("route.setMuted", {.routeId = UUID::random()}, true),
         "404 target_stale The selected route no longer exists."},
        {command("filter.setEnabled", {.filterId = UUID::random()}, true),
         "404 target_stale The selected filter no longer exists."},
        {command("patch.setRunning", {.sourceId = group}, true),
         "409 unsupported_for_group Link groups only support gain and mute commands."},
        {command("source.setEnabled", {.sourceId = group}, true),
         "409 unsupported_for_group Link groups only support gain and mute commands."},
        {command("sink.setGain", {.sinkId = "group:" + UUID::random().uuidString()}, 1.0),
         "404 target_stale The selected link group no longer exists."},
        {command("hardwareDSP.setParameter", {.sourceId = "mic", .dspParameterId = "standard.monitorVolume"}, 0.0),
         "404 target_stale The selected source has no hardware DSP controller."},
    };
    // Both are taken before the first refusal, so one comparison after the loop covers all cases
    // together.
    const std::uint64_t revision = devices->controlRevision();
    const PatchConfig before = patch->snapshot();
    for (const auto& c : cases) EXPECT_EQ(run(c.request), c.expected) << c.request.command;
    // The revision is checked besides the content, since a command could count as a change and yet
    // leave the same values behind.
    EXPECT_EQ(devices->controlRevision(), revision);
    EXPECT_EQ(Json(patch->snapshot()), Json(before));
}

// Follows the commands through to the simulated speaker, so a gain that is stored but never
// applied to the sound would fail here.
TEST_F(ControlCommands, RunningAPatchIsHeardAtTheSpeakerAndItsGainChangesWhatIsHeard) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    EXPECT_EQ(run(command("patch.setRunning", {}, true)), "");
    VirtualTime::advance(3s);  // past the restart that follows the driver's first device list
    // The levels below mean nothing unless the patch runs, so the test ends here if it does not.
    ASSERT_TRUE(patch->isRunning());
    // The level at full gain is kept as the reference for the one after the change.
    const float full = hardware.outputLevel("spk", 0, 4800);
    EXPECT_NEAR(full, kSineRMS, 0.01f);
    EXPECT_EQ(run(command("source.setGain", {.sourceId = "mic"}, 0.5)), "");
    // The new gain shows only in sound played after the command, so time has to pass before the
    // level is measured again. The fader at 0.5 leaves 0.5³ = 0.125 of the reference.
    VirtualTime::advance(200ms);
    EXPECT_NEAR(hardware.outputLevel("spk", 0, 4800), full * 0.125f, 0.005f);
    // Starting a running patch again changes nothing.
    EXPECT_EQ(run(command("patch.setRunning", {}, true)), "");
    EXPECT_TRUE(patch->isRunning());
    EXPECT_EQ(run(command("patch.setRunning", {}, false)), "");
    // Stopping takes effect within the command: no time is advanced before this check.
    EXPECT_FALSE(patch->isRunning());
}

TEST_F(ControlCommands, FilterCommandsAndTheHoldLease) {
    patch->addChain();
    const UUID chain = patch->chains().back().id;
    patch->addCuratedFilter(CuratedFilters::klangfarbe(), chain);
    // Each id is read right after its add, while the new slot is still the last one of the last
    // chain.
    const UUID knob = patch->chains().back().slots.back().id;
    patch->addFilter(AudioUnitDescriptor::highPass(), chain);
    const UUID highPass = patch->chains().back().slots.back().id;
    // A slot whose unit has not loaded yet cannot be held, but can be let go.
    EXPECT_EQ(run(command("filter.hold", {.filterId = highPass}, true)),
              "409 unit_loading The selected filter is not loaded yet.");
    EXPECT_EQ(run(command("filter.hold", {.filterId = highPass}, false)), "");
    // Gives the unit time to load. The lambda below uses effectUnit() without a check, so the test
    // must end here if there is none.
    VirtualTime::advance(400ms);
    ASSERT_TRUE(patch->effectUnit(highPass));

    // The filter exists but not in the chain named with it. A chainId that is given has to match,
    // while the other commands here leave it out.
    EXPECT_EQ(run(command("filter.setEnabled", {.chainId = UUID::random(), .filterId = highPass}, false)),
              "404 target_stale The selected filter no longer exists.");
    // Leaves the high-pass switched off for the rest of the test. The hold checks below need that,
    // as a hold shows only on a filter that is otherwise bypassed.
    EXPECT_EQ(run(command("filter.setEnabled", {.chainId = chain, .filterId = highPass}, false)), "");
    EXPECT_FALSE(patch->chains().back().slots.back().enabled);

    // A parameterId of nothing but white space counts as missing, and this is found before the
    // value, which is no number either.
    EXPECT_EQ(run(command("filter.setParameter", {.filterId = knob, .parameterId = " \n"}, std::string("x"))),
              "422 invalid_target A filter parameterId is required.");
    // Parameter values are used as they are, without the fader's taper: 0.25 + 0.1 is read back as
    // 0.35.
    EXPECT_EQ(run(command("filter.setParameter", {.filterId = knob, .parameterId = "macro"}, 0.25)), "");
    EXPECT_EQ(run(command("filter.adjustParameter", {.filterId = knob, .parameterId = "macro"}, 0.1)), "");
    EXPECT_NEAR(*patch->filterParameterValue(knob, "macro"), 0.35f, 0.01f);
    EXPECT_EQ(run(command("filter.setParameter", {.filterId = knob, .parameterId = "999"}, 1.0)),
              "409 parameter_unavailable The selected filter parameter is not loaded or no longer exists.");
    EXPECT_EQ(run(command("filter.adjustParameter", {.filterId = knob, .parameterId = "999"}, 1.0)),
              "409 parameter_unavailable The selected filter parameter is not loaded or no longer exists.");

    // The switched-off high-pass is heard while held; a renewal at 2 s carries the hold to 5 s.
    const auto bypassed = [&] { return patch->effectUnit(highPass)->audioUnit()->shouldBypassEffect(); };
    ASSERT_TRUE(bypassed());
    // A hold lasts 3 s from its latest command. The first one would end at 3 s, and the renewal at
    // 2 s moves that to 5 s. The checks sit on both sides of it, at 4.9 s and 5.1 s.
    EXPECT_EQ(run(command("filter.hold", {.filterId = highPass}, true)), "");
    EXPECT_FALSE(bypassed());
    VirtualTime::advance(2s);
    EXPECT_EQ(run(command("filter.hold", {.filterId = highPass}, true)), "");
    VirtualTime::advance(2900ms);
    EXPECT_FALSE(bypassed());
    VirtualTime::advance(200ms);
    EXPECT_TRUE(bypassed());
    // An expired lease has to be removed as well, not just lose its effect.
    EXPECT_TRUE(server().filterHoldLeases().empty());

    // Letting go ends the hold at once and leaves no lease.
    EXPECT_EQ(run(command("filter.hold", {.filterId = highPass}, true)), "");
    // No time passes between the hold and its release, so the bypass returns through the command
    // and not because the lease ran out.
    EXPECT_EQ(run(command("filter.hold", {.filterId = highPass}, false)), "");
    EXPECT_TRUE(bypassed());
    EXPECT_TRUE(server().filterHoldLeases().empty());

    // A lease whose patch went ends without effect.
    EXPECT_EQ(run(command("filter.hold", {.filterId = highPass}, true)), "");
    // The patch is removed while the lease still runs. From here on neither the patch nor the
    // bypass lambda may be used.
    devices->remove(kPatch);
    // Goes past the 3 s of the lease, so that its end comes when there is no patch left to switch
    // back.
    VirtualTime::advance(4s);
    EXPECT_TRUE(server().filterHoldLeases().empty());
}

TEST_F(ControlCommands, HardwareDSPCommandsCheckTheParameterTheLinkAndTheValue) {
    const DSPParameterID volume{"standard.monitorVolume"};
    // One parameter of each kind, and a last one marked as not writable. The commands answer for
    // that one as if it did not exist.
    dsp->descriptors = {
        {volume, "Monitor", DSPParameterKind::continuous(-24, 0, 1, "dB"), "Ausgang"},
        {{"standard.mode"}, "Modus", DSPParameterKind::choice({"auto", "manual"}), "Modus"},
        {{"standard.mute"}, "Stumm", DSPParameterKind::toggle(), "Ausgang"},
        {{"standard.identify"}, "Finden", DSPParameterKind::action(), "Gerät"},
        {{"standard.readOnly"}, "Nur lesen", DSPParameterKind::toggle(), "Gerät", false},
    };
    // The confirmed value is where an adjustment starts as long as no write is pending.
    dsp->states[volume] = DSPParameterState{.confirmed = -3.0};
    const auto dspCommand = [&](std::string name, std::string parameter, std::optional<ControlCommandValue> value) {
        return command(std::move(name), {.sourceId = "mv7", .dspParameterId = std::move(parameter)}, std::move(value));
    };
    const std::string outOfRange = "422 invalid_value The DSP value is outside the supported range.";
    // The range is −24 to 0, so 0.5 is already outside. Choices must match exactly: "Auto" is not
    // "auto", and an empty string has a message of its own. Setting an action is answered with the
    // command to use instead, although no value was given either.
    const struct {
        ControlCommandRequest request;
        std::string expected;
    } refusals[] = {
        {dspCommand("hardwareDSP.setParameter", "standard.readOnly", true),
         "404 target_stale The selected hardware DSP parameter no longer exists."},
        {dspCommand("hardwareDSP.setParameter", "standard.unknown", true),
         "404 target_stale The selected hardware DSP parameter no longer exists."},
        {dspCommand("hardwareDSP.setParameter", "standard.monitorVolume", 0.5), outOfRange},
        {dspCommand("hardwareDSP.setParameter", "standard.monitorVolume", true),
         "422 invalid_value This command requires a finite numeric value."},
        {dspCommand("hardwareDSP.setParameter", "standard.mode", std::string("")),
         "422 invalid_value This command requires a non-empty string value."},
        {dspCommand("hardwareDSP.setParameter", "standard.mode", std::string("Auto")),
         "422 invalid_value The DSP choice is not supported."},
        {dspCommand("hardwareDSP.setParameter", "standard.mute", 1.0),
         "422 invalid_value This command requires a boolean value."},
        {dspCommand("hardwareDSP.setParameter", "standard.identify", std::nullopt),
         "422 invalid_value Use hardwareDSP.triggerAction for action parameters."},
        {dspCommand("hardwareDSP.adjustParameter", "standard.mute", 1.0),
         "422 invalid_value Only continuous DSP parameters can be adjusted."},
        {dspCommand("hardwareDSP.triggerAction", "standard.mute", std::nullopt),
         "422 invalid_action The selected DSP parameter is not an action."},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(run(c.request), c.expected) << c.request.target.dspParameterId.value();
    // The refusals must come before the controller is reached, so not even an attempted write may
    // be recorded.
    EXPECT_TRUE(dsp->writes.empty());

    // The end of the range itself is allowed.
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.monitorVolume", 0.0)), "");
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.mode", std::string("manual"))), "");
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.mute", true)), "");
    // An adjustment beyond the range is cut to its end, where setting such a value is refused.
    // From the confirmed −3, 5 more would be 2 and becomes 0. In the next line a step of −30 would
    // pass −24 even from the top, so −24 is written.
    EXPECT_EQ(run(dspCommand("hardwareDSP.adjustParameter", "standard.monitorVolume", 5.0)), "");
    EXPECT_EQ(run(dspCommand("hardwareDSP.adjustParameter", "standard.monitorVolume", -30.0)), "");
    // A write still pending is adjusted, not the confirmed value.
    dsp->states[volume].pending = -10.0;
    // From the pending −10 this gives −8. From the confirmed −3 it would have been −1.
    EXPECT_EQ(run(dspCommand("hardwareDSP.adjustParameter", "standard.monitorVolume", 2.0)), "");
    EXPECT_EQ(run(dspCommand("hardwareDSP.triggerAction", "standard.identify", std::nullopt)), "");
    using W = std::pair<std::string, DSPValue>;
    // The list is compared in order and in full, so an extra write would fail too. The action is
    // missing from it because triggers are recorded separately.
    EXPECT_THAT(dsp->writes, ::testing::ElementsAre(W{"standard.monitorVolume", 0.0},
                                                    W{"standard.mode", std::string("manual")},
                                                    W{"standard.mute", true}, W{"standard.monitorVolume", 0.0},
                                                    W{"standard.monitorVolume", -24.0},
                                                    W{"standard.monitorVolume", -8.0}));
    EXPECT_THAT(dsp->triggers, ::testing::ElementsAre("standard.identify"));

    // Now the controller itself says no to commands that pass the checks before it. For an action
    // the answer is the same as for a parameter that is none.
    dsp->refuse = true;
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.mute", false)),
              "422 invalid_value The value is not supported by this hardware DSP parameter.");
    EXPECT_EQ(run(dspCommand("hardwareDSP.triggerAction", "standard.identify", std::nullopt)),
              "422 invalid_action The selected DSP parameter is not an action.");
    // The link is checked before the value.
    dsp->link = DSPLinkState{DSPLinkState::Case::syncing};
    // The value is out of range as well, so the answer shows which of the two checks comes first.
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.monitorVolume", 0.5)),
              "409 dsp_not_ready The hardware DSP is not ready.");
}

// The commands on the microphone itself: checked against its parameter table, written paced and
// confirmed by the device.
TEST_F(ControlCommands, HardwareDSPCommandsReachTheMicrophone) {
    options.dspControl = HardwareDSPControl::of;
    const auto dspCommand = [&](std::string name, std::string parameter, std::optional<ControlCommandValue> value) {
        return command(std::move(name), {.sourceId = "mv7", .dspParameterId = std::move(parameter)}, std::move(value));
    };
    // Time for the connection to the microphone to come up. The check after it guards the access
    // to the first transport.
    VirtualTime::advance(1s);
    ASSERT_EQ(mv7Transports.size(), 1u);
    test::ScriptedMV7& microphone = *mv7Transports[0]->microphone;

    // The commands are accepted one after another with no time between them. An empty answer means
    // that the write was taken on, not that the microphone already has the value.
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.monitorVolume", -8.0)), "");
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.compressor", std::string("heavy"))), "");
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.limiter", true)), "");
    EXPECT_EQ(run(dspCommand("hardwareDSP.adjustParameter", "standard.inputGain", 3.0)), "");
    EXPECT_EQ(run(dspCommand("hardwareDSP.triggerAction", "standard.identify", std::nullopt)), "");
    // Both refusals come from the parameter table at once, while the writes above are still under
    // way.
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.inputGain", 40.0)),
              "422 invalid_value The DSP value is outside the supported range.");
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.eqProfile", std::string("loud"))),
              "422 invalid_value The DSP choice is not supported.");
    // The writes go out paced, so the microphone's own values can be compared only after this.
    VirtualTime::advance(1s);
    EXPECT_EQ(microphone.volume, -8);
    // The microphone holds numbers where the commands use names and booleans: "heavy" arrives as
    // 3, and the limiter's true as 1.
    EXPECT_EQ(microphone.compressor, 3);
    EXPECT_EQ(microphone.limiter, 1);
    // The result is 3 above a start of 12.5. Both have exact binary values, so the comparison
    // needs no tolerance.
    EXPECT_EQ(microphone.inputGain, 15.5);
    EXPECT_EQ(microphone.identified, 1);
    const auto model = patch->hardwareDSPModel("mv7");
    ASSERT_TRUE(model);
    // The model must show what the microphone now holds, not just what was asked of it.
    EXPECT_EQ(model->state().monitorVolumeDB, -8);
    // A pending value left on any parameter would mean that its write was never confirmed.
    for (const auto& [id, state] : HardwareDSPControl::of(*model)->parameterStates())
        EXPECT_EQ(state.pending, std::nullopt) << id.rawValue;

    // After the unplugging a short time passes so that the loss is noticed. The value sent next is
    // a valid one, so the refusal can only come from the link.
    mv7Transports[0]->detach();
    VirtualTime::advance(10ms);
    EXPECT_EQ(run(dspCommand("hardwareDSP.setParameter", "standard.limiter", false)),
              "409 dsp_not_ready The hardware DSP is not ready.");
}

}  // namespace
}  // namespace fw
