// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/StoredRanges.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "App/PatchModel/EditRanges.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/StoredName.hpp"

namespace fw::StoredRanges {
namespace {

using EditRanges::maxGain;
using EditRanges::maxLevel;
using EditRanges::maxPairs;

// Repairs the values of a stored patch and turns the repairs into text. limit() first drops
// entries with repeated ids, then walks the patch record by record with a Limiter, which changes
// the values in place and books each change in a Mended under the record last named by within().
// Results of several passes, and of a lenient read, are added together in one Mended, from which
// toldText() makes sentences for the user and logText() a line for the log. The counters in it are
// complete, while its lists stop at a fixed length, so both texts compare the two to say that
// there is more.
constexpr std::size_t maxExamples = 5;
// The silenced values named to the user; beyond these they are counted.
constexpr std::size_t maxSilencedNames = 20;
// Names in the log's examples are cut to this many characters.
constexpr std::size_t exampleNameCharacters = 40;

using EditRanges::isPair;

/// Mends the values of one record after another, noting each change under the record it is in.
class Limiter {
public:
    // Keeps a reference, so the Mended must live as long as the Limiter; limit() declares it first
    // for that reason.
    explicit Limiter(Mended& mended) : mended_(mended) {}

    /// The record the next values belong to; the texts must outlive the calls that follow.
    void within(std::string_view patch, std::string_view part = {}) {
        // Only views are stored, so naming a record costs no copy even when nothing in it needs
        // mending.
        patch_ = patch;
        part_ = part;
    }

    // A value already in range compares equal to what floorFirst returns and leaves no trace. One
    // that is not a number equals nothing, itself included, so it passes the early return and is
    // noted and replaced like any other: with max 2, a gain of 1000 becomes 2.
    void level(float& value, float max, std::string_view what) {
        const float held = EditRanges::floorFirst(value, max);
        if (held == value) return;
        note(mended_.levels, what, fmt::format("{} → {}", value, held));
        value = held;
    }

    void scale(float& value, std::string_view what) {
        // Asked as "is it inside" rather than "is it outside", because a value that is not a
        // number fails both comparisons and so goes on to be mended.
        if (value >= 1.0f && value <= 2.0f) return;
        const float held = EditRanges::faderScale(value);
        note(mended_.levels, what, fmt::format("{} → {}", value, held));
        value = held;
    }

    void count(int& value, std::string_view what) {
        // A count of 0 becomes 1 and one of 12 becomes maxPairs, so code that walks the pairs
        // finds at least one and no more than there can be.
        const int held = std::clamp(value, 1, maxPairs);
        if (held == value) return;
        note(mended_.places, what, fmt::format("{} → {}", value, held));
        value = held;
    }

    /// Drops the numbers that name no pair.
    void pairs(std::vector<int>& numbers, std::string_view what) {
        // Noted in a pass of its own before the erasing, once for each number dropped, so three
        // bad numbers add three to places.
        for (const int number : numbers)
            if (!isPair(number)) note(mended_.places, what, fmt::format("{} entfernt", number));
        std::erase_if(numbers, [](int number) { return !isPair(number); });
    }

    /// Entries beyond the last pair go.
    template <typename T>
    void perPair(std::vector<T>& list, std::string_view what) {
        // A cut counts as one place however many entries it removes. The guard also means that
        // resize() only shrinks: a shorter list is left short and not filled up.
        if (list.size() <= static_cast<std::size_t>(maxPairs)) return;
        note(mended_.places, what, fmt::format("{} Einträge → {}", list.size(), maxPairs));
        list.resize(static_cast<std::size_t>(maxPairs));
    }

    void lane(std::optional<int>& lane, std::string_view what) {
        // No lane at all is a valid state and is left alone.
        if (!lane || isPair(*lane)) return;
        note(mended_.places, what, fmt::format("{} entfernt", *lane));
        lane.reset();
    }

    /// Whether the route names pairs that exist; a negative pair to counts as the first, as it played.
    bool route(RouteConfig& route) {
        // A route without fromPair is valid. One with a number that names no pair is dropped
        // whole, since clearing only the number would turn it into a different route. The caller
        // removes the route when this returns false.
        if (route.fromPair && !isPair(*route.fromPair)) {
            note(mended_.places, "Route von Spur", fmt::format("{} entfernt", *route.fromPair));
            return false;
        }
        // toPair counts from 0, so maxPairs itself is already one too many: with 8 pairs, 7 is
        // kept and 8 drops the route.
        if (route.toPair >= maxPairs) {
            note(mended_.places, "Route zu Kanalpaar", fmt::format("{} entfernt", route.toPair));
            return false;
        }
        if (route.toPair < 0) {
            note(mended_.places, "Route zu Kanalpaar", fmt::format("{} → 0", route.toPair));
            route.toPair = 0;
        }
        // Reached only by routes that stay, so the gain of a dropped route is not noted as well.
        level(route.gain, maxGain, "Route gain");
        return true;
    }

    void columns(std::optional<CardColumns>& columns) {
        if (!columns) return;
        // Removes single cards from the map. The optional stays set even when its last entry goes,
        // so "no columns stored" and "none left" remain distinct.
        std::erase_if(*columns, [this](const auto& entry) {
            if (entry.second <= EditRanges::maxColumn) return false;
            note(mended_.places, "Spalte", fmt::format("{} {} entfernt", StoredName::prefix(entry.first, exampleNameCharacters),
                                                       entry.second));
            return true;
        });
    }

    /// Leaves out each item whose id an earlier item under `seen` holds; `sentence` tells the user of the
    /// first ("Zwei Quellen von „%s“ haben dieselbe Kennung (%s).": the patch, the id).
    template <typename Item, typename Id>
    void keepFirst(std::vector<Item>& items, std::set<std::string>& seen, Id id, const char* sentence,
                   std::string_view what) {
        // The predicate remembers what it has met, and the order of the items decides who wins: of
        // the ids a, b, a the third item goes. `seen` belongs to the caller, so passing the same
        // set for a second list makes ids unique across both.
        std::erase_if(items, [&](const Item& item) {
            std::string key = id(item);
            if (seen.insert(key).second) return false;
            repeated(what, key, [&] { return localizedFormat(sentence, std::string(patch_), key); });
            return true;
        });
    }

    /// Notes an entry left out for its id; `told()` is the user's sentence, made for the first only.
    template <typename Told>
    void repeated(std::string_view what, std::string_view id, Told told) {
        // An empty text stands for "none told yet", so told() must return a text that is not
        // empty, or a later entry would take the first one's place.
        if (mended_.firstRepeated.empty()) mended_.firstRepeated = told();
        note(mended_.repeated, what,
             fmt::format("{} doppelt, weggelassen", StoredName::prefix(id, exampleNameCharacters)));
    }

private:
    void note(std::size_t& counter, std::string_view what, const std::string& change) {
        // Counted before the limit on examples is checked, so the totals stay right after the
        // examples are full.
        ++counter;
        if (mended_.examples.size() >= maxExamples) return;
        std::string where = fmt::format("„{}“", StoredName::prefix(patch_, exampleNameCharacters));
        if (!part_.empty()) where += fmt::format(" › {}", StoredName::prefix(part_, exampleNameCharacters));
        mended_.examples.push_back(fmt::format("{}: {} {}", where, what, change));
    }

    Mended& mended_;
    std::string_view patch_;
    std::string_view part_;
};

// Sources and outputs share these steps and differ only in maxMix, the upper end for gainL and
// gainR. The gains of single pairs may go up to maxGain in both.
void limitEndpoint(Limiter& limiter, PatchEndpoint& e, float maxMix) {
    limiter.level(e.gainL, maxMix, "gainL");
    limiter.level(e.gainR, maxMix, "gainR");
    limiter.scale(e.gainScaleMax, "gainScaleMax");
    limiter.level(e.airPlayVolume, maxLevel, "airPlayVolume");
    limiter.level(e.duckThreshold, maxLevel, "duckThreshold");
    limiter.level(e.duckAmount, maxLevel, "duckAmount");
    limiter.level(e.agcTarget, maxLevel, "agcTarget");
    limiter.count(e.pairCount, "pairCount");
    // Cut before its values are limited, so entries that are going anyway do not count as mended
    // levels too.
    limiter.perPair(e.pairGains, "pairGains");
    for (float& gain : e.pairGains) limiter.level(gain, maxGain, "pairGains");
    limiter.perPair(e.pairNames, "pairNames");
    limiter.pairs(e.pairMuted, "pairMuted");
    limiter.pairs(e.pairCollapsed, "pairCollapsed");
    limiter.lane(e.laneIndex, "laneIndex");
}

// Generic, so that one function gives the key for chains, filters, routes and link groups alike.
const auto uuidText = [](const auto& item) { return item.id.uuidString(); };

// Sources and outputs by uid, everything else by id; filters across the chains and the older slot list.
void keepFirstOfEachID(Limiter& limiter, PatchConfig& config) {
    limiter.within(config.name);
    const auto uid = [](const PatchEndpoint& endpoint) { return endpoint.uid; };
    // One set for each kind: a source and an output may share a uid, and a route and a chain an
    // id, without either being dropped.
    std::set<std::string> sources, sinks, chains, filters, routes, groups;
    // Whole sentences, so that each language can say them in its own grammar.
    limiter.keepFirst(config.sources, sources, uid, "Zwei Quellen von „%s“ haben dieselbe Kennung (%s).", "Quelle");
    limiter.keepFirst(config.sinks, sinks, uid, "Zwei Ausgänge von „%s“ haben dieselbe Kennung (%s).", "Ausgang");
    limiter.keepFirst(config.chains, chains, uuidText, "Zwei Ketten von „%s“ haben dieselbe Kennung (%s).", "Kette");
    constexpr const char* twoFilters = "Zwei Filter von „%s“ haben dieselbe Kennung (%s).";
    // The chains' first: the older list plays only in a patch without chains.
    for (auto& chain : config.chains) limiter.keepFirst(chain.filters, filters, uuidText, twoFilters, "Filter");
    // Goes on with the set the chains have filled, so a filter listed here under an id that a
    // chain's filter holds is left out.
    limiter.keepFirst(config.filters, filters, uuidText, twoFilters, "Filter");
    limiter.keepFirst(config.routes, routes, uuidText, "Zwei Routen von „%s“ haben dieselbe Kennung (%s).", "Route");
    limiter.keepFirst(config.linkGroups, groups, uuidText, "Zwei Gruppen von „%s“ haben dieselbe Kennung (%s).",
                      "Gruppe");
}

}  // namespace

// Counters add up in full while the lists stop at their limits. With 18 silenced names here and 5
// in `other`, 20 names are kept but silenced says 23, which toldText() turns into "und 3 weitere".
// The first repeated entry already held here stays.
Mended& Mended::operator+=(const Mended& other) {
    levels += other.levels;
    places += other.places;
    repeated += other.repeated;
    if (firstRepeated.empty()) firstRepeated = other.firstRepeated;
    unread += other.unread;
    silenced += other.silenced;
    for (const auto& name : other.silencedNames)
        if (silencedNames.size() < maxSilencedNames) silencedNames.push_back(name);
    for (const auto& example : other.examples)
        if (examples.size() < maxExamples) examples.push_back(example);
    return *this;
}

void keepFirstPatches(std::vector<PatchConfig>& configs, Mended& mended) {
    Limiter limiter(mended);
    // Each id with the name of the patch that keeps it, to name both to the user.
    std::map<std::string, std::string> seen;
    std::erase_if(configs, [&](const PatchConfig& config) {
        const std::string id = config.id.uuidString();
        // Whether or not it inserts, emplace returns the entry that holds the id, so on a repeat
        // `first` leads to the name of the patch that was kept. The map owns copies of the names,
        // because erase_if moves the configurations about while it works.
        const auto [first, isFirst] = seen.emplace(id, config.name);
        if (isFirst) return false;
        // The view of this name is used up by the next call, before erase_if can move a later
        // configuration over this one.
        limiter.within(config.name);
        limiter.repeated("Gerät", id, [&] {
            return localizedFormat("Zwei virtuelle Geräte haben dieselbe ID (%s): „%s“ und „%s“.", id,
                                   std::string(StoredName::prefix(first->second, exampleNameCharacters)),
                                   std::string(StoredName::prefix(config.name, exampleNameCharacters)));
        });
        return true;
    });
}

void noteUnread(Mended& mended, const LenientDecoding& reading) {
    // The reader's count includes the silenced values. They are taken out here so that none is
    // reported twice: of 5 that did not read, 2 of them silenced, unread grows by 3 and silenced
    // by 2.
    mended.unread += reading.count() - reading.silencedCount();
    mended.silenced += reading.silencedCount();
    for (const auto& name : reading.silenced())
        if (mended.silencedNames.size() < maxSilencedNames) mended.silencedNames.push_back(name);
    for (const auto& example : reading.examples())
        if (mended.examples.size() < maxExamples) mended.examples.push_back(example);
}

Mended limit(PatchConfig& config) {
    Mended mended;
    Limiter limiter(mended);
    // First, so that only what is kept is brought into range and noted.
    keepFirstOfEachID(limiter, config);
    // Sources play up to twice their level; an output's mix gain is at most 1.
    for (auto& source : config.sources) {
        // Names the source before its values are touched, so that its notes do not appear under
        // the record before it.
        limiter.within(config.name, source.uid);
        limitEndpoint(limiter, source, maxGain);
    }
    for (auto& sink : config.sinks) {
        limiter.within(config.name, sink.uid);
        limitEndpoint(limiter, sink, maxLevel);
    }
    for (auto& chain : config.chains) {
        limiter.within(config.name, chain.name);
        limiter.level(chain.gain, maxGain, "gain");
    }
    for (auto& group : config.linkGroups) {
        limiter.within(config.name, group.name);
        limiter.level(group.gain, maxGain, "gain");
    }
    // Clears the part as well; otherwise the output gain and the routes would be noted under the
    // last link group.
    limiter.within(config.name);
    limiter.level(config.outputGain, maxGain, "outputGain");
    // Built anew rather than with erase_if, whose predicate must not change the elements, while
    // route() corrects those it keeps. Their order stays the same.
    std::vector<RouteConfig> routes;
    routes.reserve(config.routes.size());
    for (auto& route : config.routes)
        if (limiter.route(route)) routes.push_back(std::move(route));
    config.routes = std::move(routes);
    limiter.columns(config.cardColumns);
    return mended;
}

Mended limit(ScenarioHardware& hardware) {
    Mended mended;
    Limiter limiter(mended);
    // Mutes are left out, since a Boolean has no range to leave.
    for (auto* volumes : {&hardware.outputVolumes, &hardware.inputVolumes})
        for (auto& [uid, volume] : *volumes) {
            // There is no patch here, so the uid takes its place and stands in the quotation marks
            // of the example.
            limiter.within(uid);
            limiter.level(volume, maxLevel, "Lautstärke");
        }
    return mended;
}

void limitGain(Mended& mended, float& gain, std::string_view where) {
    // Works on the caller's Mended, so gains from many places can be gathered in one report.
    Limiter limiter(mended);
    limiter.within(where);
    limiter.level(gain, maxGain, "gain");
}

PatchConfig limited(PatchConfig config) {
    // Drops the report on purpose: this is for callers that need only the patch. The argument is a
    // copy, so the caller's own patch is not changed.
    limit(config);
    return config;
}

std::string toldText(const Mended& mended) {
    std::string text;
    // Puts a space between sentences only, so the text neither starts nor ends with one.
    const auto add = [&text](std::string sentence) {
        if (!text.empty()) text += " ";
        text += sentence;
    };
    // One and many are whole sentences of their own, here and below, because more than the number
    // changes between them.
    if (mended.levels == 1)
        add(localized("Ein Pegel lag außerhalb des Bereichs seines Reglers und wurde darauf begrenzt."));
    else if (mended.levels > 1)
        add(localizedFormat("%d Pegel lagen außerhalb des Bereichs ihrer Regler und wurden darauf begrenzt.",
                            static_cast<int>(mended.levels)));
    if (mended.places == 1)
        add(localized("Eine Angabe eines Kanalpaars, einer Spur oder einer Spalte lag außerhalb des Möglichen und "
                      "wurde berichtigt."));
    else if (mended.places > 1)
        add(localizedFormat("%d Angaben von Kanalpaaren, Spuren oder Spalten lagen außerhalb des Möglichen und "
                            "wurden berichtigt.",
                            static_cast<int>(mended.places)));
    // Only the first repeated entry is described. The plural's count includes it, so 3 repeats
    // give its sentence followed by "3 weitere".
    if (mended.repeated == 1)
        add(mended.firstRepeated + " " + localized("Der erste Eintrag gilt, der zweite wurde weggelassen."));
    else if (mended.repeated > 1)
        add(mended.firstRepeated + " " +
            localizedFormat("Je Kennung gilt der erste Eintrag, %d weitere wurden weggelassen.",
                            static_cast<int>(mended.repeated)));
    if (mended.unread == 1)
        add(localized("Ein gespeicherter Wert ließ sich nicht lesen und wurde weggelassen oder durch seinen "
                      "Standardwert ersetzt."));
    else if (mended.unread > 1)
        add(localizedFormat("%d gespeicherte Werte ließen sich nicht lesen und wurden weggelassen oder durch ihren "
                            "Standardwert ersetzt.",
                            static_cast<int>(mended.unread)));
    if (mended.silenced > 0) {
        std::string names = fmt::format("{}", fmt::join(mended.silencedNames, "; "));
        // The comparison also guards the subtraction, which is unsigned and would wrap to a huge
        // number if there were more names than values.
        if (mended.silenced > mended.silencedNames.size())
            names += " " + localizedFormat("und %d weitere",
                                           static_cast<int>(mended.silenced - mended.silencedNames.size()));
        add(mended.silenced == 1
                ? localizedFormat(
                      "Ein gespeicherter Wert, der bestimmt, wie laut etwas spielt, ließ sich nicht lesen "
                      "und wurde leise gestellt, nie lauter als gespeichert: %s. Stelle ihn wieder ein, "
                      "wenn du es hören willst.",
                      names)
                : localizedFormat(
                      "%d gespeicherte Werte, die bestimmen, wie laut etwas spielt, ließen sich nicht lesen "
                      "und wurden leise gestellt, nie lauter als gespeichert: %s. Stelle sie wieder ein, "
                      "wo du es hören willst.",
                      static_cast<int>(mended.silenced), names));
    }
    return text;
}

std::string logText(const Mended& mended) {
    std::vector<std::string> parts;
    // Levels and places share one part, so either number may be 0 in it.
    if (mended.levels + mended.places > 0)
        parts.push_back(fmt::format("{} Pegel und {} Kanal-, Spur- oder Spaltenangaben außerhalb ihres Bereichs "
                                    "berichtigt",
                                    mended.levels, mended.places));
    if (mended.repeated > 0)
        parts.push_back(fmt::format("{} Einträge unter einer schon vergebenen Kennung weggelassen", mended.repeated));
    if (mended.unread > 0)
        parts.push_back(fmt::format("{} unlesbare Werte weggelassen oder auf ihren Standard gesetzt", mended.unread));
    if (mended.silenced > 0)
        parts.push_back(fmt::format("{} unlesbare Werte leise gestellt: {}", mended.silenced,
                                    fmt::join(mended.silencedNames, "; ")));
    // The sum of all five counters, set against the examples kept: 7 changes with 5 examples end
    // in "; …", 4 with 4 do not.
    const std::size_t total =
        mended.levels + mended.places + mended.repeated + mended.unread + mended.silenced;
    return fmt::format("{} ({}{})", fmt::join(parts, ", "), fmt::join(mended.examples, "; "),
                       total > mended.examples.size() ? "; …" : "");
}

}  // namespace fw::StoredRanges
