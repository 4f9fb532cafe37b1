// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "App/Control/ControlErrorPayload.hpp"
#include "Foundation/UUID.hpp"

// Version 1 of the control API: the records a controller reads (the state snapshot, the two answer
// envelopes, the discovery file) and the command it sends. Written records are compact JSON with their
// keys sorted at every depth and no null; a command is read strictly (a missing, null or mistyped
// required key, a malformed UUID or a fractional index makes it unreadable).
namespace fw {

/// How a controller shows an element and where it fetches the picture.
struct ControlIconDescriptor {
    /// "standard" (a symbol name), "application" (a program by its id) or "custom" (a user's icon).
    std::string kind;
    std::string key;
    std::optional<std::string> tint;
    /// "/v1/icons/<asset id>.png".
    std::string assetPath;
    int pixelSize = 144;

    friend bool operator==(const ControlIconDescriptor&, const ControlIconDescriptor&) = default;
};

struct ControlMasterState {
    float gain = 0;
    float gainMax = 1;
    bool muted = false;
    std::vector<float> levels;
    std::vector<float> preLevels;

    friend bool operator==(const ControlMasterState&, const ControlMasterState&) = default;
};

/// A value of a hardware DSP parameter, written as its bare JSON value.
using ControlStateValue = std::variant<bool, double, std::string, std::int64_t>;

struct ControlDSPDeviceIdentity {
    int vendorID = 0;
    int productID = 0;
    std::optional<std::string> serialNumber;
    std::optional<std::string> locationID;
    std::optional<std::string> registryEntryID;
    std::optional<std::string> instanceKey;

    friend bool operator==(const ControlDSPDeviceIdentity&, const ControlDSPDeviceIdentity&) = default;
};

struct ControlDSPParameterState {
    std::string id;
    std::string name;
    std::string group;
    /// "continuous", "choice", "toggle" or "action".
    std::string kind;
    bool writable = false;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> step;
    std::optional<std::string> unit;
    std::optional<std::vector<std::string>> choices;
    std::optional<ControlStateValue> value;
    std::optional<ControlStateValue> pendingValue;
    std::optional<std::string> error;

    friend bool operator==(const ControlDSPParameterState&, const ControlDSPParameterState&) = default;
};

struct ControlHardwareDSPState {
    std::string adapterID;
    /// "hid", "usb" or "midi".
    std::string transport;
    /// The link: "disconnected" … "ready" or "failed".
    std::string status;
    std::optional<std::string> statusMessage;
    std::uint64_t connectionGeneration = 0;
    std::optional<ControlDSPDeviceIdentity> device;
    std::vector<ControlDSPParameterState> parameters;

    friend bool operator==(const ControlHardwareDSPState&, const ControlHardwareDSPState&) = default;
};

/// One source of a patch, or one link group of sources.
struct ControlSourceState {
    std::string id;
    std::string uid;
    std::string name;
    /// "device", "app", "airplay" or "group".
    std::string kind;
    bool enabled = false;
    bool connected = false;
    float gain = 0;
    float gainMax = 1;
    bool muted = false;
    float level = 0;
    std::vector<float> levels;
    std::vector<float> preLevels;
    ControlIconDescriptor icon;
    std::optional<ControlHardwareDSPState> hardwareDSP;
    std::optional<bool> echoCancel;

    friend bool operator==(const ControlSourceState&, const ControlSourceState&) = default;
};

struct ControlPairState {
    std::string id;
    std::int64_t index = 0;
    std::string name;
    float gain = 0;
    float gainMax = 1;
    bool muted = false;
    std::vector<float> levels;
    ControlIconDescriptor icon;

    friend bool operator==(const ControlPairState&, const ControlPairState&) = default;
};

/// One output of a patch, or one link group of outputs.
struct ControlSinkState {
    std::string id;
    std::string uid;
    std::string name;
    bool enabled = false;
    bool connected = false;
    float gain = 0;
    float gainMax = 1;
    bool muted = false;
    std::optional<float> hardwareGain;
    std::optional<bool> hardwareMuted;
    bool hardwareGainSupported = false;
    std::vector<float> levels;
    std::vector<float> preLevels;
    std::vector<ControlPairState> pairs;
    ControlIconDescriptor icon;
    /// "patchDevice", "group" or "output".
    std::string role;

    friend bool operator==(const ControlSinkState&, const ControlSinkState&) = default;
};

struct ControlFilterParameterState {
    std::string id;
    std::string name;
    /// "continuous" or "choice".
    std::string kind;
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    std::optional<double> step;
    std::optional<std::string> unit;
    std::optional<std::vector<std::string>> choices;
    bool writable = false;

    friend bool operator==(const ControlFilterParameterState&, const ControlFilterParameterState&) = default;
};

struct ControlFilterState {
    UUID id;
    std::string name;
    bool enabled = false;
    bool loaded = false;
    std::optional<std::string> curatedID;
    std::vector<ControlFilterParameterState> parameters;
    ControlIconDescriptor icon;

    friend bool operator==(const ControlFilterState&, const ControlFilterState&) = default;
};

struct ControlChainState {
    UUID id;
    std::string name;
    bool enabled = false;
    std::vector<ControlFilterState> filters;

    friend bool operator==(const ControlChainState&, const ControlChainState&) = default;
};

struct ControlRouteState {
    UUID id;
    std::optional<std::string> fromSourceId;
    std::optional<UUID> fromChainId;
    std::optional<std::int64_t> fromPair;
    std::string fromChannel;
    std::string toSinkId;
    std::int64_t toPair = 0;
    std::string toChannel;
    float gain = 0;
    bool muted = false;

    friend bool operator==(const ControlRouteState&, const ControlRouteState&) = default;
};

struct ControlPatchState {
    UUID id;
    std::string name;
    bool running = false;
    bool bypassed = false;
    ControlIconDescriptor icon;
    ControlMasterState master;
    std::vector<ControlSourceState> sources;
    std::vector<ControlSinkState> sinks;
    std::vector<ControlChainState> chains;
    std::vector<ControlRouteState> routes;

    friend bool operator==(const ControlPatchState&, const ControlPatchState&) = default;
};

/// The snapshot of every patch.
struct ControlState {
    std::int64_t apiVersion = 1;
    std::uint64_t revision = 0;
    std::string accentHex;
    std::vector<ControlPatchState> patches;

    friend bool operator==(const ControlState&, const ControlState&) = default;
};

/// The argument of a command: a bool, a number or a string, read from the bare JSON value.
using ControlCommandValue = std::variant<bool, double, std::string>;

struct ControlCommandTarget {
    UUID patchId;
    std::optional<std::string> sourceId;
    std::optional<std::string> sinkId;
    std::optional<UUID> chainId;
    std::optional<UUID> filterId;
    std::optional<std::int64_t> pairIndex;
    std::optional<UUID> routeId;
    std::optional<std::string> parameterId;
    std::optional<std::string> dspParameterId;

    friend bool operator==(const ControlCommandTarget&, const ControlCommandTarget&) = default;
};

/// The body of POST "/v1/commands".
struct ControlCommandRequest {
    std::string requestId;
    std::string command;
    ControlCommandTarget target;
    std::optional<ControlCommandValue> value;

    friend bool operator==(const ControlCommandRequest&, const ControlCommandRequest&) = default;

    /// The body read strictly; nothing when it does not match the contract.
    static std::optional<ControlCommandRequest> read(std::string_view body);
};

struct ControlSuccessResponse {
    bool ok = true;
    std::uint64_t revision = 0;
    std::optional<ControlState> state;
};

struct ControlErrorResponse {
    bool ok = false;
    ControlErrorPayload error;
};

/// The discovery file "control.json".
struct ControlDiscovery {
    std::int64_t apiVersion = 1;
    std::int64_t port = 43218;
    std::string token;
};

/// The JSON bytes of a written record. Throw ControlJSONWriter::EncodingFailure on a number that is
/// not finite.
namespace ControlProtocol {
std::string encode(const ControlState& state);
std::string encode(const ControlSuccessResponse& response);
std::string encode(const ControlErrorResponse& response);
/// Keys in the record's own order (the file's readers must not depend on any).
std::string encode(const ControlDiscovery& discovery);
}  // namespace ControlProtocol

}  // namespace fw
