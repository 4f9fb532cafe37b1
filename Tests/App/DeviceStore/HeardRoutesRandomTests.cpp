// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "App/Support/DevicesStoreFixture.hpp"
#include "Support/Audio/ToneLevel.hpp"
#include "Support/RandomRuns.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Maker = RouteConfig::Maker;

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000119");
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000119";

/// Every source plays a tone of its own, all on a 50 Hz grid, so that a window of 20 ms tells each apart.
const std::vector<std::pair<std::string, double>> kTones = {
    {"mic", 1000}, {"mic2", 600}, {"org.example.player31", 700}, {"org.example.player32", 1300}};
const std::vector<std::string> kDevices = {"mic", "mic2"};
const std::vector<std::string> kPrograms = {"org.example.player31", "org.example.player32"};
const std::vector<std::string> kOutputs = {"phones", "spk", "hdmi"};
/// What one source is heard at through one way at unity, at most: every gain this test sets is at most 1.
constexpr float kAlone = 0.5f / 1.41421356f;
constexpr float kTolerance = 4e-3f;
/// Long enough for a rebuild's fade, the engine's restart and every ramp to end.
constexpr auto kSettle = std::chrono::milliseconds(500);

/// What each source is heard at on each channel of each output, measured: (source, output, channel) → level.
using Levels = std::map<std::tuple<std::string, std::string, int>, float>;

/// One step: its kind and numbers that pick what it acts on when it runs, so that a sequence with steps left
/// out still runs.
struct Step {
    enum class Kind {
        addSource, removeSource, addOutput, removeOutput, addChain, addChainInLane, removeChain, chainSource,
        group, ungroup, dissolve, sinkPairs, ownPairs, pairMute, pairGain, moveCard, scene, draw, cut, replug,
        routeGain, routeMute, routeChannels, routePair, sourceGain, sourceMute, restart
    };
    Kind kind;
    unsigned a = 0, b = 0, c = 0;
    /// Taken back at once (where the step can be): what was heard before must be heard after.
    bool undone = false;
    /// A restart between the step and its undoing.
    bool restartBetween = false;
};

/// What a step may change: the levels of these sources anywhere, and of every source at these outputs;
/// everything when `everything`.
struct Scope {
    std::set<std::string> sources;
    std::set<std::string> outputs;
    bool everything = false;
};

/// A patch on a running device store, edited at random through the store's own operations as the views and
/// the control API call them, with the user's cables remembered apart from the store, and heard after every
/// step: each source's tone measured on every channel of every output the simulated hardware plays.
class HeardRoutesRandom : public test::DevicesStoreTest {
protected:
    HeardRoutesRandom() {
        // The programs play to a device the patch never uses, so that only what the patch plays is measured.
        addDevice(outputDevice("builtin"));
        hardware.setDefaultOutputDevice("builtin");
        for (const auto& uid : kDevices) addDevice(inputDevice(uid));
        addDevice(outputDevice("phones"));
        addDevice(outputDevice("spk", 4));
        addDevice(outputDevice("hdmi", 8));
        for (const auto& [uid, frequency] : kTones)
            if (uid == "mic" || uid == "mic2") hardware.setInputSignal(uid, SimulatedSignal::sine(frequency, 0.5f));
        startPlayingProgram(31, SimulatedSignal::sine(700, 0.5f));
        startPlayingProgram(32, SimulatedSignal::sine(1300, 0.5f));
    }

    /// The first broken rule of the sequence, or nothing; the log holds what was done.
    std::optional<std::string> play(const std::vector<Step>& steps, std::vector<std::string>& log) {
        begin();
        log.clear();
        for (const auto& step : steps)
            if (auto broken = run(step, log)) return broken;
        return std::nullopt;
    }

    using Kind = Step::Kind;

    // --- The store and what it plays -------------------------------------------------------------------

    void begin() {
        store_.reset();
        PatchConfig config{.id = kPatch,
                           .name = "Zufall",
                           .sources = {PatchEndpoint{.uid = "mic"},
                                       PatchEndpoint{.uid = kPrograms[0], .kind = PatchEndpoint::Kind::app}},
                           .sinks = {PatchEndpoint{.uid = "phones"}},
                           .running = true,
                           .laneRoutesMigrated = true};
        writeDevicesFile({config});
        user_.clear();
        scenes_.clear();
        launch();
        scenes_.push_back({s().snapshot(), {}});
    }

    void launch() {
        store_ = makeDevices();
        store_->requestMicAndRefreshAll();
        VirtualTime::advance(2s);
    }

    GraphStore& s() { return *store_->devices().front(); }
    static void settle() { VirtualTime::advance(kSettle); }

    Levels levels() {
        Levels result;
        std::vector<std::string> outputs = kOutputs;
        outputs.push_back(kOwn);
        for (const auto& output : outputs) {
            const int channels = output == kOwn ? 2 * s().document().pairCount(kOwn) : output == "phones" ? 2 : output == "spk" ? 4 : 8;
            for (int channel = 0; channel < channels; ++channel) {
                const auto samples = hardware.recentOutput(output, static_cast<std::uint32_t>(channel), 960);
                for (const auto& [uid, frequency] : kTones) {
                    const float level = test::toneLevel(samples, frequency);
                    if (level > kTolerance) result[{uid, output, channel}] = level;
                }
            }
        }
        return result;
    }

    static std::string where(const Levels::key_type& key) {
        return fmt::format("{} auf {} Kanal {}", std::get<0>(key), std::get<1>(key) == kOwn ? "own" : std::get<1>(key),
                           std::get<2>(key));
    }

    /// The first level that differs between the two, or nothing; within `scope` differences are allowed.
    static std::optional<std::string> differs(const Levels& before, const Levels& after, const Scope& scope = {}) {
        if (scope.everything) return std::nullopt;
        std::set<Levels::key_type> keys;
        for (const auto& [key, level] : before) keys.insert(key);
        for (const auto& [key, level] : after) keys.insert(key);
        for (const auto& key : keys) {
            if (scope.sources.contains(std::get<0>(key)) || scope.outputs.contains(std::get<1>(key))) continue;
            const auto a = before.find(key), b = after.find(key);
            const float x = a == before.end() ? 0 : a->second, y = b == after.end() ? 0 : b->second;
            if (std::abs(x - y) > kTolerance) return fmt::format("{}: {:.3f} → {:.3f}", where(key), x, y);
        }
        return std::nullopt;
    }

    // --- The user's cables and what each step may touch -------------------------------------------------

    /// Sources heard through what `route` starts at: the source and its group, the chain's sources, or (for a
    /// lane) none: a lane's monitor is an output's.
    std::set<std::string> carried(const RouteConfig& route) {
        std::set<std::string> result;
        if (route.fromChain) {
            for (const auto& source : s().sources())
                if (source.chainID == route.fromChain) result.merge(busOf(source.uid));
        } else if (route.fromSource) {
            result = busOf(*route.fromSource);
        }
        return result;
    }
    std::set<std::string> groupOf(const std::string& uid) {
        const auto group = s().document().linkGroup(uid);
        if (!group) return {uid};
        std::set<std::string> members(group->memberUIDs.begin(), group->memberUIDs.end());
        members.insert(uid);
        return members;
    }
    /// The sources heard with the source: its group's, and every source of a chain one of them is on (a chain
    /// is one bus: where it goes, all its sources go).
    std::set<std::string> busOf(const std::string& uid) {
        std::set<std::string> result = groupOf(uid);
        std::set<UUID> chains;
        for (const auto& member : result)
            if (const PatchEndpoint* e = s().document().source(member); e && e->chainID) chains.insert(*e->chainID);
        for (const auto& other : s().sources())
            if (other.chainID && chains.contains(*other.chainID)) result.merge(groupOf(other.uid));
        return result;
    }
    Scope scopeOf(const RouteConfig& route) {
        Scope scope{.sources = carried(route)};
        if (route.fromPair) scope.outputs.insert(route.toUID);
        return scope;
    }
    void mayGo(const std::function<bool(const RouteConfig&)>& which) {
        for (const auto& r : s().routes())
            if (which(r)) allowed_.insert(r.id);
    }
    /// Routes the store holds now that it did not hold in `before`: the user's, drawn.
    void drawnSince(const std::vector<RouteConfig>& before) {
        for (const auto& r : s().routes())
            if (r.madeBy == Maker::user &&
                std::none_of(before.begin(), before.end(), [&](const RouteConfig& o) { return o.id == r.id && o.madeBy == Maker::user; }))
                user_.insert(r.id);
    }

    // --- Picking what a step acts on ---------------------------------------------------------------------

    template <typename List>
    static auto pick(const List& list, unsigned n) {
        return list[n % list.size()];
    }
    std::optional<std::string> source(unsigned n) {
        if (s().sources().empty()) return std::nullopt;
        return pick(s().sources(), n).uid;
    }
    std::vector<std::string> outputs() {
        std::vector<std::string> list;
        for (const auto& k : s().sinks())
            if (k.uid != kOwn) list.push_back(k.uid);
        return list;
    }
    std::optional<std::string> output(unsigned n) {
        const auto list = outputs();
        if (list.empty()) return std::nullopt;
        return pick(list, n);
    }
    std::optional<UUID> chain(unsigned n) {
        if (s().chains().empty()) return std::nullopt;
        return pick(s().chains(), n).id;
    }
    int ownPairs() { return s().document().pairCount(kOwn); }
    std::string name(const std::string& uid) { return uid == kOwn ? "own" : uid; }
    std::string chainName(const UUID& id) {
        const auto index = s().document().chainIndex(id);
        return index ? s().chains()[static_cast<std::size_t>(*index)].name : "?";
    }
    std::string cable(const RouteConfig& r) {
        const std::string origin = r.fromSource ? *r.fromSource
                                   : r.fromChain ? chainName(*r.fromChain)
                                                 : fmt::format("Kanal {}", r.fromPair.value_or(-1));
        return fmt::format("{} → {}:{}", origin, name(r.toUID), r.toPair);
    }
    int columnOf(const ElementRef& card) {
        for (const auto& [key, cell] : CardGrid::cells(s().document(), s().document().cardColumns()))
            if (key == CardGrid::key(card)) return cell.slot;
        return -1;
    }

    // --- One step ----------------------------------------------------------------------------------------

    /// What a step did: its text, what it may change, whether it turned something down, and how to take it
    /// back (nothing when it cannot be).
    struct Done {
        std::string text;
        Scope scope;
        bool turnedDown = false;
        std::function<std::string()> back;
    };

    std::optional<std::string> run(const Step& step, std::vector<std::string>& log) {
        const Levels before = levels();
        allowed_.clear();
        Done done = apply(step);
        log.push_back(done.text);
        if (step.kind == Kind::restart) {
            if (!done.text.starts_with("Neustart")) return done.text;
            return std::nullopt;
        }
        settle();
        const Levels after = levels();
        if (auto broken = check(done.text)) return broken;
        // (e) Nothing it did not act on changes; (f) turning down makes nothing louder.
        if (auto changed = differs(before, after, done.scope))
            return fmt::format("{}: anderswo geändert: {}", done.text, *changed);
        if (done.turnedDown)
            for (const auto& [key, level] : after) {
                const auto old = before.find(key);
                if (level > (old == before.end() ? 0.0f : old->second) + kTolerance)
                    return fmt::format("{}: leiser gestellt und lauter geworden: {} {:.3f}", done.text, where(key), level);
            }
        if (!step.undone || !done.back) return std::nullopt;
        if (step.restartBetween) {
            if (auto broken = restart()) return fmt::format("nach {}: {}", done.text, *broken);
            log.push_back("Neustart");
        }
        allowed_.clear();
        const std::string back = done.back();
        log.push_back(back);
        settle();
        if (auto broken = check(back)) return broken;
        // (d) An action and its reverse give every level back.
        if (auto changed = differs(before, levels()))
            return fmt::format("{} und zurück ({}): {}", done.text, back, *changed);
        return std::nullopt;
    }

    /// (a) Heard once unless the user drew both ways; (c) the user's cables stay until the user or the loss
    /// of an end takes them.
    std::optional<std::string> check(const std::string& step) {
        for (const auto& id : user_)
            if (!s().document().route(id) && !allowed_.contains(id)) return fmt::format("{}: ein Kabel des Benutzers ist weg", step);
        std::erase_if(user_, [&](const UUID& id) { return !s().document().route(id); });
        for (const auto& [key, level] : levels()) {
            if (level <= kAlone + kTolerance) continue;
            const auto& [uid, output, channel] = key;
            if (userWays(uid, output) >= 2) continue;
            std::string routes;
            for (const auto& r : s().routes()) routes += "\n    " + cable(r);
            return fmt::format("{}: {} zweimal gehört ({:.3f}); Routen:{}", step, where(key), level, routes);
        }
        return std::nullopt;
    }

    /// The ways to the output the user made for the source: a route of the user's (drawn or edited), or a lane's
    /// cable (the user put its card into the lane), from what the source is heard through (its chain, or itself
    /// and its group), straight or through a lane and its monitor.
    int userWays(const std::string& uid, const std::string& output) {
        const PatchEndpoint* source = s().document().source(uid);
        if (!source) return 0;
        const auto chained = source->chainID && s().document().chainIndex(*source->chainID) ? source->chainID : std::nullopt;
        std::set<std::string> origins;
        if (!chained)
            for (const auto& member : groupOf(uid))
                if (const PatchEndpoint* m = s().document().source(member); m && !(m->chainID && s().document().chainIndex(*m->chainID)))
                    origins.insert(member);
        const auto fromOrigin = [&](const RouteConfig& r) {
            if (r.fromPair) return false;
            return chained ? r.fromChain == chained && !r.fromSource : !r.fromChain && r.fromSource && origins.contains(*r.fromSource);
        };
        const auto users = [&](const RouteConfig& r) { return r.madeBy != Maker::rule || user_.contains(r.id); };
        int ways = 0;
        for (const auto& r : s().routes()) {
            if (!fromOrigin(r)) continue;
            if (r.toUID == output && users(r)) ++ways;
            if (r.toUID != kOwn) continue;
            for (const auto& m : s().routes())
                if (m.fromPair == r.toPair && m.toUID == output && (users(r) || users(m))) ++ways;
        }
        return ways;
    }

    Done apply(const Step& step) {
        switch (step.kind) {
            case Kind::addSource: {
                const bool program = step.a % 2;
                const std::string uid = pick(program ? kPrograms : kDevices, step.b);
                if (program)
                    s().addAppSource(uid, uid);
                else
                    s().addSource(uid);
                return {"addSource(" + uid + ")", {.sources = {uid}}};
            }
            case Kind::removeSource: {
                const auto uid = source(step.a);
                if (!uid) return {"—"};
                Scope scope{.sources = busOf(*uid)};
                mayGo([&](const RouteConfig& r) { return r.fromSource == *uid; });
                s().removeSource(*uid);
                return {"removeSource(" + *uid + ")", scope};
            }
            case Kind::addOutput: {
                const std::string uid = pick(kOutputs, step.a);
                s().addSink(uid);
                return {"addSink(" + uid + ")", {.outputs = {uid}}};
            }
            case Kind::removeOutput: {
                const auto uid = output(step.a);
                if (!uid) return {"—"};
                mayGo([&](const RouteConfig& r) { return r.toUID == *uid; });
                s().removeSink(*uid);
                return {"removeSink(" + *uid + ")", {.outputs = {*uid}}};
            }
            case Kind::addChain:
                s().addChain();
                return {"addChain()"};
            case Kind::addChainInLane: {
                // As the add card in a lane's column does: the chain placed there, then woven into the lane. An
                // empty chain changes nothing heard.
                const int lane = static_cast<int>(step.a % static_cast<unsigned>(ownPairs()));
                s().addChain();
                const UUID id = s().chains().back().id;
                s().placeCard(ElementRef::chain(id), lane);
                s().weaveChain(id, lane);
                return {fmt::format("addChain() im Kanal {} eingewoben", lane)};
            }
            case Kind::removeChain: {
                const auto id = chain(step.a);
                if (!id) return {"—"};
                Scope scope;
                for (const auto& source : s().sources())
                    if (source.chainID == *id) scope.sources.merge(busOf(source.uid));
                mayGo([&](const RouteConfig& r) { return r.fromChain == *id; });
                s().removeChain(*id);
                return {"removeChain(" + chainName(*id) + ")", scope};
            }
            case Kind::chainSource: return chainSource(step);
            case Kind::group: return group(step);
            case Kind::ungroup: {
                const auto uid = source(step.a);
                if (!uid) return {"—"};
                Scope scope{.sources = busOf(*uid)};
                s().removeFromLinkGroup(*uid);
                return {"removeFromLinkGroup(" + *uid + ")", scope};
            }
            case Kind::dissolve: {
                const auto& groups = s().linkGroups();
                if (groups.empty()) return {"—"};
                const LinkGroup group = pick(groups, step.a);
                Scope scope;
                for (const auto& member : group.memberUIDs) scope.sources.merge(busOf(member));
                s().removeLinkGroup(group.id);
                return {"removeLinkGroup(" + group.name + ")", scope};
            }
            case Kind::sinkPairs: {
                const auto uid = output(step.a);
                if (!uid) return {"—"};
                return pairCount(*uid, s().document().pairCount(*uid) + (step.b % 2 ? 1 : -1));
            }
            case Kind::ownPairs: return pairCount(kOwn, ownPairs() + (step.a % 2 ? 1 : -1));
            case Kind::pairMute: {
                const auto out = step.a % 2 ? output(step.b) : std::optional(kOwn);
                if (!out) return {"—"};
                const int pair = static_cast<int>(step.c % static_cast<unsigned>(s().document().pairCount(*out)));
                const bool muted = s().document().isPairMuted(*out, pair);
                s().setPairMuted(*out, pair, !muted);
                return {fmt::format("setPairMuted({}, {}, {})", name(*out), pair, !muted), outputScope(*out), !muted,
                        [this, out = *out, pair, muted] {
                            s().setPairMuted(out, pair, muted);
                            return fmt::format("setPairMuted({}, {}, {})", name(out), pair, muted);
                        }};
            }
            case Kind::pairGain: {
                const auto out = step.a % 2 ? output(step.b) : std::optional(kOwn);
                if (!out) return {"—"};
                const int pair = static_cast<int>(step.c % static_cast<unsigned>(s().document().pairCount(*out)));
                const float was = s().document().pairGain(*out, pair);
                const float gain = std::array{0.0f, 0.5f, 1.0f}[(step.a / 2) % 3];
                s().setPairGain(*out, pair, gain);
                return {fmt::format("setPairGain({}, {}, {})", name(*out), pair, gain), outputScope(*out), gain < was,
                        [this, out = *out, pair, was] {
                            s().setPairGain(out, pair, was);
                            return fmt::format("setPairGain({}, {}, {})", name(out), pair, was);
                        }};
            }
            case Kind::moveCard: return moveCard(step);
            case Kind::scene: {
                // A scene recorded earlier is applied; applying the one recorded just before takes it back.
                const std::size_t applied = step.a % scenes_.size();
                const auto recorded = scenes_[applied];
                scenes_.push_back({s().snapshot(), user_});
                mayGo([](const RouteConfig&) { return true; });
                s().applyScene(recorded.first);
                user_ = recorded.second;
                return {fmt::format("applyScene(Nr. {})", applied), {.everything = true}, false, [this] {
                            const auto previous = scenes_.back();
                            mayGo([](const RouteConfig&) { return true; });
                            s().applyScene(previous.first);
                            user_ = previous.second;
                            return std::string("applyScene(die vorige)");
                        }};
            }
            case Kind::draw: return draw(step.a, step.b, step.c);
            case Kind::cut: {
                if (s().routes().empty()) return {"—"};
                const RouteConfig route = pick(s().routes(), step.a);
                Scope scope = scopeOf(route);
                mayGo([&](const RouteConfig& r) { return s().document().removedWith(route, r); });
                for (const auto& r : s().routes())
                    if (s().document().removedWith(route, r)) scope.sources.merge(carried(r));
                s().removeRoute(route.id);
                return {"removeRoute(" + cable(route) + ")", scope};
            }
            case Kind::replug: return replug(step);
            case Kind::routeGain:
            case Kind::routeMute:
            case Kind::routeChannels:
            case Kind::routePair: return editRoute(step);
            case Kind::sourceGain: {
                const auto uid = source(step.a);
                if (!uid) return {"—"};
                const PatchEndpoint was = *s().document().source(*uid);
                const float gain = std::array{0.0f, 0.5f, 1.0f}[step.b % 3];
                s().setSourceGain(*uid, gain);
                return {fmt::format("setSourceGain({}, {})", *uid, gain), {.sources = {*uid}},
                        gain < std::max(was.gainL, was.gainR), [this, uid = *uid, was] {
                            s().setSourceChannelGain(uid, 0, was.gainL);
                            s().setSourceChannelGain(uid, 1, was.gainR);
                            return fmt::format("Kanalpegel von {} zurück", uid);
                        }};
            }
            case Kind::sourceMute: {
                const auto uid = source(step.a);
                if (!uid) return {"—"};
                const bool muted = s().document().source(*uid)->muted;
                s().setSourceMuted(*uid, !muted);
                return {fmt::format("setSourceMuted({}, {})", *uid, !muted), {.sources = {*uid}}, !muted,
                        [this, uid = *uid, muted] {
                            s().setSourceMuted(uid, muted);
                            return fmt::format("setSourceMuted({}, {})", uid, muted);
                        }};
            }
            case Kind::restart: {
                if (auto broken = restart()) return {"Fehler beim Neustart: " + *broken};
                return {"Neustart"};
            }
        }
        return {"—"};
    }

    Scope outputScope(const std::string& uid) {
        // The own device's pair reaches every output that monitors it.
        if (uid == kOwn) return {.outputs = {kOwn, "phones", "spk", "hdmi"}};
        return {.outputs = {uid}};
    }

    Done pairCount(const std::string& uid, int count) {
        const int before = s().document().pairCount(uid);
        s().setSinkPairCount(uid, count);
        const int after = s().document().pairCount(uid);
        Done done{fmt::format("setSinkPairCount({}, {}) → {}", name(uid), count, after), outputScope(uid)};
        if (after != before)
            done.back = [this, uid, before] {
                s().setSinkPairCount(uid, before);
                return fmt::format("setSinkPairCount({}, {})", name(uid), before);
            };
        return done;
    }

    Done chainSource(const Step& step) {
        const auto uid = source(step.a);
        if (!uid) return {"—"};
        const auto id = step.b % 3 == 0 ? std::nullopt : chain(step.b);
        const auto group = s().document().linkGroup(*uid);
        const std::vector<std::string> members = group ? group->memberUIDs : std::vector{*uid};
        // Put back as one only when the members shared one chain.
        std::set<std::optional<UUID>> chains;
        for (const auto& member : members)
            if (const PatchEndpoint* m = s().document().source(member)) chains.insert(m->chainID);
        const auto was = s().document().source(*uid)->chainID;
        Scope scope;
        for (const auto& member : members) scope.sources.merge(busOf(member));
        scope.sources.insert(*uid);
        s().setSourceChain(*uid, id);
        for (const auto& member : members) scope.sources.merge(busOf(member));
        Done done{"setSourceChain(" + *uid + ", " + (id ? chainName(*id) : "—") + ")", scope};
        if (chains.size() == 1)
            done.back = [this, uid = *uid, was] {
                s().setSourceChain(uid, was);
                return "setSourceChain(" + uid + ", zurück)";
            };
        return done;
    }

    Done group(const Step& step) {
        const auto a = source(step.a), b = source(step.b);
        if (!a || !b) return {"—"};
        Scope scope{.sources = busOf(*a)};
        scope.sources.merge(busOf(*b));
        const auto& groups = s().linkGroups();
        const auto existing = std::find_if(groups.begin(), groups.end(), [](const LinkGroup& g) { return g.kind == LinkGroup::Kind::source; });
        if (existing == groups.end() || step.c % 2) {
            const bool alone = !s().document().linkGroup(*a) && !s().document().linkGroup(*b);
            const UUID id = s().createLinkGroup(LinkGroup::Kind::source, std::nullopt, {*a, *b});
            Done done{"createLinkGroup(" + *a + ", " + *b + ")", scope};
            // Made and dissolved gives back what was heard, when it took no member from another group.
            if (alone)
                done.back = [this, id] {
                    s().removeLinkGroup(id);
                    return std::string("removeLinkGroup(neu)");
                };
            return done;
        }
        const LinkGroup joined = *existing;
        scope.sources.insert(joined.memberUIDs.begin(), joined.memberUIDs.end());
        s().addToLinkGroup(joined.id, *a);
        return {"addToLinkGroup(" + joined.name + ", " + *a + ")", scope};
    }

    Done moveCard(const Step& step) {
        std::vector<ElementRef> cards;
        for (const auto& source : s().sources()) cards.push_back(ElementRef::source(source.uid));
        for (const auto& uid : outputs()) cards.push_back(ElementRef::output(uid));
        for (const auto& chain : s().chains()) cards.push_back(ElementRef::chain(chain.id));
        if (cards.empty()) return {"—"};
        const ElementRef card = pick(cards, step.a);
        const int from = columnOf(card);
        const int to = static_cast<int>(step.b % 5);
        Scope scope;
        if (card.kind == ElementRef::Kind::source) scope.sources = busOf(card.uid);
        if (card.kind == ElementRef::Kind::output) {
            scope.outputs.insert(card.uid);
            // The output standing there changes places with it.
            for (const auto& uid : outputs())
                if (columnOf(ElementRef::output(uid)) == to) scope.outputs.insert(uid);
        }
        s().placeCard(card, to);
        const std::string key = *CardGrid::key(card);
        return {fmt::format("placeCard({}, {}) von Spalte {}", key, to, from), scope, false, [this, card, key, from] {
                    s().placeCard(card, from);
                    return fmt::format("placeCard({}, {})", key, from);
                }};
    }

    /// A cable drawn between two ports, as the graph's cable layer hands it to the store: from a source, a
    /// chain or a lane's mix, to an output or into a lane.
    Done draw(unsigned from, unsigned to, unsigned pick3) {
        const auto out = output(to);
        const int lane = static_cast<int>(to % static_cast<unsigned>(ownPairs()));
        const bool intoLane = pick3 % 3 == 0 || !out;
        const Routing::Port target{intoLane ? ElementRef::lane(lane) : ElementRef::output(*out), true};
        const auto before = s().routes();
        Done done;
        switch (from % 3) {
            case 0: {
                const auto uid = source(from / 3);
                if (!uid) return {"—"};
                done.scope.sources = busOf(*uid);
                s().connectPorts({ElementRef::source(*uid), false}, target);
                done.text = fmt::format("Kabel {} → {}", *uid, intoLane ? fmt::format("Kanal {}", lane) : *out);
                break;
            }
            case 1: {
                const auto id = chain(from / 3);
                if (!id) return {"—"};
                for (const auto& source : s().sources())
                    if (source.chainID == *id) done.scope.sources.merge(busOf(source.uid));
                s().connectPorts({ElementRef::chain(*id), false}, target);
                done.text = fmt::format("Kabel {} → {}", chainName(*id), intoLane ? fmt::format("Kanal {}", lane) : *out);
                break;
            }
            default: {
                if (!out) return {"—"};
                const int mix = static_cast<int>((from / 3) % static_cast<unsigned>(ownPairs()));
                done.scope.outputs = {*out};
                s().connectPorts({ElementRef::lane(mix), false}, {ElementRef::output(*out), true});
                done.text = fmt::format("Kabel Kanal {} → {}", mix, *out);
                break;
            }
        }
        // Plugged in, an output plays what reaches it.
        if (out && !intoLane) done.scope.outputs.insert(*out);
        drawnSince(before);
        return done;
    }

    /// A cable picked up at one end and put down on another port, as the cable layer's replug does.
    Done replug(const Step& step) {
        if (s().routes().empty()) return {"—"};
        const RouteConfig route = pick(s().routes(), step.a);
        Scope scope = scopeOf(route);
        for (const auto& r : s().routes())
            if (s().document().removedWith(route, r)) scope.sources.merge(carried(r));
        scope.outputs.insert(route.toUID);
        mayGo([&](const RouteConfig& r) { return s().document().removedWith(route, r); });
        const auto before = s().routes();
        const Routing::Port origin = route.fromSource ? Routing::Port{ElementRef::source(*route.fromSource), false}
                                     : route.fromChain ? Routing::Port{ElementRef::chain(*route.fromChain), false}
                                                       : Routing::Port{ElementRef::lane(*route.fromPair), false};
        const Routing::Port end = route.toUID == kOwn ? Routing::Port{ElementRef::lane(route.toPair), true}
                                                      : Routing::Port{ElementRef::output(route.toUID), true};
        std::string text;
        if (route.fromPair || step.b % 2) {
            // The far end moved to another output (or lane): the origin stays.
            const auto out = output(step.c);
            const bool intoLane = !route.fromPair && (step.c % 3 == 0 || !out);
            if (!intoLane && !out) return {"—"};
            const Routing::Port target =
                intoLane ? Routing::Port{ElementRef::lane(static_cast<int>(step.c % static_cast<unsigned>(ownPairs()))), true}
                         : Routing::Port{ElementRef::output(*out), true};
            if (!intoLane) scope.outputs.insert(*out);
            s().replugCable({route.id, std::nullopt}, origin, target);
            text = fmt::format("umgesteckt {} → anderes Ziel", cable(route));
        } else {
            // The origin end moved onto another source: the far end stays.
            const auto uid = source(step.c);
            if (!uid) return {"—"};
            scope.sources.merge(busOf(*uid));
            s().replugCable({route.id, std::nullopt}, end, {ElementRef::source(*uid), false});
            text = fmt::format("umgesteckt {} → von {}", cable(route), *uid);
        }
        drawnSince(before);
        return {text, scope};
    }

    Done editRoute(const Step& step) {
        if (s().routes().empty()) return {"—"};
        const RouteConfig route = pick(s().routes(), step.a);
        const Scope scope = scopeOf(route);
        const auto edited = [&] {
            const RouteConfig* now = s().document().route(route.id);
            if (now && !(*now == route)) user_.insert(route.id);
        };
        switch (step.kind) {
            case Kind::routeGain: {
                const float gain = std::array{0.0f, 0.5f, 1.0f}[step.b % 3];
                s().setRouteGain(route.id, gain);
                edited();
                return {fmt::format("setRouteGain({}, {})", cable(route), gain), scope, gain < route.gain,
                        [this, id = route.id, was = route.gain, text = cable(route)] {
                            s().setRouteGain(id, was);
                            return fmt::format("setRouteGain({}, {})", text, was);
                        }};
            }
            case Kind::routeMute:
                s().setRouteMuted(route.id, !route.muted);
                edited();
                return {fmt::format("setRouteMuted({}, {})", cable(route), !route.muted), scope, !route.muted,
                        [this, id = route.id, was = route.muted, text = cable(route)] {
                            s().setRouteMuted(id, was);
                            return fmt::format("setRouteMuted({}, {})", text, was);
                        }};
            case Kind::routeChannels:
                s().cycleRouteChannels(route.id);
                edited();
                return {"cycleRouteChannels(" + cable(route) + ")", scope, false, [this, id = route.id, text = cable(route)] {
                            s().cycleRouteChannels(id);
                            s().cycleRouteChannels(id);
                            return "cycleRouteChannels(" + text + ") zweimal";
                        }};
            default: {
                Scope moved = scope;
                moved.outputs.insert(route.toUID);
                const int pair = static_cast<int>(step.b % static_cast<unsigned>(s().document().pairCount(route.toUID)));
                mayGo([&](const RouteConfig& r) { return r.id != route.id && r.madeBy != Maker::user; });
                s().updateRoute(route.id, std::nullopt, std::nullopt, std::nullopt, pair);
                edited();
                return {fmt::format("updateRoute({}, Paar {})", cable(route), pair), moved};
            }
        }
    }

    // --- A restart ---------------------------------------------------------------------------------------

    /// (b) Saved, the program ended and started again: no route, lane, byte or level changes.
    std::optional<std::string> restart() {
        settle();
        const Levels before = levels();
        const auto routes = s().routes();
        const auto lanes = laneList();
        lifecycle.willTerminate();
        const auto saved = devicesFileText();
        store_.reset();
        launch();
        if (s().routes() != routes) {
            std::string text = "ein Neustart ändert die Routen:";
            for (const auto& r : routes) text += "\n    vorher " + cable(r);
            for (const auto& r : s().routes()) text += "\n    nachher " + cable(r);
            return text;
        }
        if (laneList() != lanes) return "ein Neustart ändert die Kanäle der Karten";
        if (auto changed = differs(before, levels())) return "ein Neustart ändert, was zu hören ist: " + *changed;
        store_->scheduleSave();
        VirtualTime::advance(1s);
        if (devicesFileText() != saved) return "ein Neustart ändert devices.json:\n" + saved.value_or("") + "\n" + devicesFileText().value_or("");
        return std::nullopt;
    }

    std::vector<std::optional<int>> laneList() {
        std::vector<std::optional<int>> lanes;
        for (const auto& e : s().sources()) lanes.push_back(e.laneIndex);
        for (const auto& e : s().sinks()) lanes.push_back(e.laneIndex);
        return lanes;
    }

    std::unique_ptr<DevicesStore> store_;
    std::set<UUID> user_;
    std::set<UUID> allowed_;
    std::vector<std::pair<PatchConfig, std::set<UUID>>> scenes_;

public:
    static std::vector<Step> randomSteps(std::mt19937& random, int count) {
        std::vector<Step> steps;
        std::uniform_int_distribution<int> kind(0, static_cast<int>(Step::Kind::restart));
        std::uniform_int_distribution<unsigned> number(0, 1000);
        for (int i = 0; i < count; ++i) {
            Step step{static_cast<Step::Kind>(kind(random)), number(random), number(random), number(random)};
            step.undone = number(random) % 2;
            step.restartBetween = step.undone && number(random) % 4 == 0;
            steps.push_back(step);
        }
        return steps;
    }
};

// Whatever the user does, in whatever order, with restarts between, judged by what the outputs play: a source
// is heard once on an output unless the user drew both ways, a restart changes nothing, a cable of the user's
// stays until the user or the loss of an end takes it, an action taken back gives back every level, an action
// changes no level of what it did not act on, and turning something down makes nothing louder.
TEST_F(HeardRoutesRandom, WhatTheOutputsPlayFollowsOnlyTheUsersActions) {
    const unsigned seed = test::randomSeed(119);
    const int sequences = test::randomRuns(40);
    for (int n = 0; n < sequences; ++n) {
        std::mt19937 random(seed + static_cast<unsigned>(n));
        auto steps = randomSteps(random, 12);
        std::vector<std::string> log;
        if (!play(steps, log)) continue;
        // The shortest sequence that still breaks a rule: steps left out one at a time while it does.
        for (bool shorter = true; shorter;) {
            shorter = false;
            for (std::size_t i = 0; i < steps.size() && !shorter; ++i) {
                auto without = steps;
                without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
                if (play(without, log)) {
                    steps = std::move(without);
                    shorter = true;
                }
            }
        }
        const auto broken = *play(steps, log);
        std::ostringstream text;
        for (const auto& line : log) text << "\n  " << line;
        FAIL() << "Folge " << n << " von Seed " << seed << " (FW_TEST_SEED=" << seed + static_cast<unsigned>(n)
               << " FW_TEST_RUNS=1 wiederholt sie), kürzeste Folge:" << text.str() << "\n" << broken;
    }
}

}  // namespace
}  // namespace fw
