// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "App/Control/ControlServer.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "FerrowaveCore/HardwareDSP/HardwareDSPService.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Support/HardwareDSP/FakeMV7Transport.hpp"
#include "Support/HardwareDSP/MV7AudioDevice.hpp"

namespace fw::test {

/// A microphone DSP controller a test scripts: its link, its parameters and what it was asked to write.
class FakeDSPControl final : public HardwareDSPControl {
public:
    DSPLinkState link{DSPLinkState::Case::ready};
    std::vector<DSPParameterDescriptor> descriptors;
    ParameterStates states;
    bool refuse = false;
    std::vector<std::pair<std::string, DSPValue>> writes;
    std::vector<std::string> triggers;

    DSPLinkState linkState() const override { return link; }
    std::vector<DSPParameterDescriptor> parameterDescriptors() const override { return descriptors; }
    ParameterStates parameterStates() const override { return states; }
    bool setParameter(const DSPParameterID& id, const DSPValue& value) override {
        if (refuse) return false;
        writes.emplace_back(id.rawValue, value);
        return true;
    }
    bool triggerAction(const DSPParameterID& id) override {
        if (refuse) return false;
        triggers.push_back(id.rawValue);
        return true;
    }
};

/// One patch "P" loaded by a real device store from its file, on the simulated hardware: a microphone
/// playing a sine, a program, a microphone with its own DSP (a scripted MV7); a speaker with a settable volume and a
/// six-channel output with three pairs; a route from the microphone to the speaker; a group of
/// sources (the microphone) and one of outputs (the speaker); no card in a lane. Its device lists are refreshed.
class ControlServerTest : public DevicesStoreTest {
protected:
    static inline const UUID kPatch = *UUID::fromString("11111111-2222-4333-8444-555555555555");
    static inline const UUID kRoute = *UUID::fromString("AAAAAAAA-2222-4333-8444-555555555555");
    static inline const UUID kSourceGroup = *UUID::fromString("BBBBBBBB-2222-4333-8444-555555555555");
    static inline const UUID kSinkGroup = *UUID::fromString("CCCCCCCC-2222-4333-8444-555555555555");
    static constexpr const char* kProgram = "org.example.player1";

    ControlServerTest() {
        registerBuiltInAudioUnits();
        addDevice(inputDevice("mic"));
        HardwareDSPService::shared().setTransportFactory([this](const HIDDeviceMatch&) {
            return mv7Transports.emplace_back(std::make_shared<FakeMV7Transport>());
        });
        addDevice(mv7AudioInput("mv7"));
        SimulatedDeviceSpec speaker = outputDevice("spk");
        speaker.outputVolume = SimulatedDeviceSpec::masterVolume(0.8f);
        addDevice(speaker);
        addDevice(outputDevice("multi", 6));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));

        PatchEndpoint multi = device("multi");
        multi.pairCount = 3;
        writeDevicesFile(std::vector<PatchConfig>{PatchConfig{
            .id = kPatch,
            .name = "P",
            .sources = {device("mic"), program(kProgram), device("mv7")},
            .sinks = {device("spk"), multi},
            .routes = {RouteConfig{.id = kRoute, .fromSource = "mic", .toUID = "spk"}},
            .routesMigrated = true,
            .linkGroups = {LinkGroup{.id = kSourceGroup, .name = "Mikros", .memberUIDs = {"mic"}},
                           LinkGroup{.id = kSinkGroup, .name = "Boxen", .kind = LinkGroup::Kind::sink,
                                     .memberUIDs = {"spk"}}},
            // Past the own device's one lane: loading the patch gives it no lane cable.
            .cardColumns = CardColumns{{"source|mic", 3}, {"output|spk", 3}}}});
        devices = makeDevices();
        patch = devices->devices().front().get();
        devices->requestMicAndRefreshAll();
        VirtualTime::advance(std::chrono::milliseconds(600));
        options.dspControl = [this](const HardwareDSPStatusModel&) { return dsp; };
        options.listen = false;
    }

    ControlServer& server() {
        if (!server_) server_ = std::make_unique<ControlServer>(*devices, options);
        return *server_;
    }
    /// The next server() is made anew, for the device store of now.
    void resetServer() { server_.reset(); }

    static ControlCommandRequest command(std::string name, ControlCommandTarget target = {},
                                         std::optional<ControlCommandValue> value = std::nullopt) {
        if (target.patchId.isNil()) target.patchId = kPatch;
        return ControlCommandRequest{"r1", std::move(name), std::move(target), std::move(value)};
    }

    /// Runs the command: "" when it was applied, else "<status> <code> <message>".
    std::string run(const ControlCommandRequest& request) {
        try {
            server().execute(request, *devices);
            return "";
        } catch (const ControlServer::CommandFailure& failure) {
            return std::to_string(failure.status) + " " + failure.error.code + " " + failure.error.message;
        }
    }

    const PatchEndpoint& source(std::string_view uid) const {
        for (const auto& e : patch->sources())
            if (e.uid == uid) return e;
        throw std::out_of_range("no source");
    }
    const PatchEndpoint& sink(std::string_view uid) const {
        for (const auto& e : patch->sinks())
            if (e.uid == uid) return e;
        throw std::out_of_range("no sink");
    }
    const LinkGroup& group(const UUID& id) const {
        for (const auto& g : patch->linkGroups())
            if (g.id == id) return g;
        throw std::out_of_range("no group");
    }

    std::unique_ptr<DevicesStore> devices;
    GraphStore* patch = nullptr;
    std::shared_ptr<FakeDSPControl> dsp = std::make_shared<FakeDSPControl>();
    /// The scripted microphone behind "mv7", once its model connected it.
    std::vector<std::shared_ptr<FakeMV7Transport>> mv7Transports;
    ControlServer::Options options;

private:
    std::unique_ptr<ControlServer> server_;
};

}  // namespace fw::test
