// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>

#include "App/Control/ControlCommandValues.hpp"
#include "App/Control/ControlServer.hpp"
#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

using namespace ControlCommandValues;

namespace {

Failure valueRefused() {
    return failure(422, "invalid_value", "The value is not supported by this hardware DSP parameter.");
}

}  // namespace

// Goes from the request to a source uid, then to its DSP model, then to the control for that
// model. A source without a model and a model without a control end in the same 404. The shared
// pointer keeps the control alive while the calling command uses it.
std::shared_ptr<HardwareDSPControl> ControlServer::dspController(const ControlCommandRequest& request,
                                                                 const GraphStore& patch) const {
    const std::string uid = sourceID(request, patch);
    if (const auto model = patch.hardwareDSPModel(uid))
        if (auto control = options_.dspControl(*model)) return control;
    throw failure(404, "target_stale", "The selected source has no hardware DSP controller.");
}

// Searches the list the controller gives at this moment. A parameter that is not writable is
// treated as if it were missing, so the commands below never get a descriptor they may not write.
// The result is a copy, because the list is local to this call.
DSPParameterDescriptor ControlServer::dspDescriptor(const ControlCommandRequest& request,
                                                    const HardwareDSPControl& controller) {
    if (const auto& id = request.target.dspParameterId) {
        const auto descriptors = controller.parameterDescriptors();
        const auto found = std::find_if(descriptors.begin(), descriptors.end(),
                                        [&](const DSPParameterDescriptor& d) { return d.id.rawValue == *id; });
        if (found != descriptors.end() && found->writable) return *found;
    }
    throw failure(404, "target_stale", "The selected hardware DSP parameter no longer exists.");
}

// A missing value, a value of another type and an empty string all end in the same 422.
std::string ControlServer::stringValue(const ControlCommandRequest& request) {
    if (request.value)
        if (const auto* text = std::get_if<std::string>(&*request.value); text && !text->empty()) return *text;
    throw failure(422, "invalid_value", "This command requires a non-empty string value.");
}

// Checks the value against the parameter's kind before anything is sent. Both bounds are allowed:
// with a range of -12 to 12, 12 passes and 12.5 is refused. A value out of range is an error here,
// whereas dspAdjustParameter clamps it.
DSPValue ControlServer::dspValue(const ControlCommandRequest& request, const DSPParameterKind& kind) {
    switch (kind.kind) {
        case DSPParameterKind::Case::continuous: {
            const double value = finiteNumber(request);
            if (value < kind.lower || value > kind.upper)
                throw failure(422, "invalid_value", "The DSP value is outside the supported range.");
            return value;
        }
        case DSPParameterKind::Case::choice: {
            std::string text = stringValue(request);
            // The match is exact, including case: with the option "Hall", the text "hall" is
            // refused.
            if (std::find(kind.options.begin(), kind.options.end(), text) == kind.options.end())
                throw failure(422, "invalid_value", "The DSP choice is not supported.");
            return text;
        }
        case DSPParameterKind::Case::toggle: return boolValue(request);
        // An action has no value to set, so it leaves the switch and reaches the throw below.
        case DSPParameterKind::Case::action: break;
    }
    throw failure(422, "invalid_value", "Use hardwareDSP.triggerAction for action parameters.");
}

namespace {

// Callers run this after looking up the target, so a stale source or parameter is reported as 404
// even while the link is down.
void requireReady(const HardwareDSPControl& controller) {
    if (controller.linkState().state != DSPLinkState::Case::ready)
        throw failure(409, "dsp_not_ready", "The hardware DSP is not ready.");
}

}  // namespace

void ControlServer::dspSetParameter(const ControlCommandRequest& request, GraphStore& patch) {
    const auto controller = dspController(request, patch);
    const DSPParameterDescriptor descriptor = dspDescriptor(request, *controller);
    requireReady(*controller);
    const DSPValue value = dspValue(request, descriptor.kind);
    if (!controller->setParameter(descriptor.id, value)) throw valueRefused();
}

void ControlServer::dspAdjustParameter(const ControlCommandRequest& request, GraphStore& patch) {
    const auto controller = dspController(request, patch);
    const DSPParameterDescriptor descriptor = dspDescriptor(request, *controller);
    requireReady(*controller);
    const auto notAdjustable = [] {
        return failure(422, "invalid_value", "Only continuous DSP parameters can be adjusted.");
    };
    // Checked before the bounds are used, since the clamping below relies on the lower and upper
    // of a continuous kind.
    if (descriptor.kind.kind != DSPParameterKind::Case::continuous) throw notAdjustable();
    const auto states = controller->parameterStates();
    const auto state = states.find(descriptor.id);
    // A parameter with no known state gives no number to start from, so it is refused like one of
    // the wrong kind.
    if (state == states.end()) throw notAdjustable();
    // A write still pending is what the user last asked for: adjust from there.
    const DSPValue& current = state->second.pending ? *state->second.pending : state->second.confirmed;
    const double* number = std::get_if<double>(&current);
    if (!number) throw notAdjustable();
    // With bounds 0 to 10, a current value of 9.5 and a step of 2 give 11.5, which is clamped to
    // 10. With 5 confirmed and 6 pending, a step of 1 gives 7.
    double next = *number + finiteNumber(request);
    if (next < descriptor.kind.lower) next = descriptor.kind.lower;
    // The negated test is also true for NaN, so a sum that is not a number ends at the upper bound
    // instead of being passed on.
    if (!(next < descriptor.kind.upper)) next = descriptor.kind.upper;
    if (!controller->setParameter(descriptor.id, next)) throw valueRefused();
}

void ControlServer::dspTriggerAction(const ControlCommandRequest& request, GraphStore& patch) {
    const auto controller = dspController(request, patch);
    const DSPParameterDescriptor descriptor = dspDescriptor(request, *controller);
    requireReady(*controller);
    // The kind is tested first, so triggerAction is not called for other kinds. An action the
    // controller turns down gets the same 422.
    if (descriptor.kind.kind != DSPParameterKind::Case::action || !controller->triggerAction(descriptor.id))
        throw failure(422, "invalid_action", "The selected DSP parameter is not an action.");
}

}  // namespace fw
