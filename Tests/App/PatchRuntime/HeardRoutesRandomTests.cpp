// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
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

#include "App/Support/GraphStoreFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000112");
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000112";
const std::vector<std::string> kDevices = {"mic", "mic2"};
const std::vector<std::string> kPrograms = {"org.example.game", "org.example.music"};
const std::vector<std::string> kOutputs = {"phones", "spk", "hdmi"};

/// What each source is heard at on each channel of each sink pair, by the crosspoints the store hands an
/// engine: (source, sink, pair, channel) → level.
using Heard = std::map<std::tuple<std::string, std::string, int, int>, float>;

/// One step of a sequence: its kind and two numbers that pick what it acts on when it runs, so that a
/// sequence shortened by steps still runs.
struct Step {
    enum class Kind {
        addSource, removeSource, addOutput, removeOutput, addChain, addChainInLane, removeChain, chainSource,
        group, ungroup, sinkPairs, ownPairs, pairMute, pairGain, moveCard, scene, draw, cut, replug, routeGain,
        routeMute, routeChannels, routePair, restart
    };
    Kind kind;
    unsigned a = 0, b = 0, c = 0;
    /// Undone at once (ownPairs, sinkPairs, pairMute, moveCard, scene): what was heard before must be heard after.
    bool undone = false;
    /// A restart between the step and its undoing.
    bool restartBetween = false;
};

/// A patch store edited at random through its own operations, the user's cables and edits remembered
/// apart from the store, and checked after each step.
class Sequence {
public:
    explicit Sequence(std::function<std::unique_ptr<GraphStore>(const PatchConfig&)> make) : make_(std::move(make)) {
        PatchConfig config{.id = kPatch,
                           .name = "Zufall",
                           .sources = {PatchEndpoint{.uid = "mic"}, PatchEndpoint{.uid = kPrograms[0], .kind = PatchEndpoint::Kind::app}},
                           .sinks = {PatchEndpoint{.uid = "phones"}},
                           .laneRoutesMigrated = true};
        store_ = make_(config);
        // The first start gives the new patch its routes.
        store_->syncRoutes();
        scenes_.push_back({store_->snapshot(), {}});
    }

    /// The first broken rule, or nothing.
    std::optional<std::string> run(const Step& step) {
        const Heard before = heard();
        const std::string text = apply(step);
        log_.push_back(text);
        if (auto broken = check(text)) return broken;
        if (!step.undone || !undo_) return std::nullopt;
        if (step.restartBetween) {
            if (auto broken = restart()) return "nach " + text + ": " + *broken;
            log_.push_back("Neustart");
        }
        const std::string back = undo();
        log_.push_back(back);
        if (auto broken = check(back)) return broken;
        const Heard after = heard();
        if (auto differs = difference(before, after))
            return fmt::format("{} und zurück ({}): vorher und nachher anders gehört: {}", text, back, *differs);
        return std::nullopt;
    }

    const std::vector<std::string>& log() const { return log_; }

private:
    using Kind = Step::Kind;

    GraphStore& s() { return *store_; }
    std::vector<const PatchEndpoint*> outputs() {
        std::vector<const PatchEndpoint*> list;
        for (const auto& k : s().sinks())
            if (k.uid != kOwn) list.push_back(&k);
        return list;
    }
    template <typename List>
    static auto pick(const List& list, unsigned n) {
        return list[n % list.size()];
    }
    std::optional<std::string> source(unsigned n) {
        if (s().sources().empty()) return std::nullopt;
        return pick(s().sources(), n).uid;
    }
    std::optional<std::string> output(unsigned n) {
        const auto list = outputs();
        if (list.empty()) return std::nullopt;
        return pick(list, n)->uid;
    }
    std::optional<UUID> chain(unsigned n) {
        if (s().chains().empty()) return std::nullopt;
        return pick(s().chains(), n).id;
    }
    int ownPairs() { return s().document().pairCount(kOwn); }

    // --- The user's cables: made or edited by the user, gone only by the user's hand or with an end ------

    void madeByUser(const std::function<bool(const RouteConfig&)>& which) {
        for (const auto& r : s().routes())
            if (which(r)) user_.insert(r.id);
    }
    void userDrew(const std::optional<std::string>& from, const std::optional<UUID>& chain, std::optional<int> pair,
                  const std::string& to, int toPair) {
        const auto senders = from ? s().document().routingSiblings(*from) : std::vector<std::string>{};
        madeByUser([&](const RouteConfig& r) {
            const bool origin = from ? r.fromSource && std::count(senders.begin(), senders.end(), *r.fromSource) &&
                                           !r.fromChain && !r.fromPair
                                     : !r.fromSource && r.fromChain == chain && r.fromPair == pair;
            return origin && r.toUID == to && r.toPair == toPair;
        });
    }
    /// Routes the step may take away: those the user removes or whose end goes.
    void mayGo(const std::function<bool(const RouteConfig&)>& which) {
        for (const auto& r : s().routes())
            if (which(r)) allowed_.insert(r.id);
    }
    bool endGone(const RouteConfig& r) {
        const auto& d = s().document();
        if (r.fromSource && !d.source(*r.fromSource)) return true;
        if (r.fromChain && !d.chainIndex(*r.fromChain)) return true;
        if (r.fromPair && *r.fromPair >= ownPairs()) return true;
        return !d.sink(r.toUID) || r.toPair >= d.pairCount(r.toUID);
    }

    // --- Steps --------------------------------------------------------------------------------------------

    std::string apply(const Step& step) {
        allowed_.clear();
        undo_ = nullptr;
        switch (step.kind) {
            case Kind::addSource: {
                const bool program = step.a % 2;
                const std::string uid = pick(program ? kPrograms : kDevices, step.b);
                if (program)
                    s().addAppSource(uid, uid);
                else
                    s().addSource(uid);
                return "addSource(" + uid + ")";
            }
            case Kind::removeSource: {
                const auto uid = source(step.a);
                if (!uid) return "—";
                mayGo([&](const RouteConfig& r) { return r.fromSource == *uid; });
                s().removeSource(*uid);
                return "removeSource(" + *uid + ")";
            }
            case Kind::addOutput: {
                const std::string uid = pick(kOutputs, step.a);
                s().addSink(uid);
                return "addSink(" + uid + ")";
            }
            case Kind::removeOutput: {
                const auto uid = output(step.a);
                if (!uid) return "—";
                mayGo([&](const RouteConfig& r) { return r.toUID == *uid; });
                s().removeSink(*uid);
                return "removeSink(" + *uid + ")";
            }
            case Kind::addChain:
                s().addChain();
                return "addChain()";
            case Kind::addChainInLane: {
                // As the add card in a lane's column does: the chain placed there, then woven into the lane.
                const int lane = static_cast<int>(step.a % static_cast<unsigned>(ownPairs()));
                s().addChain();
                const UUID id = s().chains().back().id;
                s().placeCard(ElementRef::chain(id), lane);
                s().weaveChain(id, lane);
                return fmt::format("addChain() im Kanal {} eingewoben", lane);
            }
            case Kind::removeChain: {
                const auto id = chain(step.a);
                if (!id) return "—";
                mayGo([&](const RouteConfig& r) { return r.fromChain == *id; });
                s().removeChain(*id);
                return "removeChain(" + chainName(*id) + ")";
            }
            case Kind::chainSource: {
                const auto uid = source(step.a);
                if (!uid) return "—";
                const auto id = step.b % 3 == 0 ? std::nullopt : chain(step.b);
                if (id) {
                    // A source put on a chain is heard through it: its own cables go, the user's too.
                    const auto group = s().document().linkGroup(*uid);
                    const auto members = group ? group->memberUIDs : std::vector{*uid};
                    mayGo([&](const RouteConfig& r) {
                        return r.fromSource && std::count(members.begin(), members.end(), *r.fromSource);
                    });
                }
                s().setSourceChain(*uid, id);
                return "setSourceChain(" + *uid + ", " + (id ? chainName(*id) : "—") + ")";
            }
            case Kind::group: {
                const auto a = source(step.a), b = source(step.b);
                if (!a || !b) return "—";
                const auto& groups = s().linkGroups();
                const auto existing = std::find_if(groups.begin(), groups.end(),
                                                   [](const LinkGroup& g) { return g.kind == LinkGroup::Kind::source; });
                if (existing == groups.end() || step.c % 2) {
                    s().createLinkGroup(LinkGroup::Kind::source, std::nullopt, {*a, *b});
                    return "createLinkGroup(" + *a + ", " + *b + ")";
                }
                const LinkGroup group = *existing;
                s().addToLinkGroup(group.id, *a);
                return "addToLinkGroup(" + group.name + ", " + *a + ")";
            }
            case Kind::ungroup: {
                const auto uid = source(step.a);
                if (!uid) return "—";
                s().removeFromLinkGroup(*uid);
                return "removeFromLinkGroup(" + *uid + ")";
            }
            case Kind::sinkPairs: {
                const auto uid = output(step.a);
                if (!uid) return "—";
                return pairCount(*uid, s().document().pairCount(*uid) + 1);
            }
            case Kind::ownPairs:
                return pairCount(kOwn, ownPairs() + (step.a % 3 == 0 && ownPairs() > 1 ? -1 : 1));
            case Kind::pairMute: {
                const auto out = step.a % 2 ? output(step.b) : std::optional(kOwn);
                if (!out) return "—";
                const int pair = static_cast<int>(step.c % static_cast<unsigned>(s().document().pairCount(*out)));
                const bool muted = s().document().isPairMuted(*out, pair);
                s().setPairMuted(*out, pair, !muted);
                undo_ = [this, out = *out, pair, muted] {
                    s().setPairMuted(out, pair, muted);
                    return fmt::format("setPairMuted({}, {}, {})", name(out), pair, muted);
                };
                return fmt::format("setPairMuted({}, {}, {})", name(*out), pair, !muted);
            }
            case Kind::pairGain: {
                const int pair = static_cast<int>(step.a % static_cast<unsigned>(ownPairs()));
                const float gain = std::array{0.0f, 0.5f, 1.0f}[step.b % 3];
                s().setPairGain(kOwn, pair, gain);
                return fmt::format("setPairGain(own, {}, {})", pair, gain);
            }
            case Kind::moveCard: return moveCard(step);
            case Kind::scene: {
                // A scene recorded earlier is applied; applying the one that was just recorded takes it back.
                const auto& [config, user] = pick(scenes_, step.a);
                const std::size_t applied = step.a % scenes_.size();
                scenes_.push_back({s().snapshot(), user_});
                mayGo([](const RouteConfig&) { return true; });
                applyScene(config, user);
                undo_ = [this] {
                    const auto [back, user] = scenes_.back();
                    applyScene(back, user);
                    return std::string("applyScene(die vorige)");
                };
                return fmt::format("applyScene(Nr. {})", applied);
            }
            case Kind::draw: return draw(step.a, step.b, step.c);
            case Kind::cut: {
                if (s().routes().empty()) return "—";
                const RouteConfig route = pick(s().routes(), step.a);
                cutting(route);
                s().removeRoute(route.id);
                return "removeRoute(" + cable(route) + ")";
            }
            case Kind::replug: return replug(step);
            case Kind::routeGain:
            case Kind::routeMute:
            case Kind::routeChannels:
            case Kind::routePair: {
                if (s().routes().empty()) return "—";
                const RouteConfig route = pick(s().routes(), step.a);
                // An edit that changes nothing is none: the route stays whoever's it was.
                struct Edited {
                    Sequence& sequence;
                    RouteConfig route;
                    ~Edited() {
                        const RouteConfig* now = sequence.s().document().route(route.id);
                        if (now && (now->gain != route.gain || now->muted != route.muted ||
                                    now->fromChannel != route.fromChannel || now->toPair != route.toPair))
                            sequence.user_.insert(route.id);
                    }
                } edited{*this, route};
                switch (step.kind) {
                    case Kind::routeGain: {
                        const float gain = std::array{0.0f, 0.5f, 1.0f, 1.5f}[step.b % 4];
                        s().setRouteGain(route.id, gain);
                        return fmt::format("setRouteGain({}, {})", cable(route), gain);
                    }
                    case Kind::routeMute:
                        s().setRouteMuted(route.id, !route.muted);
                        return fmt::format("setRouteMuted({}, {})", cable(route), !route.muted);
                    case Kind::routeChannels:
                        s().cycleRouteChannels(route.id);
                        return "cycleRouteChannels(" + cable(route) + ")";
                    default: {
                        const int pair = static_cast<int>(step.b % static_cast<unsigned>(s().document().pairCount(route.toUID)));
                        s().updateRoute(route.id, std::nullopt, std::nullopt, std::nullopt, pair);
                        return fmt::format("updateRoute({}, toPair {})", cable(route), pair);
                    }
                }
            }
            case Kind::restart: {
                if (auto broken = restart()) return "Neustart: " + *broken;
                return "Neustart";
            }
        }
        return "—";
    }

    std::string pairCount(const std::string& uid, int count) {
        const int before = s().document().pairCount(uid);
        // Routes to (and lanes of) pairs that go, go with them.
        mayGo([&](const RouteConfig& r) {
            return (r.toUID == uid && r.toPair >= count) || (uid == kOwn && r.fromPair && *r.fromPair >= count);
        });
        s().setSinkPairCount(uid, count);
        const int after = s().document().pairCount(uid);
        // Lowered, the count loses the routes of the pairs that go with them: only a raise is taken back.
        if (after > before)
            undo_ = [this, uid, before] {
                mayGo([&](const RouteConfig& r) {
                    return (r.toUID == uid && r.toPair >= before) || (uid == kOwn && r.fromPair && *r.fromPair >= before);
                });
                s().setSinkPairCount(uid, before);
                return fmt::format("setSinkPairCount({}, {})", name(uid), before);
            };
        return fmt::format("setSinkPairCount({}, {}) → {}", name(uid), count, after);
    }

    std::string moveCard(const Step& step) {
        std::vector<ElementRef> cards;
        for (const auto& source : s().sources()) cards.push_back(ElementRef::source(source.uid));
        for (const auto* output : outputs()) cards.push_back(ElementRef::output(output->uid));
        for (const auto& chain : s().chains()) cards.push_back(ElementRef::chain(chain.id));
        if (cards.empty()) return "—";
        const ElementRef card = pick(cards, step.a);
        const auto key = *CardGrid::key(card);
        const auto cells = CardGrid::cells(s().document(), s().document().cardColumns());
        const auto cellOf = [&](const std::string& k) {
            const auto found = std::find_if(cells.begin(), cells.end(), [&](const auto& c) { return c.first == k; });
            return found == cells.end() ? std::optional<CardGrid::Cell>() : found->second;
        };
        const int from = cellOf(key) ? cellOf(key)->slot : -1;
        const int to = static_cast<int>(step.b % 5);
        // A card a move places anew is back as it was only if it stood in the lane under it with the lane's
        // cable (a new patch's cards stand over lanes they are not in; the user may cut a lane's cable).
        const auto restorable = [&](const std::string& k, int column) {
            const auto element = CardGrid::element(k);
            const PatchEndpoint* e = element->kind == ElementRef::Kind::source   ? s().document().source(element->uid)
                                     : element->kind == ElementRef::Kind::output ? s().document().sink(element->uid)
                                                                                 : nullptr;
            if (!e) return true;
            const std::optional<int> under = column < ownPairs() ? std::optional(column) : std::nullopt;
            if (e->laneIndex != under) return false;
            if (!e->laneIndex) return true;
            const auto& routes = s().routes();
            const auto cabled = [&](const PatchEndpoint& x) {
                return std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
                    if (element->kind == ElementRef::Kind::output) return r.fromPair == x.laneIndex && r.toUID == x.uid;
                    return r.toUID == kOwn && r.toPair == *e->laneIndex &&
                           (r.fromSource == x.uid || (r.fromChain && r.fromChain == x.chainID));
                });
            };
            if (element->kind == ElementRef::Kind::output) return cabled(*e);
            // A group shares its lane cables: each member's is there.
            for (const auto& sibling : s().document().routingSiblings(e->uid))
                if (const PatchEndpoint* x = s().document().source(sibling); x && !cabled(*x)) return false;
            return true;
        };
        bool undoable = to != from && restorable(key, from);
        for (const auto& [k, cell] : cells)
            if (k != key && cell.stage == CardGrid::stageOf(key) && cell.slot == to) undoable = undoable && restorable(k, to);
        s().placeCard(card, to);
        if (undoable) undo_ = [this, card, key, from] {
            s().placeCard(card, from);
            return fmt::format("placeCard({}, {})", key, from);
        };
        return fmt::format("placeCard({}, {}) von Spalte {}", key, to, from);
    }

    /// A cable drawn between two ports, as the graph's cable layer hands it to the store: from a source, a
    /// chain or a lane's mix, to an output or into a lane.
    std::string draw(unsigned from, unsigned to, unsigned pick3) {
        const auto out = output(to);
        const int lane = static_cast<int>(to % static_cast<unsigned>(ownPairs()));
        const bool intoLane = pick3 % 3 == 0 || !out;
        switch (from % 3) {
            case 0: {
                const auto uid = source(from / 3);
                if (!uid) return "—";
                const std::string target = intoLane ? kOwn : *out;
                const int pair = intoLane ? lane : 0;
                s().setSourceChain(*uid, std::nullopt);
                s().ensureRoute(*uid, std::nullopt, std::nullopt, target, pair);
                s().setSourceConnected(*uid, true);
                if (!intoLane) s().setSinkConnected(*out, true);
                userDrew(*uid, std::nullopt, std::nullopt, target, pair);
                return fmt::format("Kabel {} → {}:{}", *uid, name(target), pair);
            }
            case 1: {
                const auto id = chain(from / 3);
                if (!id) return "—";
                const std::string target = intoLane ? kOwn : *out;
                const int pair = intoLane ? lane : 0;
                s().ensureRoute(std::nullopt, *id, std::nullopt, target, pair);
                if (!intoLane) s().setSinkConnected(*out, true);
                userDrew(std::nullopt, *id, std::nullopt, target, pair);
                return fmt::format("Kabel {} → {}:{}", chainName(*id), name(target), pair);
            }
            default: {
                if (!out) return "—";
                const int mix = static_cast<int>((from / 3) % static_cast<unsigned>(ownPairs()));
                s().ensureRoute(std::nullopt, std::nullopt, mix, *out, 0);
                s().setSinkConnected(*out, true);
                userDrew(std::nullopt, std::nullopt, mix, *out, 0);
                return fmt::format("Kabel Kanal {} → {}", mix, *out);
            }
        }
    }

    void cutting(const RouteConfig& route) {
        mayGo([&](const RouteConfig& r) { return s().document().removedWith(route, r); });
    }

    /// A cable picked up at one end and put down on another port, as the cable layer's replug does: cut,
    /// joined anew, and the new cable of the same origin takes over the old one's gain, mute and channels.
    std::string replug(const Step& step) {
        if (s().routes().empty()) return "—";
        const RouteConfig route = pick(s().routes(), step.a);
        const auto before = s().routes();
        cutting(route);
        s().removeRoute(route.id);
        const auto afterCut = s().routes();
        std::string text;
        if (route.fromPair || step.b % 2) {
            // The far end moved to another output (or lane): the origin stays.
            if (route.fromSource)
                text = draw(0 + 3 * indexOf(*route.fromSource), step.c, step.c);
            else if (route.fromChain)
                text = draw(1 + 3 * chainIndexOf(*route.fromChain), step.c, step.c);
            else
                text = draw(2 + 3 * static_cast<unsigned>(*route.fromPair), step.c, 1);
        } else {
            // The origin end moved onto another source's or chain's port: the output end stays.
            const bool intoLane = route.toUID == kOwn;
            const unsigned target = intoLane ? static_cast<unsigned>(route.toPair) : outputIndexOf(route.toUID);
            text = draw(step.c % 2 + 3 * (step.c / 2), target, intoLane ? 0 : 1);
        }
        const auto contains = [](const std::vector<RouteConfig>& routes, const UUID& id) {
            return std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) { return r.id == id; });
        };
        std::vector<RouteConfig> cut;
        for (const auto& r : before)
            if (!contains(afterCut, r.id)) cut.push_back(r);
        for (const auto& r : std::vector<RouteConfig>(s().routes())) {
            if (contains(afterCut, r.id)) continue;
            const auto old = std::find_if(cut.begin(), cut.end(), [&](const RouteConfig& o) {
                return o.fromSource == r.fromSource && o.fromChain == r.fromChain && o.fromPair == r.fromPair;
            });
            if (old == cut.end()) continue;
            if (old->gain != r.gain || old->fromChannel != r.fromChannel || old->toChannel != r.toChannel)
                s().updateRoute(r.id, old->fromChannel, old->toChannel, old->gain, std::nullopt);
            if (old->muted) s().setRouteMuted(r.id, true);
        }
        return "umgesteckt " + cable(route) + " → " + text;
    }

    unsigned indexOf(const std::string& uid) {
        const auto& list = s().sources();
        return static_cast<unsigned>(std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == uid; }) - list.begin());
    }
    unsigned chainIndexOf(const UUID& id) { return static_cast<unsigned>(s().document().chainIndex(id).value_or(0)); }
    unsigned outputIndexOf(const std::string& uid) {
        const auto list = outputs();
        return static_cast<unsigned>(std::find_if(list.begin(), list.end(), [&](const PatchEndpoint* e) { return e->uid == uid; }) - list.begin());
    }

    void applyScene(const PatchConfig& config, const std::set<UUID>& user) {
        s().applyScene(config);
        user_ = user;
    }

    std::string undo() {
        allowed_.clear();
        return undo_();
    }

    // --- Restart ------------------------------------------------------------------------------------------

    /// Saved and loaded again, and started as the device store resumes a patch: nothing may change.
    std::optional<std::string> restart() {
        const std::string saved = JsonCoding::encode(std::vector<PatchConfig>{s().snapshot()}).dump();
        const auto routes = s().routes();
        const auto lanes = laneList();
        store_.reset();
        store_ = make_(JsonCoding::decode<std::vector<PatchConfig>>(Json::parse(saved)).front());
        store_->syncRoutes();
        if (s().routes() != routes) {
            std::string text = "ein Neustart ändert die Routen:";
            for (const auto& r : routes) text += "\n    vorher " + cable(r);
            for (const auto& r : s().routes()) text += "\n    nachher " + cable(r);
            return text;
        }
        if (laneList() != lanes) return "ein Neustart ändert die Kanäle der Karten";
        const std::string again = JsonCoding::encode(std::vector<PatchConfig>{s().snapshot()}).dump();
        if (again != saved) return "ein Neustart ändert devices.json:\n" + saved + "\n" + again;
        return std::nullopt;
    }

    std::vector<std::optional<int>> laneList() {
        std::vector<std::optional<int>> lanes;
        for (const auto& e : s().sources()) lanes.push_back(e.laneIndex);
        for (const auto& e : s().sinks()) lanes.push_back(e.laneIndex);
        return lanes;
    }

    // --- Checks ---------------------------------------------------------------------------------------------

    std::optional<std::string> check(const std::string& step) {
        if (step.starts_with("Neustart:")) return step;
        // (c) A cable of the user's is gone only by the user's hand or with one of its ends.
        for (const auto& id : user_) {
            const RouteConfig* r = s().document().route(id);
            if (r || allowed_.contains(id)) continue;
            return fmt::format("{}: ein Kabel des Benutzers ist weg", step);
        }
        std::erase_if(user_, [&](const UUID& id) { return !s().document().route(id) || endGone(*s().document().route(id)); });
        // (a) No source reaches a pair of an output twice, unless the user drew both ways.
        if (auto twice = heardTwice()) return fmt::format("{}: {}", step, *twice);
        return std::nullopt;
    }

    /// The crosspoints a start would hand the engine now, with every source on a bus.
    std::vector<MatrixRoute> crosspoints() {
        test::internals(s()).layOutForEverySource();
        return test::internals(s()).resolveRoutes();
    }

    /// The sources a bus carries.
    std::vector<std::string> carried(int bus) {
        std::vector<std::string> result;
        const auto& chains = s().chains();
        for (const auto& source : s().sources()) {
            const auto chained = source.chainID ? s().document().chainIndex(*source.chainID) : std::nullopt;
            if (chained ? *chained == bus : test::internals(s()).engineDirectBuses().at(source.uid) == bus)
                result.push_back(source.uid);
        }
        (void)chains;
        return result;
    }

    std::string sinkAt(int index) { return test::internals(s()).engineMatrixSinkUIDs()[static_cast<std::size_t>(index)]; }

    Heard heard() {
        Heard result;
        for (const auto& x : crosspoints()) {
            if (!(x.gain > 1e-6f)) continue;
            for (const auto& uid : carried(x.busIndex)) {
                const auto gains = test::internals(s()).effectiveGainPair(uid);
                const float in = gains[x.fromChannel == MatrixRoute::Channel::right ? 1 : 0];
                result[{uid, sinkAt(x.targetIndex), x.targetPair, static_cast<int>(x.toChannel)}] += x.gain * in;
            }
        }
        std::erase_if(result, [](const auto& entry) { return !(entry.second > 1e-6f); });
        return result;
    }

    static std::optional<std::string> difference(const Heard& before, const Heard& after) {
        std::set<Heard::key_type> keys;
        for (const auto& [key, level] : before) keys.insert(key);
        for (const auto& [key, level] : after) keys.insert(key);
        for (const auto& key : keys) {
            const auto a = before.find(key), b = after.find(key);
            const float x = a == before.end() ? 0 : a->second, y = b == after.end() ? 0 : b->second;
            if (std::abs(x - y) > 1e-5f)
                return fmt::format("{} auf {}:{} Kanal {}: {} → {}", std::get<0>(key), std::get<1>(key) == kOwn ? "own" : std::get<1>(key),
                                   std::get<2>(key), std::get<3>(key), x, y);
        }
        return std::nullopt;
    }

    /// The first source that one pair of a sink plays by two ways at once, unless the user drew both.
    std::optional<std::string> heardTwice() {
        std::map<std::tuple<int, int, int, int, int>, int> ways;
        for (const auto& x : crosspoints())
            if (x.gain > 1e-6f)
                ++ways[{x.busIndex, x.targetIndex, x.targetPair, static_cast<int>(x.fromChannel), static_cast<int>(x.toChannel)}];
        for (const auto& [key, count] : ways) {
            if (count < 2) continue;
            const auto [bus, target, pair, from, to] = key;
            const auto sources = carried(bus);
            if (sources.empty()) continue;
            const std::string sink = sinkAt(target);
            if (userWays(bus, sink, pair) >= 2) continue;
            return fmt::format("{} zweimal auf {}:{}", sources.front(), sink == kOwn ? "own" : sink, pair);
        }
        return std::nullopt;
    }

    /// The ways the user drew from a bus's origin to a sink's pair: a cable of the user's on the way.
    int userWays(int bus, const std::string& sink, int pair) {
        const auto& routes = s().routes();
        const auto chains = s().chains();
        const bool chainBus = bus < static_cast<int>(chains.size());
        const auto sources = carried(bus);
        const auto fromOrigin = [&](const RouteConfig& r) {
            if (r.fromPair) return false;
            if (chainBus) return r.fromChain == chains[static_cast<std::size_t>(bus)].id && !r.fromSource;
            return !r.fromChain && r.fromSource && std::count(sources.begin(), sources.end(), *r.fromSource);
        };
        int ways = 0;
        for (const auto& r : routes) {
            if (!fromOrigin(r)) continue;
            if (r.toUID == sink && r.toPair == pair && user_.contains(r.id)) ++ways;
            if (r.toUID != kOwn) continue;
            for (const auto& lane : routes)
                if (lane.fromPair == r.toPair && !lane.fromSource && !lane.fromChain && lane.toUID == sink &&
                    lane.toPair == pair && (user_.contains(r.id) || user_.contains(lane.id)))
                    ++ways;
        }
        return ways;
    }

    std::string name(const std::string& uid) { return uid == kOwn ? "own" : uid; }
    std::string chainName(const UUID& id) {
        const auto index = s().document().chainIndex(id);
        return index ? s().chains()[static_cast<std::size_t>(*index)].name : "?";
    }
    std::string cable(const RouteConfig& r) {
        const std::string origin = r.fromSource ? *r.fromSource : r.fromChain ? chainName(*r.fromChain) : fmt::format("Kanal {}", r.fromPair.value_or(-1));
        return fmt::format("{} → {}:{}", origin, name(r.toUID), r.toPair);
    }

    std::function<std::unique_ptr<GraphStore>(const PatchConfig&)> make_;
    std::unique_ptr<GraphStore> store_;
    std::set<UUID> user_;
    std::set<UUID> allowed_;
    std::function<std::string()> undo_;
    std::vector<std::pair<PatchConfig, std::set<UUID>>> scenes_;
    std::vector<std::string> log_;
};

class HeardRoutesRandom : public test::GraphStoreTest {
protected:
    HeardRoutesRandom() {
        for (const auto& uid : kDevices) addDevice(inputDevice(uid, 2));
        addDevice(outputDevice("phones"));
        addDevice(outputDevice("spk", 4));
        addDevice(outputDevice("hdmi", 8));
        // The patch's own device, as the driver publishes it.
        DriverProbe::setConfig({{"devices", PlistArray{PlistDictionary{{"uid", kOwn}, {"name", "Zufall"}}}}});
    }

    std::unique_ptr<GraphStore> make(const PatchConfig& config) {
        auto store = makeStore(config);
        showDevices(*store);
        return store;
    }

    static std::vector<Step> randomSteps(std::mt19937& random, int count) {
        std::vector<Step> steps;
        std::uniform_int_distribution<int> kind(0, static_cast<int>(Step::Kind::restart));
        std::uniform_int_distribution<unsigned> number(0, 1000);
        for (int i = 0; i < count; ++i) {
            Step step{static_cast<Step::Kind>(kind(random)), number(random), number(random), number(random)};
            using K = Step::Kind;
            step.undone = (step.kind == K::ownPairs || step.kind == K::sinkPairs || step.kind == K::pairMute ||
                           step.kind == K::moveCard || step.kind == K::scene) &&
                          number(random) % 2;
            step.restartBetween = step.undone && number(random) % 4 == 0;
            steps.push_back(step);
        }
        return steps;
    }

    /// The first broken rule of the sequence, with the steps that led there.
    std::optional<std::pair<std::string, std::vector<std::string>>> play(const std::vector<Step>& steps) {
        Sequence sequence([this](const PatchConfig& config) { return make(config); });
        for (const auto& step : steps)
            if (auto broken = sequence.run(step)) return std::pair(*broken, sequence.log());
        return std::nullopt;
    }

    /// The shortest sequence found that still breaks a rule: steps left out one at a time while it does.
    std::vector<Step> shrink(std::vector<Step> steps) {
        for (bool shorter = true; shorter;) {
            shorter = false;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                auto without = steps;
                without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
                if (play(without)) {
                    steps = std::move(without);
                    shorter = true;
                    break;
                }
            }
        }
        return steps;
    }
};

// Whatever the user does, in whatever order, with restarts between: what the program does by itself never
// plays a source twice on an output, a restart changes nothing, a cable of the user's stays until the user
// or the loss of an end takes it, and an edit taken back gives back what was heard.
TEST_F(HeardRoutesRandom, EditSequencesKeepWhatIsHeard) {
    const char* given = std::getenv("FW_ROUTE_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 112u;
    const int sequences = given ? 1 : 2000;
    for (int n = 0; n < sequences; ++n) {
        std::mt19937 random(seed + static_cast<unsigned>(n));
        const auto steps = randomSteps(random, 12);
        if (!play(steps)) continue;
        const auto shortest = shrink(steps);
        const auto [broken, log] = *play(shortest);
        std::ostringstream text;
        for (const auto& line : log) text << "\n  " << line;
        FAIL() << "Folge " << seed + static_cast<unsigned>(n) << " (FW_ROUTE_SEED=" << seed + static_cast<unsigned>(n)
               << "), kürzeste Folge:" << text.str() << "\n" << broken;
    }
}

}  // namespace
}  // namespace fw
