// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/SidePanelRules.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Lanes/LaneNames.hpp"

namespace fw::SidePanelRules {
namespace {

using Kind = ElementRef::Kind;

// Takes a null endpoint, so callers can pass a snapshot lookup straight in. The result is empty
// both when the endpoint is gone and when it has no stored name, and the caller then goes on to
// its next fallback.
std::optional<std::string> stored(const PatchEndpoint* endpoint) {
    if (endpoint && endpoint->displayName) return endpoint->displayName;
    return std::nullopt;
}

std::optional<std::string> inputName(const PatchSnapshot& patch, const std::string& uid) {
    if (const AudioDevice* device = patch.inputDevice(uid)) return device->name;
    return std::nullopt;
}

std::optional<std::string> outputDeviceName(const PatchSnapshot& patch, const std::string& uid) {
    if (const AudioDevice* device = patch.outputDevice(uid)) return device->name;
    return std::nullopt;
}

std::string upper(std::string text) {
    // The parameter is an unsigned char because std::toupper is undefined for most negative
    // values, which the bytes of UTF-8 text can have as plain char. The text is changed byte by
    // byte.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

std::string trimmed(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    // The backward search stops at the last non-blank character and base() turns that into the
    // position after it. For all-blank text `first` is the end and `last` the beginning, so the
    // comparison below gives an empty string instead of a reversed range.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

}  // namespace

// The origins are tried in a fixed order, chain, source, pair, and the first one set decides: a
// route whose chain is gone reads as the localized "Filter" and does not go on to the others.
std::string routeSourceName(const RouteConfig& route, const PatchSnapshot& patch) {
    if (route.fromChain) {
        const PatchSnapshot::Chain* chain = patch.chain(*route.fromChain);
        return chain ? chain->name : localized("Filter");
    }
    if (route.fromSource) {
        const std::string& uid = *route.fromSource;
        if (auto name = stored(patch.source(uid))) return *name;
        if (auto name = inputName(patch, uid)) return *name;
        return uid;
    }
    if (route.fromPair) return patch.pairName(patch.ownUID(), *route.fromPair);
    return "Route";
}

std::string outputName(const std::string& sinkUID, const PatchSnapshot& patch) {
    // The device's own name wins here, while memberName() puts the stored name first. A sink
    // stored as "Desk" on a device named "DAC" reads "DAC" here and "Desk" in its group.
    if (auto name = outputDeviceName(patch, sinkUID)) return *name;
    if (auto name = stored(patch.sink(sinkUID))) return *name;
    return "Output";
}

std::string routeTargetName(const RouteConfig& route, const PatchSnapshot& patch) {
    if (route.toUID == patch.ownUID()) return LaneNames::displayName(patch, route.toPair);
    return outputName(route.toUID, patch);
}

std::string title(const ElementRef& selection, const PatchSnapshot& patch) {
    switch (selection.kind) {
        case Kind::source: {
            if (auto name = stored(patch.source(selection.uid))) return *name;
            if (auto name = inputName(patch, selection.uid)) return *name;
            return localized("Quelle");
        }
        case Kind::chain: {
            const PatchSnapshot::Chain* chain = patch.chain(selection.id);
            return chain ? chain->name : localized("Filter");
        }
        case Kind::lane: return patch.pairName(patch.ownUID(), selection.pair);
        case Kind::output: return outputName(selection.uid, patch);
        case Kind::route: {
            const RouteConfig* route = patch.route(selection.id);
            if (!route) return "Route";
            return routeSourceName(*route, patch) + " → " + routeTargetName(*route, patch);
        }
        case Kind::group: {
            const LinkGroup* group = patch.linkGroup(selection.id);
            return group ? group->name : localized("Gruppe");
        }
    }
    return {};
}

std::string routePercentText(float gain) {
    const float position = GainTaper::position(gain, GainTaper::isLinear());
    // The percentage is the fader position, not the gain itself, so it also depends on the mode
    // GainTaper::isLinear() reports. A position of 0.756 gives 75.6, which rounds to "76 %".
    return fmt::format("{} %", std::lround(static_cast<double>(position) * 100.0));
}

std::string subtitle(const ElementRef& selection, const PatchSnapshot& patch) {
    switch (selection.kind) {
        case Kind::source: {
            const PatchEndpoint* source = patch.source(selection.uid);
            if (!source) return "SOURCE";
            if (source->kind == PatchEndpoint::Kind::app) return localized("PROGRAMM-AUDIO");
            if (const AudioDevice* device = patch.inputDevice(selection.uid))
                return fmt::format("{} ch · {} Hz", device->inputChannels, static_cast<long long>(device->sampleRate));
            return localized("GERÄT NICHT VERBUNDEN");
        }
        case Kind::chain: {
            const PatchSnapshot::Chain* chain = patch.chain(selection.id);
            return localizedCount(static_cast<long long>(chain ? chain->slots.size() : 0), "FILTER · %lld EFFEKT",
                                  "FILTER · %lld EFFEKTE");
        }
        case Kind::lane:
            // Pairs count from 0 and channels from 1: pair 0 reads 1 & 2, pair 3 reads 7 & 8.
            return localizedFormat("CHANNELS · KANAL %lld & %lld", 2LL * selection.pair + 1, 2LL * selection.pair + 2);
        case Kind::output: return localized("OUTPUT · ROUTING & MIX");
        case Kind::route: {
            const RouteConfig* route = patch.route(selection.id);
            if (!route) return "ROUTE";
            const std::string channels = route->fromChannel == RouteConfig::both ? "L+R" : upper(route->fromChannel);
            return "ROUTE · " + channels + " · " + routePercentText(route->gain);
        }
        case Kind::group: {
            const LinkGroup* group = patch.linkGroup(selection.id);
            if (!group) return localized("GRUPPE");
            const std::size_t n = group->memberUIDs.size();
            const bool sources = group->kind == LinkGroup::Kind::source;
            // The noun follows both the side and the count: 1 member takes the singular, and 0
            // takes the plural just as 2 does.
            return localizedFormat("GRUPPE · %lld %s", static_cast<long long>(n),
                                   localized(n == 1 ? (sources ? "QUELLE" : "AUSGANG") : (sources ? "QUELLEN" : "AUSGÄNGE")));
        }
    }
    return {};
}

std::string sourceSymbol(const PatchSnapshot& patch, const std::string& uid) {
    const PatchEndpoint* source = patch.source(uid);
    if (!source) return "waveform";
    if (source->iconKey) return *source->iconKey;
    if (source->kind == PatchEndpoint::Kind::app) return "app.badge";
    const AudioDevice* device = patch.inputDevice(uid);
    if (!device) return "questionmark.circle";
    const std::string name = lower(device->name);
    // The order of the tests decides for names that match several: "USB Mic" is compared as "usb
    // mic" and gets the cable symbol, since the microphone words are tried last.
    if (containsAny(name, {"blackhole", "ferrowave", "aggregate", "loopback"})) return "square.on.square";
    if (containsAny(name, {"usb"})) return "cable.connector";
    if (containsAny(name, {"mic", "shure", "mv7", "mikro"})) return "mic.fill";
    return "waveform";
}

std::optional<std::string> tileSymbol(ElementRef::Kind kind) {
    switch (kind) {
        case Kind::chain: return "slider.horizontal.3";
        case Kind::lane: return "rectangle.split.2x1";
        case Kind::route: return "arrow.left.arrow.right";
        case Kind::group: return "rectangle.3.group.fill";
        case Kind::source:
        case Kind::output: return std::nullopt;
    }
    return std::nullopt;
}

bool isRenamable(ElementRef::Kind kind) { return kind == Kind::chain || kind == Kind::lane || kind == Kind::group; }

bool commitRename(const ElementRef& selection, const PatchSnapshot& patch, GraphStore& store, const std::string& draft) {
    const std::string name = trimmed(draft);
    // A draft that trims to the present title, " Mix " for "Mix", leaves the store alone. The
    // title's fallback counts too: for a chain that is gone, the localized "Filter" is taken as
    // unchanged.
    if (!isRenamable(selection.kind) || name.empty() || name == title(selection, patch)) return false;
    switch (selection.kind) {
        case Kind::chain: store.renameChain(selection.id, name); break;
        case Kind::lane: store.setPairName(patch.ownUID(), selection.pair, name); break;
        case Kind::group: store.renameLinkGroup(selection.id, name); break;
        default: return false;
    }
    // True says that the store was called, not that it found the element or accepted the name.
    return true;
}

bool redraws(const ElementRef& selection, const ViewChange& change, const PatchSnapshot& patch) {
    if (change.touches(selection)) return true;
    const ElementRef own = ElementRef::output(patch.ownUID());
    switch (selection.kind) {
        case Kind::route: {
            const RouteConfig* route = patch.route(selection.id);
            // Without the route its ends are unknown, so only a change that touches the route
            // itself, caught above, redraws.
            if (!route) return false;
            if (route->fromChain && change.touches(ElementRef::chain(*route->fromChain))) return true;
            if (route->fromSource && change.touches(ElementRef::source(*route->fromSource))) return true;
            if (route->fromPair && change.touches(own)) return true;
            return change.touches(ElementRef::output(route->toUID));
        }
        case Kind::group: {
            const LinkGroup* group = patch.linkGroup(selection.id);
            const Kind side = group && group->kind == LinkGroup::Kind::source ? Kind::source : Kind::output;
            // An endpoint on the group's side can be a member or a candidate, so the test takes
            // the whole side. Changes to other groups matter because joining one removes an
            // endpoint from candidates().
            return change.names(Kind::group) || change.touchesAny(side);
        }
        // The route rows name the other ends of their routes.
        case Kind::lane:
            return change.touches(own) || change.names(Kind::route) || change.touchesAny(Kind::source) ||
                   change.names(Kind::chain) || change.touchesAny(Kind::output);
        // Ducking and echo cancellation read the other sources and the outputs too.
        case Kind::source:
            return change.names(Kind::route) || change.rearranged(Kind::source) || change.touchesAny(Kind::output);
        case Kind::output:
            return change.names(Kind::route) || change.touchesAny(Kind::source) || change.names(Kind::chain) ||
                   change.touches(own);
        case Kind::chain: return false;
    }
    return false;
}

double bodyHeight(double contentHeight, double maxHeight) {
    // The minimum is applied last and so wins over the limit. With maxHeight 320 there is 232 left
    // below the header, so content of 500 gets 232; with maxHeight 150 the remaining 62 is raised
    // to 120.
    return std::max(minimumBodyHeight, std::min(contentHeight, maxHeight - headerHeight));
}

// An area of 600 gives 552; below 368 the floor takes over and the result stays at 320.
double maxPanelHeight(double areaHeight) { return std::max(areaHeight - 48, 320.0); }

double easeInOut(double t) {
    // Written as a negation so that NaN, for which the comparison is false, also ends here with 0.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    // The curve is given over its parameter s; find the s whose x is t (x grows with s), then its y.
    const auto bezier = [](double s, double p1, double p2) {
        const double r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    double low = 0, high = 1, s = t;
    // Each step halves the interval, so 40 steps narrow s to about 1e-12. For t = 0.5, s settles
    // at 0.5 and so does the result; t = 0.25 leads to s ≈ 0.225 and a result of about 0.129.
    for (int step = 0; step < 40; ++step) {
        s = (low + high) / 2;
        (bezier(s, 0.42, 0.58) < t ? low : high) = s;
    }
    return bezier(s, 0, 1);
}

TransitionFrame transitionFrame(double progress, double travel) {
    // One eased value drives both parts, so place and opacity keep step. With travel 300, progress
    // 0.25 gives an opacity of about 0.129 and an offset of about 261.
    const double shown = easeInOut(progress);
    return {.offset = travel * (1 - shown), .opacity = shown};
}

double dialFraction(double value, DialRange range) {
    // The lower bound on the divisor keeps a range without width from dividing by zero: a value at
    // `lower` then gives 0 and one clearly above it is clamped to 1. A NaN or infinite value ends
    // as 0 below.
    const double fraction = (value - range.lower) / std::max(range.width(), 0.0001);
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

double dialDragValue(double start, double dx, double dy, DialRange range) {
    // Moving up makes dy negative, so subtracting it raises the value. On the range 0…2 from 1, 35
    // points up (dy = -35) add 0.5 and 40 points to the right add 0.2.
    const double value = start + range.width() * (dx * 0.35 - dy) / 140.0;
    // std::clamp needs a low bound that is not above the high one; the max() keeps that so for a
    // reversed range, which then yields `lower`.
    return std::clamp(value, range.lower, std::max(range.lower, range.upper));
}

double dialScrollValue(double value, double delta, DialRange range) {
    return std::clamp(value + delta * range.width() * 0.006, range.lower, std::max(range.lower, range.upper));
}

std::string memberName(const PatchSnapshot& patch, const std::optional<LinkGroup>& group, const std::string& uid) {
    const bool sources = group && group->kind == LinkGroup::Kind::source;
    if (auto name = stored(sources ? patch.source(uid) : patch.sink(uid))) return *name;
    if (auto name = sources ? inputName(patch, uid) : outputDeviceName(patch, uid)) return *name;
    return uid;
}

// Members of the shown group are left out as well, because groupOf() is asked about membership in
// any group.
std::vector<std::string> candidates(const PatchSnapshot& patch, const std::optional<LinkGroup>& group) {
    const bool sources = group && group->kind == LinkGroup::Kind::source;
    std::vector<std::string> result;
    for (const auto& endpoint : sources ? patch.sources : patch.sinks)
        if (!patch.groupOf(endpoint.uid)) result.push_back(endpoint.uid);
    return result;
}

}  // namespace fw::SidePanelRules
