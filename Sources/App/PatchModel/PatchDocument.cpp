// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/PatchDocument.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "App/PatchModel/DeviceThemeColor.hpp"
#include "App/PatchModel/EditRanges.hpp"
#include "App/PatchModel/Routing.hpp"
#include "App/PatchModel/StoredRanges.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

using Property = PatchChange::Property;

// The items in both lists (each by its first entry) that are not on a longest run kept in order from
// `before` to `after`: the fewest that, taken out and put back, turn the one order into the other.
template <typename Item, typename KeyOf>
auto movedKeys(const std::vector<Item>& before, const std::vector<Item>& after, KeyOf keyOf) {
    using Key = decltype(keyOf(before.front()));
    // The first place wins for a key that occurs twice in `before`, because try_emplace leaves an
    // existing entry alone; later namesakes do not take part.
    std::map<Key, std::size_t> place;
    for (std::size_t i = 0; i < before.size(); ++i) place.try_emplace(keyOf(before[i]), i);
    std::vector<Key> kept;
    std::vector<std::size_t> from;
    std::set<Key> seen;
    for (const auto& item : after) {
        Key key = keyOf(item);
        const auto found = place.find(key);
        // Keys that are new in `after` or have already been seen are skipped, so additions and
        // repeats never count as moves. The key goes into `seen` only once it is known to be an
        // old one.
        if (found == place.end() || !seen.insert(key).second) continue;
        // `from` and `kept` run in parallel: from[i] is the old place of kept[i]. Before A B C D
        // and after D A B C give `from` = 3, 0, 1, 2.
        from.push_back(found->second);
        kept.push_back(std::move(key));
    }
    // Longest increasing run of old places by patience sorting, with links back to rebuild it.
    std::vector<std::size_t> tails, link(from.size(), from.size());
    // tails[n] is the index into `from` of the smallest value that can end an increasing run of n
    // + 1 items. For 3, 0, 1, 2 the index 0 goes in first, index 1 replaces it since 0 is less
    // than 3, and then 2 and 3 are appended, leaving tails = 1, 2, 3.
    for (std::size_t i = 0; i < from.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), from[i],
                                         [&](std::size_t k, std::size_t value) { return from[k] < value; });
        // The link goes to the present end of the run one shorter. It has to be stored now, as
        // later items may overwrite that entry of `tails`.
        if (at != tails.begin()) link[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> stays(from.size(), false);
    // Walks back from the end of the longest run. from.size() marks a missing predecessor and ends
    // the loop; it is also the start value when nothing is shared. With 3, 0, 1, 2 the walk visits
    // 3, 2, 1 and stops, so A, B and C stay.
    for (std::size_t i = tails.empty() ? from.size() : tails.back(); i < from.size(); i = link[i]) stays[i] = true;
    std::vector<Key> moved;
    // What remains is listed in the new order; in the example only D has moved.
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!stays[i]) moved.push_back(kept[i]);
    return moved;
}

// Records which items of a list came, went or changed, by the key `keyOf` gives each item.
template <typename Item, typename KeyOf, typename Key>
void diff(const std::vector<Item>& before, const std::vector<Item>& after, KeyOf keyOf,
          PatchChange::Items<Key>& items) {
    // The map holds pointers into `before`, so that list must stay unchanged during the call. The
    // setters therefore diff first and only then move the new list into the document.
    std::map<Key, const Item*> old;
    for (const auto& item : before) old.try_emplace(keyOf(item), &item);
    std::set<Key> seen;
    for (const auto& item : after) {
        const Key key = keyOf(item);
        // Only the first entry of a key is compared. A difference in a later namesake gives no
        // item here, but the setters mark the whole property regardless.
        if (!seen.insert(key).second) continue;
        const auto found = old.find(key);
        if (found == old.end())
            items.add(key);
        else if (!(*found->second == item))
            items.update(key);
    }
    // Removals come out in key order, not list order, because they are read from the map.
    for (const auto& [key, item] : old)
        if (!seen.contains(key)) items.remove(key);
    // Moves are worked out separately from updates, so one key can be reported as both.
    for (const auto& key : movedKeys(before, after, keyOf)) items.move(key);
}

// The configuration's routes without each one from a source straight into the same device when that
// device is a loopback one: it would hand the patch's own sound back to it.
std::vector<RouteConfig> loopFreeRoutes(const PatchConfig& config) {
    std::vector<RouteConfig> routes;
    for (const auto& route : config.routes) {
        // Only a direct route is dropped. One that reaches the same device from a chain or a lane
        // has no `fromSource` equal to the target and stays.
        if (route.fromSource && *route.fromSource == route.toUID && PatchDocument::isLoopbackDevice(route.toUID)) {
            FWLog::warn(FWLog::Category::graph, fmt::format("Patch \"{}\": Route von {} auf sich selbst verworfen "
                                                            "(Rückkopplung)", config.name, route.toUID));
            continue;
        }
        routes.push_back(route);
    }
    return routes;
}

}  // namespace

// --- Construction ---------------------------------------------------------------------------------------

PatchDocument::PatchDocument(UUID id, std::string name, bool voiceChain)
    : id_(id), name_(std::move(name)), laneRoutesMigrated_(true) {
    // The slots hold only descriptors at this point; no source refers to the chain yet, as a new
    // patch has no sources.
    if (voiceChain) {
        chains_.push_back(FilterChain{
            .name = localized("Stimme"),
            .slots = {FilterSlot{.descriptor = AudioUnitDescriptor::highPass()},
                      FilterSlot{.descriptor = AudioUnitDescriptor::voiceIsolation()}},
        });
    }
    // Needs id_ and name_, which the initializer list has set by now: the sink's uid and display
    // name come from them. A new patch gets one pair.
    ensureOwnDeviceSink(sinks_);
}

// The limited copy is a temporary that lives until the delegated constructor has returned, so
// everything there can read it by reference.
PatchDocument::PatchDocument(const PatchConfig& config) : PatchDocument(StoredRanges::limited(config), InRange{}) {}

// routesMigrated_ looks at the routes as stored, not at the filtered routes_: a patch whose only
// route was dropped as a loop still counts as migrated. The members are written directly and not
// through an Edit, so loading leaves nothing pending and sends no signal.
PatchDocument::PatchDocument(const PatchConfig& config, InRange)
    : id_(config.id),
      name_(config.name),
      sources_(config.sources),
      sinks_(loopbackSafeSinks(config)),
      routes_(loopFreeRoutes(config)),
      linkGroups_(config.linkGroups),
      outputGain_(config.outputGain),
      outputMuted_(config.outputMuted),
      iconName_(config.icon.value_or("waveform")),
      colorKey_(config.color && deviceThemeColorFromRaw(*config.color) ? *config.color : "teal"),
      routesMigrated_(config.routesMigrated || !config.routes.empty()),
      laneRoutesMigrated_(config.laneRoutesMigrated),
      exclusiveRestoreUIDs_(config.exclusiveRestoreUIDs),
      cardColumns_(config.cardColumns.value_or(CardColumns{})) {
    for (const auto& chain : config.chains) chains_.push_back(FilterChain::restored(chain));
    // Slots from before chains existed become one chain that every source runs through.
    if (chains_.empty() && !config.filters.empty()) {
        FilterChain legacy{.name = localized("Filter")};
        for (const auto& filter : config.filters) legacy.slots.push_back(FilterSlot::restored(filter));
        // Every source takes the chain's id, replacing whatever it had, and this happens before
        // the chain is moved into the list.
        for (auto& source : sources_) source.chainID = legacy.id;
        chains_.push_back(std::move(legacy));
    }
    // A stored own device that did not read is made anew with the lanes its routes play into.
    ensureOwnDeviceSink(sinks_, ownPairsReached(config));
    // Has to come after the chains are restored and the own sink is in place: it looks up each
    // source's chain and adds routes to the own device.
    migrateLaneRoutes();
    // Runs last, since the rules read the finished document. A list the result leaves empty-handed
    // keeps what it has.
    const Routing::Rewiring settled = Routing::settled(*this);
    if (settled.sources) sources_ = *settled.sources;
    if (settled.sinks) sinks_ = *settled.sinks;
}

std::string PatchDocument::ownDeviceUID() const {
    return "FW-" + id_.uuidString();
}

// Works on the list passed in rather than on sinks_, so takeOverScene() can complete a new list
// before it is compared with the old one.
void PatchDocument::ensureOwnDeviceSink(std::vector<PatchEndpoint>& sinks, int pairs) const {
    const std::string own = ownDeviceUID();
    const auto found =
        std::find_if(sinks.begin(), sinks.end(), [&](const PatchEndpoint& s) { return s.uid == own; });
    // A sink that exists keeps its own pair count and name; `pairs` applies only to one appended
    // below.
    if (found != sinks.end()) {
        found->enabled = true;
        found->connected = true;
        return;
    }
    sinks.push_back(PatchEndpoint{
        .uid = own, .kind = PatchEndpoint::Kind::device, .displayName = name_, .pairCount = pairs});
}

int PatchDocument::ownPairsReached(const PatchConfig& config) const {
    const std::string own = ownDeviceUID();
    int pairs = 1;
    const auto reach = [&pairs](std::optional<int> lane) {
        // Lanes count from 0, so lane 3 needs 4 pairs. Values that isPair() rejects are ignored
        // and cannot inflate the count.
        if (lane && EditRanges::isPair(*lane)) pairs = std::max(pairs, *lane + 1);
    };
    for (const auto& route : config.routes) {
        if (route.toUID == own) reach(route.toPair);
        // `fromPair` counts whatever the route's target is, because a lane is a pair of the own
        // device. A route into own pair 2 and another out of lane 3 give 3 and then 4 pairs.
        reach(route.fromPair);
    }
    for (const auto* endpoints : {&config.sources, &config.sinks})
        for (const auto& endpoint : *endpoints) reach(endpoint.laneIndex);
    return pairs;
}

void PatchDocument::migrateLaneRoutes() {
    if (laneRoutesMigrated_) return;
    // Set before the work, so a second call adds nothing even if the user has since removed the
    // routes made here.
    laneRoutesMigrated_ = true;
    const std::string own = ownDeviceUID();

    for (const auto& source : sources_) {
        if (!source.laneIndex) continue;
        const int lane = *source.laneIndex;
        RouteConfig route{.toUID = own, .toPair = lane, .madeBy = RouteConfig::Maker::lane};
        // A source in a known chain is heard through that chain, so the chain gets the route. An
        // id that names no chain falls back to a direct route from the source.
        if (source.chainID && chainIndex(*source.chainID)) {
            const UUID chain = *source.chainID;
            // The search also sees routes added earlier in this loop: two sources sharing a chain
            // and lane 1 yield a single route from the chain to pair 1.
            const bool exists = std::any_of(routes_.begin(), routes_.end(), [&](const RouteConfig& r) {
                return r.fromChain == chain && !r.fromPair && r.toUID == own && r.toPair == lane;
            });
            if (exists) continue;
            route.fromChain = chain;
        } else {
            const bool exists = std::any_of(routes_.begin(), routes_.end(), [&](const RouteConfig& r) {
                return r.fromSource == source.uid && !r.fromPair && r.toUID == own && r.toPair == lane;
            });
            if (exists) continue;
            route.fromSource = source.uid;
        }
        routes_.push_back(std::move(route));
    }

    // The second half of the migration leads each lane on to the sinks set to it. The own device
    // is left out, since it is where the lanes end up.
    for (const auto& sink : sinks_) {
        if (sink.uid == own || !sink.laneIndex) continue;
        const int lane = *sink.laneIndex;
        // A sink fed directly, or already fed by its lane, keeps its routes.
        const bool fed = std::any_of(routes_.begin(), routes_.end(), [&](const RouteConfig& r) {
            // A sink on lane 2 whose only route comes from lane 0 is not fed in this sense and
            // gains a route from lane 2.
            return r.toUID == sink.uid && (!r.fromPair || *r.fromPair == lane);
        });
        if (fed) continue;
        routes_.push_back(RouteConfig{.fromPair = lane, .toUID = sink.uid, .madeBy = RouteConfig::Maker::lane});
    }
}

// --- Edits ------------------------------------------------------------------------------------------------

void PatchDocument::commit() {
    // An edit that assigned only equal values ends here without a signal.
    if (pending_.empty()) return;
    // Taken out first: an observer may begin the next edit.
    const PatchChange change = std::exchange(pending_, {});
    changed(change);
}

PatchDocument::Edit::Edit(PatchDocument& document) noexcept : document_(document) {
    // The count lives in the document, so nested edits share one pending change and only the
    // outermost end commits it.
    ++document_.openEdits_;
}

PatchDocument::Edit::~Edit() {
    // Whatever the edit did, the lane rule's cables follow the cards' lanes in the same change; a gain or a
    // name moved changes nothing they follow, and costs nothing here.
    if (document_.openEdits_ == 1 && std::exchange(document_.pendingLanes_, false)) keepLaneCablesInStep();
    // The cables were brought in step while the count was still 1, so the routes set there join
    // this same change. setRoutes() raises pendingLanes_ again, which is why the flag is cleared
    // once more before the commit.
    if (--document_.openEdits_ == 0) {
        document_.pendingLanes_ = false;
        document_.commit();
    }
}

template <typename T>
bool PatchDocument::Edit::assign(T& field, T value, Property property) {
    // The comparison comes first, so an equal value leaves no mark and cannot cause a signal by
    // itself.
    if (field == value) return false;
    field = std::move(value);
    document_.pending_.mark(property);
    return true;
}

void PatchDocument::Edit::setName(std::string name) {
    assign(document_.name_, std::move(name), Property::name);
}

namespace {

/// Whether the lane rule's cables may follow differently: a card's uid, lane or chain, the own device's pair
/// count, or the list's members.
bool lanesDiffer(const PatchEndpoint& a, const PatchEndpoint& b) {
    // Gain, name and the other fields are left out on purpose: a difference in them does not ask
    // for the cables to be worked out again.
    return a.uid != b.uid || a.laneIndex != b.laneIndex || a.chainID != b.chainID || a.pairCount != b.pairCount;
}
bool lanesDiffer(const std::vector<PatchEndpoint>& a, const std::vector<PatchEndpoint>& b) {
    // Equal sizes make the index below valid for both lists. Cards are compared place by place, so
    // a new order also counts as a difference.
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lanesDiffer(a[i], b[i])) return true;
    return false;
}

}  // namespace

void PatchDocument::Edit::setSources(std::vector<PatchEndpoint> sources) {
    if (sources == document_.sources_) return;
    if (lanesDiffer(sources, document_.sources_)) document_.pendingLanes_ = true;
    // Both comparisons need the old list, so they come before the assignment that replaces it.
    diff(document_.sources_, sources, [](const PatchEndpoint& e) { return e.uid; }, document_.pending_.sources);
    document_.sources_ = std::move(sources);
    document_.pending_.mark(Property::sources);
}

// The list is taken as given. The own device's sink must already be in it, which takeOverScene()
// ensures beforehand.
void PatchDocument::Edit::setSinks(std::vector<PatchEndpoint> sinks) {
    if (sinks == document_.sinks_) return;
    if (lanesDiffer(sinks, document_.sinks_)) document_.pendingLanes_ = true;
    diff(document_.sinks_, sinks, [](const PatchEndpoint& e) { return e.uid; }, document_.pending_.sinks);
    document_.sinks_ = std::move(sinks);
    document_.pending_.mark(Property::sinks);
}

void PatchDocument::Edit::setSource(std::size_t index, PatchEndpoint endpoint) {
    replaceEndpoint(document_.sources_, document_.pending_.sources, Property::sources, index, std::move(endpoint));
}

void PatchDocument::Edit::setSink(std::size_t index, PatchEndpoint endpoint) {
    replaceEndpoint(document_.sinks_, document_.pending_.sinks, Property::sinks, index, std::move(endpoint));
}

void PatchDocument::Edit::replaceEndpoint(std::vector<PatchEndpoint>& list, PatchChange::Items<std::string>& items,
                                          Property property, std::size_t index, PatchEndpoint endpoint) {
    // at() throws std::out_of_range for a bad index, before anything has been marked.
    PatchEndpoint& current = list.at(index);
    if (endpoint == current) return;
    // The diff of the whole list names an endpoint by the first of its uid; only a later namesake or a
    // new uid needs it.
    const auto first = std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == current.uid; });
    // With uids A, B, A, replacing index 2 takes this path, as does giving any card a new uid. The
    // change then goes through the full setter, which works out additions, removals and moves.
    if (endpoint.uid != current.uid || first != list.begin() + static_cast<std::ptrdiff_t>(index)) {
        auto changed = list;
        changed[index] = std::move(endpoint);
        // The list's address tells which of the two setters is meant, so `list` must be the
        // document's own member and not a copy.
        if (&list == &document_.sources_)
            setSources(std::move(changed));
        else
            setSinks(std::move(changed));
        return;
    }
    // From here the uid and the order are unchanged, so an update is the only possible item. The
    // old values are read before they are overwritten.
    if (lanesDiffer(endpoint, current)) document_.pendingLanes_ = true;
    items.update(current.uid);
    current = std::move(endpoint);
    document_.pending_.mark(property);
}

void PatchDocument::Edit::setChains(std::vector<FilterChain> chains) {
    if (chains == document_.chains_) return;
    // A chain counts as edited by its own fields and its slot list; a slot by its own fields.
    const auto shell = [](const FilterChain& c) {
        std::vector<UUID> slots;
        for (const auto& slot : c.slots) slots.push_back(slot.id);
        // Slot ids are part of the chain's fields, so adding, removing or reordering slots updates
        // the chain, while changing a slot's own settings updates only that slot.
        return std::tuple(c.name, c.enabled, c.collapsed, c.gain, slots);
    };
    struct Shell {
        UUID id;
        decltype(shell(FilterChain{})) fields;
        bool operator==(const Shell&) const = default;
    };
    const auto shells = [&](const std::vector<FilterChain>& list) {
        std::vector<Shell> result;
        for (const auto& c : list) result.push_back({c.id, shell(c)});
        return result;
    };
    // Slots are compared as one flat list across the chains, so a slot that changes chain is not
    // removed and added again. Moving b from the end of [a, b] to the front of [c] leaves the flat
    // order a, b, c: only the two chains are reported as updated.
    const auto slotsOf = [](const std::vector<FilterChain>& list) {
        std::vector<FilterSlot> result;
        for (const auto& c : list) result.insert(result.end(), c.slots.begin(), c.slots.end());
        return result;
    };
    PatchChange& pending = document_.pending_;
    const auto ids = [](const std::vector<FilterChain>& list) {
        std::vector<UUID> result;
        for (const auto& c : list) result.push_back(c.id);
        return result;
    };
    // The cables depend on which chains exist, not on what is in them, so edits to slots or a
    // chain's gain skip the lane rule.
    if (ids(chains) != ids(document_.chains_)) document_.pendingLanes_ = true;
    diff(shells(document_.chains_), shells(chains), [](const Shell& s) { return s.id; }, pending.chains);
    diff(slotsOf(document_.chains_), slotsOf(chains), [](const FilterSlot& s) { return s.id; }, pending.slots);
    document_.chains_ = std::move(chains);
    pending.mark(Property::chains);
}

void PatchDocument::Edit::setRoutes(std::vector<RouteConfig> routes) {
    if (routes == document_.routes_) return;
    // Raised for any difference in the routes, without checking which field changed.
    document_.pendingLanes_ = true;
    diff(document_.routes_, routes, [](const RouteConfig& r) { return r.id; }, document_.pending_.routes);
    document_.routes_ = std::move(routes);
    document_.pending_.mark(Property::routes);
}

void PatchDocument::Edit::setLinkGroups(std::vector<LinkGroup> groups) {
    if (groups == document_.linkGroups_) return;
    diff(document_.linkGroups_, groups, [](const LinkGroup& g) { return g.id; }, document_.pending_.linkGroups);
    document_.linkGroups_ = std::move(groups);
    document_.pending_.mark(Property::linkGroups);
}

void PatchDocument::Edit::setCollapsedLinkGroups(std::set<UUID> ids) {
    assign(document_.collapsedLinkGroups_, std::move(ids), Property::collapsedLinkGroups);
}

void PatchDocument::Edit::setOutputGain(float gain) {
    // Compared bit for bit: a NaN written is a change, and the next NaN another one.
    if (std::bit_cast<std::uint32_t>(gain) == std::bit_cast<std::uint32_t>(document_.outputGain_)) return;
    document_.outputGain_ = gain;
    document_.pending_.mark(Property::outputGain);
}

void PatchDocument::Edit::setOutputMuted(bool muted) {
    assign(document_.outputMuted_, muted, Property::outputMuted);
}

void PatchDocument::Edit::setBypassed(bool bypassed) {
    assign(document_.isBypassed_, bypassed, Property::bypassed);
}

void PatchDocument::Edit::setIconName(std::string iconName) {
    assign(document_.iconName_, std::move(iconName), Property::iconName);
}

void PatchDocument::Edit::setColorKey(std::string colorKey) {
    assign(document_.colorKey_, std::move(colorKey), Property::colorKey);
}

void PatchDocument::Edit::setCardColumns(CardColumns columns) {
    assign(document_.cardColumns_, std::move(columns), Property::cardColumns);
}

void PatchDocument::Edit::takeOverScene(const PatchConfig& given) {
    // The limited copy is used throughout, so the own device's pairs are counted from the same
    // values that the setters receive.
    const PatchConfig config = StoredRanges::limited(given);
    setSources(config.sources);
    auto sinks = loopbackSafeSinks(config);
    // Done before setSinks(), so the own sink appears in the comparison as kept or updated rather
    // than removed.
    document_.ensureOwnDeviceSink(sinks, document_.ownPairsReached(config));
    setSinks(std::move(sinks));
    setRoutes(loopFreeRoutes(config));
    setLinkGroups(config.linkGroups);
    setExclusiveRestoreUIDs(config.exclusiveRestoreUIDs);
    // A scene never takes a migration back: it would run again on a configuration that has had it.
    setRoutesMigrated(document_.routesMigrated_ || config.routesMigrated || !config.routes.empty());
    // Or-ed like the flag above. The setters do not run the lane rule themselves; it follows when
    // the outermost edit ends, after chains set later in that edit are in place.
    setLaneRoutesMigrated(document_.laneRoutesMigrated_ || config.laneRoutesMigrated);
}

void PatchDocument::Edit::keepLaneCablesInStep() {
    // No value means the routes already fit, and then nothing is marked.
    if (auto routes = Routing::laneCablesInStep(document_)) setRoutes(std::move(*routes));
}

void PatchDocument::Edit::markOutputControls(const std::string& sinkUID) {
    // The uid is recorded beside the property, so an observer can tell which sink is meant; the
    // sink list itself is untouched.
    document_.pending_.outputControls.insert(sinkUID);
    document_.pending_.mark(Property::outputControls);
}

void PatchDocument::Edit::markInputControls(const std::string& sourceUID) {
    document_.pending_.inputControls.insert(sourceUID);
    document_.pending_.mark(Property::inputControls);
}

}  // namespace fw
