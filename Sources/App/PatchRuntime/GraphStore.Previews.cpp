// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>
#include <cmath>

#include "App/PatchModel/EditRanges.hpp"
#include "App/PatchModel/GainTaper.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"

namespace fw {
namespace {

using Of = GraphStore::Preview::Of;
using Sound = AppSoundFeedback::Event;
using EditRanges::maxGain;
using EditRanges::maxLevel;

// What a preview names, as the setter of its kind names it: an endpoint's channel 0 is the left one and
// every other number the right one; a key its kind has no use for is dropped.
GraphStore::Preview named(GraphStore::Preview p) {
    // Routes, link groups and chains are known by their id, the other kinds by uid and, where it
    // matters, by pair. Clearing the rest makes the key match the one the setter takes: an output
    // preview ends with an empty uid, just as setOutputGain asks for it.
    const bool byID = p.of == Of::route || p.of == Of::linkGroup || p.of == Of::chain;
    if (!byID) p.id = UUID();
    if (byID || p.of == Of::output) p.uid.clear();
    // A sink channel of 3 becomes 1, the right one.
    if (p.of == Of::sourceChannel || p.of == Of::sinkChannel)
        p.pair = p.pair == 0 ? 0 : 1;
    else if (p.of != Of::pair && p.of != Of::outputChannelVolume)
        p.pair = 0;
    return p;
}

}  // namespace

float GraphStore::limitedGain(Of of, float gain) {
    switch (of) {
        case Of::route:
        case Of::linkGroup: return GainTaper::limited(gain);
        // Checked separately because clamp lets a value that is not a number through.
        case Of::chain: return std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 2.0f);
        case Of::source:
        case Of::sourceChannel:
        case Of::pair: return EditRanges::floorFirst(gain, maxGain);
        case Of::sinkMix:
        case Of::inputHeadphoneVolume: return EditRanges::floorFirst(gain, maxLevel);
        case Of::sinkChannel:
        case Of::levellingTarget:
        case Of::inputVolume:
        case Of::outputVolume:
        case Of::outputChannelVolume: return EditRanges::ceilingFirst(gain, maxLevel);
        // The output gain passes through unlimited here.
        case Of::output: break;
    }
    return gain;
}

// Gives the gain in force before a new preview: the one a running preview of the same thing holds,
// else the stored one. Nothing comes back for an endpoint, route, group or chain the patch does
// not have, nor for a device's own volume, and preview then stops.
std::optional<float> GraphStore::playedBefore(const Preview& p) const {
    const auto held = p.of == Of::route || p.of == Of::linkGroup || p.of == Of::chain
                          ? run_.previewed(p.of, p.id)
                          : run_.previewed(p.of, p.uid, p.pair);
    switch (p.of) {
        case Of::route:
            // For routes and link groups the run itself answers from the stored entry, so the held
            // value is not used here.
            if (const RouteConfig* route = document_.route(p.id)) return run_.playedGain(*route);
            break;
        case Of::linkGroup:
            if (const LinkGroup* group = document_.linkGroupWithID(p.id)) return run_.playedGain(*group);
            break;
        case Of::chain:
            if (const auto index = chainIndex(p.id)) return held.value_or(document_.chains()[*index].gain);
            break;
        case Of::source:
            if (const PatchEndpoint* s = source(p.uid)) return held.value_or(s->gainL);
            break;
        case Of::sourceChannel:
            if (const PatchEndpoint* s = source(p.uid))
                return held.value_or(p.pair == 0 ? s->gainL : s->gainR);
            break;
        case Of::levellingTarget:
            if (const PatchEndpoint* s = source(p.uid)) return held.value_or(s->agcTarget);
            break;
        case Of::sinkMix:
            // A sink's mix is judged by its louder side: gains of 0.4 and 0.7 count as 0.7.
            if (const PatchEndpoint* s = sink(p.uid)) return held.value_or(std::max(s->gainL, s->gainR));
            break;
        case Of::sinkChannel:
            if (const PatchEndpoint* s = sink(p.uid)) return held.value_or(p.pair == 0 ? s->gainL : s->gainR);
            break;
        case Of::pair:
            if (p.pair >= 0 && sink(p.uid)) return held.value_or(pairGain(p.uid, p.pair));
            break;
        case Of::output: return held.value_or(outputGain());
        case Of::inputVolume:
        case Of::inputHeadphoneVolume:
        case Of::outputVolume:
        case Of::outputChannelVolume: break;
    }
    return std::nullopt;
}

void GraphStore::preview(const Preview& what, bool withSound) {
    Preview p = named(what);
    const float value = limitedGain(p.of, p.gain);
    const auto heard = [&] {
        if (withSound) services_.sounds.play(Sound::volumeChanged);
    };
    // A device's own volume: the device holds it, heard at once.
    switch (p.of) {
        case Of::inputVolume:
        case Of::inputHeadphoneVolume: {
            const auto device = inputDevice(p.uid);
            // The headphone volume of an input device sits on that device's output side.
            const auto scope = p.of == Of::inputVolume ? HALScope::input : HALScope::output;
            if (device && DeviceVolume::set(device->id, value, scope)) heard();
            return;
        }
        case Of::outputVolume:
            if (isAirPlaySink(p.uid)) {
                if (!sink(p.uid)) return;
                // Only the engine hears this value. The published volume and the one saved in the
                // patch wait for setOutputVolume.
                if (run_.engine()) run_.engine()->setAirPlayVolume(p.uid, AirPlayTarget::volumeDB(value));
            } else if (const auto device = outputDevice(p.uid);
                       !device || !writeHWVolume(*device, p.uid, value)) {
                return;
            }
            heard();
            return;
        case Of::outputChannelVolume:
            if (const auto device = outputDevice(p.uid);
                device && DeviceVolume::setChannel(device->id, p.pair, value, HALScope::output))
                heard();
            return;
        default: break;
    }
    // A gain of the patch: played by the run, not stored.
    const auto before = playedBefore(p);
    // The gain before had to be read first, as previewGain below replaces what the run holds.
    if (!before) return;
    // The run gets the limited value, so a preview cannot play a gain beyond what limitedGain
    // allows for its kind.
    p.gain = value;
    run_.previewGain(p);
    if (p.of == Of::levellingTarget) {
        applySourceAGC();
    } else if (p.of == Of::output) {
        // The sound needs an audible step here, but the volume is applied even for a small one, so
        // a slow fader still moves smoothly.
        if (std::abs(value - *before) > kAudibleGainChange) heard();
        applyOutputVolume();
    } else if (value != *before) {
        heard();
        playGains();
    }
}

void GraphStore::endGainPreview() {
    if (!run_.gainPreview()) return;
    // Copied before the preview is taken, since it decides below what has to be played again.
    const Of of = run_.gainPreview()->of;
    // With the preview gone, the calls below work from the stored values, so an abandoned gesture
    // falls back to them.
    run_.takeGainPreview();
    if (of == Of::levellingTarget)
        applySourceAGC();
    else if (of == Of::output)
        applyOutputVolume();
    else
        playGains();
}

void GraphStore::playGains() {
    if (!run_.engine()) return;
    // Both are needed because a previewed gain may act on a source or on a route.
    applySourceGains();
    run_.engine()->applyMatrixRoutes(resolveRoutes());
}

void GraphStore::storeGain(const Preview& gain, const std::function<bool()>& change,
                           const std::function<void()>& ending) {
    bool previewed = false;
    // A route or link group ends whatever preview is running; the other kinds end only one with
    // their own key.
    if (gain.of == Of::route || gain.of == Of::linkGroup)
        previewed = run_.takeGainPreview();
    else if (gain.of == Of::chain)
        previewed = run_.takeGainPreview(gain.of, gain.id);
    else
        previewed = run_.takeGainPreview(gain.of, gain.uid, gain.pair);
    // The preview is taken before this, so the ending works from the newly stored gain. A fader
    // dragged from 0.8 to 0.5 and back to 0.8 changes nothing here, and the branch below brings
    // the engine back to the stored 0.8.
    if (change()) {
        services_.sounds.play(Sound::volumeChanged);
        ending();
    } else if (previewed) {
        // A gesture that ended where it began still leaves the engine at what it previewed last.
        playGains();
    }
}

}  // namespace fw
