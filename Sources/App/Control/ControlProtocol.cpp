// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlProtocol.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "App/Control/ControlJSONWriter.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/Json.hpp"

namespace fw {

namespace {

// Each writer puts its keys in ascending order by hand: the records are fixed, and walking them
// straight into text keeps the polled snapshot cheap.
using Writer = ControlJSONWriter;

// A missing optional writes neither key nor value, which is how the records stay free of null.
// When a value is present the key goes out first, so put must write exactly one JSON value and no
// key of its own.
template <typename T, typename Put>
void putIfPresent(Writer& w, std::string_view key, const std::optional<T>& value, Put put) {
    // Tests whether a value is held, not what it is: an optional bool holding false, or a number
    // holding 0, passes and is written.
    if (!value) return;
    w.key(key);
    put(*value);
}

void putString(Writer& w, std::string_view key, std::string_view value) {
    w.key(key);
    w.string(value);
}

// A present but empty text is still written, as an empty JSON string; a missing one drops the key.
void putOptionalString(Writer& w, std::string_view key, const std::optional<std::string>& value) {
    putIfPresent(w, key, value, [&](const std::string& text) { w.string(text); });
}

void putBool(Writer& w, std::string_view key, bool value) {
    w.key(key);
    w.boolean(value);
}

// Goes through float32, not float64, because widening changes the number to print: 0.1f as a
// double is 0.10000000149011612.
void putFloat(Writer& w, std::string_view key, float value) {
    w.key(key);
    w.float32(value);
}

// The key is written even when the vector is empty, so a reader gets an empty array and not a
// missing key.
void putFloats(Writer& w, std::string_view key, const std::vector<float>& values) {
    w.key(key);
    w.beginArray();
    for (const float value : values) w.float32(value);
    w.endArray();
}

// Takes no key, unlike its neighbours: its callers run it inside putIfPresent, which has already
// written one.
void putStrings(Writer& w, const std::vector<std::string>& values) {
    w.beginArray();
    for (const auto& value : values) w.string(value);
    w.endArray();
}

void putUUID(Writer& w, std::string_view key, const UUID& id) {
    putString(w, key, id.uuidString());
}

// Like the other write overloads, this puts out a bare object. The caller must have written the
// key, or be inside an array, beforehand. The keys follow the alphabet, not the order of the
// fields in the struct, so a new field has to be slotted in by its name.
void write(Writer& w, const ControlIconDescriptor& icon) {
    w.beginObject();
    putString(w, "assetPath", icon.assetPath);
    putString(w, "key", icon.key);
    putString(w, "kind", icon.kind);
    w.key("pixelSize");
    w.integer(icon.pixelSize);
    putOptionalString(w, "tint", icon.tint);
    w.endObject();
}

void write(Writer& w, const ControlStateValue& value) {
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            // The decay is needed because payload arrives as a const reference, and without it
            // none of the comparisons would match. The last branch stands for std::int64_t, so an
            // integer 2 goes to integer and a double 2.0 to float64. A type added to the variant
            // would land in that last branch unless it gets a test of its own.
            if constexpr (std::is_same_v<T, bool>) w.boolean(payload);
            else if constexpr (std::is_same_v<T, double>) w.float64(payload);
            else if constexpr (std::is_same_v<T, std::string>) w.string(payload);
            else w.integer(payload);
        },
        value);
}

void write(Writer& w, const ControlDSPDeviceIdentity& device) {
    w.beginObject();
    putOptionalString(w, "instanceKey", device.instanceKey);
    putOptionalString(w, "locationID", device.locationID);
    w.key("productID");
    w.integer(device.productID);
    putOptionalString(w, "registryEntryID", device.registryEntryID);
    putOptionalString(w, "serialNumber", device.serialNumber);
    w.key("vendorID");
    w.integer(device.vendorID);
    w.endObject();
}

void write(Writer& w, const ControlDSPParameterState& parameter) {
    // One lambda serves the three optional numbers and the other serves both value and
    // pendingValue, so the current and the pending value share one JSON form.
    const auto number = [&](double value) { w.float64(value); };
    const auto value = [&](const ControlStateValue& v) { write(w, v); };
    w.beginObject();
    putIfPresent(w, "choices", parameter.choices, [&](const auto& choices) { putStrings(w, choices); });
    putOptionalString(w, "error", parameter.error);
    putString(w, "group", parameter.group);
    putString(w, "id", parameter.id);
    putString(w, "kind", parameter.kind);
    putIfPresent(w, "maximum", parameter.maximum, number);
    putIfPresent(w, "minimum", parameter.minimum, number);
    putString(w, "name", parameter.name);
    // value and pendingValue are separate optionals, so a parameter can be written with either,
    // both or neither. Sorting puts them apart: pendingValue follows name, value follows unit.
    putIfPresent(w, "pendingValue", parameter.pendingValue, value);
    putIfPresent(w, "step", parameter.step, number);
    putOptionalString(w, "unit", parameter.unit);
    putIfPresent(w, "value", parameter.value, value);
    putBool(w, "writable", parameter.writable);
    w.endObject();
}

void write(Writer& w, const ControlHardwareDSPState& dsp) {
    w.beginObject();
    putString(w, "adapterID", dsp.adapterID);
    w.key("connectionGeneration");
    // The counter is an unsigned 64-bit number, so it takes the unsigned writer call; the signed
    // range ends at 9223372036854775807.
    w.unsignedInteger(dsp.connectionGeneration);
    putIfPresent(w, "device", dsp.device, [&](const auto& device) { write(w, device); });
    w.key("parameters");
    w.beginArray();
    // Sorting applies to keys alone. Array elements keep the order of the vector, here and in the
    // other lists.
    for (const auto& parameter : dsp.parameters) write(w, parameter);
    w.endArray();
    putString(w, "status", dsp.status);
    putOptionalString(w, "statusMessage", dsp.statusMessage);
    putString(w, "transport", dsp.transport);
    w.endObject();
}

void write(Writer& w, const ControlSourceState& source) {
    w.beginObject();
    putBool(w, "connected", source.connected);
    // Three cases reach the reader: no key when echoCancel holds nothing, otherwise true or false.
    putIfPresent(w, "echoCancel", source.echoCancel, [&](bool on) { w.boolean(on); });
    putBool(w, "enabled", source.enabled);
    putFloat(w, "gain", source.gain);
    // A key that is a prefix of another sorts before it: gain before gainMax here, and level
    // before levels below.
    putFloat(w, "gainMax", source.gainMax);
    putIfPresent(w, "hardwareDSP", source.hardwareDSP, [&](const auto& dsp) { write(w, dsp); });
    w.key("icon");
    write(w, source.icon);
    putString(w, "id", source.id);
    putString(w, "kind", source.kind);
    putFloat(w, "level", source.level);
    putFloats(w, "levels", source.levels);
    putBool(w, "muted", source.muted);
    putString(w, "name", source.name);
    putFloats(w, "preLevels", source.preLevels);
    putString(w, "uid", source.uid);
    w.endObject();
}

// The order of the middle keys is settled by their second letter: icon, id, index.
void write(Writer& w, const ControlPairState& pair) {
    w.beginObject();
    putFloat(w, "gain", pair.gain);
    putFloat(w, "gainMax", pair.gainMax);
    w.key("icon");
    write(w, pair.icon);
    putString(w, "id", pair.id);
    w.key("index");
    w.integer(pair.index);
    putFloats(w, "levels", pair.levels);
    putBool(w, "muted", pair.muted);
    putString(w, "name", pair.name);
    w.endObject();
}

void write(Writer& w, const ControlSinkState& sink) {
    w.beginObject();
    putBool(w, "connected", sink.connected);
    putBool(w, "enabled", sink.enabled);
    putFloat(w, "gain", sink.gain);
    putFloat(w, "gainMax", sink.gainMax);
    // The gain key is left out when there is no reading, while hardwareGainSupported below is
    // written in either case, so a reader can tell an unsupported control from a supported one
    // without a value.
    putIfPresent(w, "hardwareGain", sink.hardwareGain, [&](float gain) { w.float32(gain); });
    putBool(w, "hardwareGainSupported", sink.hardwareGainSupported);
    putIfPresent(w, "hardwareMuted", sink.hardwareMuted, [&](bool muted) { w.boolean(muted); });
    w.key("icon");
    write(w, sink.icon);
    putString(w, "id", sink.id);
    putFloats(w, "levels", sink.levels);
    putBool(w, "muted", sink.muted);
    putString(w, "name", sink.name);
    // Pairs are nested whole inside their sink. A sink without pairs gives an empty array, since
    // the loop runs zero times between begin and end.
    w.key("pairs");
    w.beginArray();
    for (const auto& pair : sink.pairs) write(w, pair);
    w.endArray();
    putFloats(w, "preLevels", sink.preLevels);
    putString(w, "role", sink.role);
    putString(w, "uid", sink.uid);
    w.endObject();
}

void write(Writer& w, const ControlFilterParameterState& parameter) {
    w.beginObject();
    putIfPresent(w, "choices", parameter.choices, [&](const auto& choices) { putStrings(w, choices); });
    putString(w, "id", parameter.id);
    putString(w, "kind", parameter.kind);
    // Minimum, maximum and value are plain doubles here and appear in every filter parameter; in a
    // hardware DSP parameter the same three keys are optional.
    w.key("maximum");
    w.float64(parameter.maximum);
    w.key("minimum");
    w.float64(parameter.minimum);
    putString(w, "name", parameter.name);
    putIfPresent(w, "step", parameter.step, [&](double step) { w.float64(step); });
    putOptionalString(w, "unit", parameter.unit);
    w.key("value");
    w.float64(parameter.value);
    putBool(w, "writable", parameter.writable);
    w.endObject();
}

void write(Writer& w, const ControlFilterState& filter) {
    w.beginObject();
    putOptionalString(w, "curatedID", filter.curatedID);
    putBool(w, "enabled", filter.enabled);
    w.key("icon");
    write(w, filter.icon);
    putUUID(w, "id", filter.id);
    putBool(w, "loaded", filter.loaded);
    putString(w, "name", filter.name);
    w.key("parameters");
    w.beginArray();
    for (const auto& parameter : filter.parameters) write(w, parameter);
    w.endArray();
    w.endObject();
}

// Filters are written inside their chain in vector order, and each filter writes its own
// parameters in turn.
void write(Writer& w, const ControlChainState& chain) {
    w.beginObject();
    putBool(w, "enabled", chain.enabled);
    w.key("filters");
    w.beginArray();
    for (const auto& filter : chain.filters) write(w, filter);
    w.endArray();
    putUUID(w, "id", chain.id);
    putString(w, "name", chain.name);
    w.endObject();
}

void write(Writer& w, const ControlRouteState& route) {
    w.beginObject();
    // putUUID would write the key a second time inside putIfPresent, so the lambda writes just the
    // text. fromChainId sorts before fromChannel because i comes before n.
    putIfPresent(w, "fromChainId", route.fromChainId, [&](const UUID& id) { w.string(id.uuidString()); });
    putString(w, "fromChannel", route.fromChannel);
    putIfPresent(w, "fromPair", route.fromPair, [&](std::int64_t pair) { w.integer(pair); });
    // The source, chain and pair of origin are each left out on their own when absent. Nothing
    // here checks which combination is set.
    putOptionalString(w, "fromSourceId", route.fromSourceId);
    putFloat(w, "gain", route.gain);
    putUUID(w, "id", route.id);
    putBool(w, "muted", route.muted);
    putString(w, "toChannel", route.toChannel);
    w.key("toPair");
    w.integer(route.toPair);
    putString(w, "toSinkId", route.toSinkId);
    w.endObject();
}

void write(Writer& w, const ControlPatchState& patch) {
    w.beginObject();
    putBool(w, "bypassed", patch.bypassed);
    w.key("chains");
    w.beginArray();
    for (const auto& chain : patch.chains) write(w, chain);
    w.endArray();
    w.key("icon");
    write(w, patch.icon);
    putUUID(w, "id", patch.id);
    // The master record has no write overload of its own. Its object is opened and closed in place
    // and must be closed before name, or the remaining patch keys would end up inside it.
    w.key("master");
    w.beginObject();
    putFloat(w, "gain", patch.master.gain);
    putFloat(w, "gainMax", patch.master.gainMax);
    putFloats(w, "levels", patch.master.levels);
    putBool(w, "muted", patch.master.muted);
    putFloats(w, "preLevels", patch.master.preLevels);
    w.endObject();
    putString(w, "name", patch.name);
    w.key("routes");
    w.beginArray();
    for (const auto& route : patch.routes) write(w, route);
    w.endArray();
    putBool(w, "running", patch.running);
    w.key("sinks");
    w.beginArray();
    for (const auto& sink : patch.sinks) write(w, sink);
    w.endArray();
    w.key("sources");
    w.beginArray();
    for (const auto& source : patch.sources) write(w, source);
    w.endArray();
    w.endObject();
}

// Used in two places: as the whole document by encode for a state, and as the value under "state"
// in a success answer. Both therefore show the same snapshot form.
void write(Writer& w, const ControlState& state) {
    w.beginObject();
    putString(w, "accentHex", state.accentHex);
    w.key("apiVersion");
    w.integer(state.apiVersion);
    w.key("patches");
    w.beginArray();
    for (const auto& patch : state.patches) write(w, patch);
    w.endArray();
    w.key("revision");
    w.unsignedInteger(state.revision);
    w.endObject();
}

// --- Reading a command ---------------------------------------------------------------------------------

/// The request does not match the contract.
struct Unreadable {};

// Treats a missing key and an explicit null alike, returning nullptr for both. The pointer refers
// into the parsed document, so it is good only as long as that document lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// Missing, null and mistyped values all throw. There is no conversion, so the number 5 is not read
// as "5", while an empty string passes.
std::string requiredString(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value || !value->is_string()) throw Unreadable{};
    return value->get<std::string>();
}

// Absence is accepted but a wrong type is not: a sourceId of 5 makes the whole request unreadable
// instead of being ignored.
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw Unreadable{};
    return value->get<std::string>();
}

/// The canonical 36-character form, in either case.
UUID uuidFrom(const std::string& text) {
    auto id = UUID::fromString(text);
    if (!id) throw Unreadable{};
    return *id;
}

// Two steps with different outcomes: no text gives no value, while text that is not a UUID throws
// from uuidFrom.
std::optional<UUID> optionalUUID(const nlohmann::json& object, const char* key) {
    const auto text = optionalString(object, key);
    if (!text) return std::nullopt;
    return uuidFrom(*text);
}

/// A JSON number that is a whole number within the signed 64-bit range (2.0 reads as 2).
std::optional<std::int64_t> optionalInt(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value) return std::nullopt;
    // nlohmann::json counts unsigned numbers as integers too and parses non-negative ones as
    // unsigned. Without the check, 9223372036854775808 would turn negative when read as signed.
    // Integers too large even for 64 unsigned bits are parsed as floating point and are caught in
    // the next branch.
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw Unreadable{};
        return value->get<std::int64_t>();
    }
    // Reached for numbers written with a fraction or exponent: 2.0 gives 2, 1e3 gives 1000, 2.5
    // throws. The range test must come before the cast, since casting an out-of-range double to an
    // integer is undefined. The lower bound, -2^63, is itself accepted.
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // 2^63 itself is out of range; every double below it that is whole fits.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
            number >= 9223372036854775808.0)
            throw Unreadable{};
        return static_cast<std::int64_t>(number);
    }
    // Strings, booleans, arrays and objects end here.
    throw Unreadable{};
}

/// A boolean, then a number, then a string; null is no value; an object or array is unreadable.
std::optional<ControlCommandValue> commandValue(const nlohmann::json& object) {
    const auto* value = member(object, "value");
    if (!value) return std::nullopt;
    if (value->is_boolean()) return ControlCommandValue(value->get<bool>());
    // Integers become doubles as well, so 3 arrives as 3.0, and beyond 2^53 a whole number may be
    // rounded: 9007199254740993 becomes 9007199254740992. Whether the type suits the command is
    // not judged here.
    if (value->is_number()) return ControlCommandValue(value->get<double>());
    if (value->is_string()) return ControlCommandValue(value->get<std::string>());
    throw Unreadable{};  // "Unsupported command value"
}

}  // namespace

// Turns a body into a request in two stages, parsing and then field by field. Parse errors and
// contract mismatches both come back as an empty optional, so the caller can't tell them apart.
// Keys that are not looked up here are ignored.
std::optional<ControlCommandRequest> ControlCommandRequest::read(std::string_view body) {
    nlohmann::json json;
    try {
        json = JsonCoding::parseBounded<nlohmann::json>(body);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    // The field lookups below expect an object, so a body that is valid JSON but an array or a
    // bare value stops here.
    if (!json.is_object()) return std::nullopt;
    try {
        ControlCommandRequest request;
        request.requestId = requiredString(json, "requestId");
        request.command = requiredString(json, "command");
        const auto* target = member(json, "target");
        if (!target || !target->is_object()) return std::nullopt;
        // patchId is the one required part of the target. The rest may be absent at this stage;
        // the handlers check that the ids their command needs are there.
        request.target.patchId = uuidFrom(requiredString(*target, "patchId"));
        request.target.sourceId = optionalString(*target, "sourceId");
        request.target.sinkId = optionalString(*target, "sinkId");
        request.target.chainId = optionalUUID(*target, "chainId");
        request.target.filterId = optionalUUID(*target, "filterId");
        // Just the integer form is checked, so -1 passes here. ControlServer::pairTarget later
        // compares the index with the pair count of the sink.
        request.target.pairIndex = optionalInt(*target, "pairIndex");
        request.target.routeId = optionalUUID(*target, "routeId");
        request.target.parameterId = optionalString(*target, "parameterId");
        request.target.dspParameterId = optionalString(*target, "dspParameterId");
        // The value sits beside target at the top level of the body, so it is read from json and
        // not from the target object.
        request.value = commandValue(json);
        return request;
    } catch (const Unreadable&) {
        // The first bad field abandons the half-filled request; no partial result leaves this
        // function.
        return std::nullopt;
    }
}

namespace ControlProtocol {

// Each encode call builds its text in a writer of its own and hands it over with take, so calls
// share no state.
std::string encode(const ControlState& state) {
    Writer w;
    write(w, state);
    return w.take();
}

// Without a state the answer is short, for example {"ok":true,"revision":7}. With one, the full
// snapshot follows under "state", which also carries a revision of its own.
std::string encode(const ControlSuccessResponse& response) {
    Writer w;
    w.beginObject();
    putBool(w, "ok", response.ok);
    w.key("revision");
    w.unsignedInteger(response.revision);
    putIfPresent(w, "state", response.state, [&](const ControlState& state) { write(w, state); });
    w.endObject();
    return w.take();
}

// The code and message are nested and ok stays outside:
// {"error":{"code":"unknown_command","message":"..."},"ok":false}. The inner object must be closed
// before ok is written.
std::string encode(const ControlErrorResponse& response) {
    Writer w;
    w.beginObject();
    w.key("error");
    w.beginObject();
    putString(w, "code", response.error.code);
    putString(w, "message", response.error.message);
    w.endObject();
    putBool(w, "ok", response.ok);
    w.endObject();
    return w.take();
}

// The keys come out as apiVersion, port, token.
std::string encode(const ControlDiscovery& discovery) {
    Writer w;
    w.beginObject();
    w.key("apiVersion");
    w.integer(discovery.apiVersion);
    w.key("port");
    w.integer(discovery.port);
    putString(w, "token", discovery.token);
    w.endObject();
    return w.take();
}

}  // namespace ControlProtocol

}  // namespace fw
