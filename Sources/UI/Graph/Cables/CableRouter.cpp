// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/CableRouter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace fw::CableRouter {
namespace {

/// Cross and main coordinates: x and y in vertical flow, y and x in horizontal flow.
struct Axes {
    bool vertical;

    double cross(GraphPoint p) const { return vertical ? p.x : p.y; }
    double main(GraphPoint p) const { return vertical ? p.y : p.x; }
    // Inverse of cross() and main(): point(cross(p), main(p)) gives p back in both flows, so the
    // routing below can be written once.
    GraphPoint point(double c, double m) const { return vertical ? GraphPoint{c, m} : GraphPoint{m, c}; }
    double crossLo(const GraphRect& r) const { return vertical ? r.minX() : r.minY(); }
    double crossHi(const GraphRect& r) const { return vertical ? r.maxX() : r.maxY(); }
    double mainLo(const GraphRect& r) const { return vertical ? r.minY() : r.minX(); }
    double mainHi(const GraphRect& r) const { return vertical ? r.maxY() : r.maxX(); }
};

// Working record of one cable. routes() fills in the ends, sideStep() or goAround() may bend the
// first run, assignLanes() places the lane, and polyline() turns the result into points.
struct Leg {
    // Points into the caller's inputs, which must outlive the leg.
    const CableRouteInput* cable;
    // Cross and main coordinates of the start (1) and of the target (2).
    double c1, m1, c2, m2;
    // The gutter line half a gutter from the target, on the side the cable arrives from.
    double base;
    // The ends differ by less than 1 in cross, so the cable needs no lane.
    bool straight;
    // Main coordinate at which a side step leaves the start's axis.
    std::optional<double> jog;
    // Cross coordinate of the run towards the lane: c1, or c1 + 16 after a side step.
    double cs;
    std::optional<double> lane;
    // Cross coordinate of a final approach beside the port, used when a straight turn into it
    // would be hidden.
    std::optional<double> entry;
    /// A detour beside cards: the main coordinates where it leaves and rejoins the axis, and its cross
    /// coordinate.
    std::optional<std::pair<double, double>> detour;
    double detourCross = 0;

    // Level ends count as forward here, while the side step, the detour and the wide lanes require
    // m1 to be strictly smaller.
    bool forward() const { return m1 <= m2; }
};

// `near` is the lane closest to the target row; the other lanes lie back from it in steps of
// `spacing`.
struct WiderLanes {
    double near;
    double spacing;
};

// Only groups of strictly forward cables spread out: their lanes fill the free space between the
// last obstacle before the target row and the row itself, instead of bunching round the gutter line.
std::optional<WiderLanes> widerLanes(const std::vector<Leg*>& legs, std::size_t count,
                                     std::span<const GraphRect> cards, const Axes& ax, double narrow) {
    // A single target has nothing to spread, and returning here also keeps count - 1 from being
    // zero in the division below.
    if (count < 2 || legs.empty()) return std::nullopt;
    for (const Leg* leg : legs)
        if (leg->m1 >= leg->m2) return std::nullopt;
    // Collects the cross range that the lanes will span, from the descents to the ports, so that
    // cards outside it do not limit the space.
    double lo = std::min(legs.front()->c2, legs.front()->cs);
    double hi = std::max(legs.front()->c2, legs.front()->cs);
    for (const Leg* leg : legs) {
        lo = std::min(lo, std::min(leg->c2, leg->cs));
        hi = std::max(hi, std::max(leg->c2, leg->cs));
    }
    // One leg can stand for the group: forward legs share a rounded gutter line, so their targets
    // lie at most one point apart.
    const double target = legs.front()->m2;
    std::optional<double> top;
    for (const auto& card : cards) {
        if (ax.crossHi(card) > lo && ax.crossLo(card) < hi && ax.mainHi(card) < target - 1)
            top = top ? std::max(*top, ax.mainHi(card)) : ax.mainHi(card);
    }
    // With no card in the way, the free space begins at the earliest start among the legs.
    if (!top) {
        top = legs.front()->m1;
        for (const Leg* leg : legs) top = std::min(*top, leg->m1);
    }
    const double near = target - 16;
    // Example: target 400, last obstacle ending at 200, three targets. Near is 384, (384 - 228) /
    // 2 = 78 is capped to 36, and the lanes lie at 312, 348 and 384. With the obstacle ending at
    // 350 the spacing would be 3, which does not beat a narrow spacing of at least 6, so the
    // narrow lanes stay.
    const double spacing = std::min((near - (*top + 28)) / static_cast<double>(count - 1), 36.0);
    if (narrow < spacing) return WiderLanes{near, spacing};
    return std::nullopt;
}

// Shifts a forward cable 16 points sideways before the nearest card whose leading edge lies across
// its first run. It sets jog and cs, which assignLanes() and polyline() read later.
void sideStep(Leg& leg, std::span<const GraphRect> cards, const Axes& ax) {
    if (leg.cable->keepOnAxis || !(leg.m1 < leg.m2)) return;
    // The first run of a straight cable reaches its target; otherwise it ends at the gutter line.
    const double limit = leg.straight ? leg.m2 : leg.base;
    const GraphRect* blocking = nullptr;
    for (const auto& card : cards) {
        // The one-point margins keep a card that merely touches the axis from counting as
        // blocking.
        const bool inCross = ax.crossLo(card) + 1 < leg.c1 && leg.c1 < ax.crossHi(card) - 1;
        const bool inMain = leg.m1 + 1 < ax.mainLo(card) && ax.mainLo(card) < limit - 1;
        if (inCross && inMain && (!blocking || ax.mainLo(card) < ax.mainLo(*blocking))) blocking = &card;
    }
    if (!blocking) return;
    // The step comes a quarter of the way to the card, at most 12 points from the start: a gap of
    // 20 gives 5, a gap of 100 gives 12.
    leg.jog = leg.m1 + std::min((ax.mainLo(*blocking) - leg.m1) * 0.25, 12.0);
    // Always towards growing cross coordinates: right in vertical flow, down in horizontal flow.
    leg.cs = leg.c1 + 16;
}

// A forward cable goes round the cards it was told to avoid that stand across its first run: it leaves
// its axis in the gutter before them, passes them in the gap beside them (on the side a side step
// takes) and comes back in the gutter after them.
void goAround(Leg& leg, double gutter, const Axes& ax) {
    if (!(leg.m1 < leg.m2)) return;
    const double limit = leg.straight ? leg.m2 : leg.base;
    for (const auto& card : leg.cable->around) {
        const bool inCross = ax.crossLo(card) + 1 < leg.c1 && leg.c1 < ax.crossHi(card) - 1;
        // The card must end more than half a gutter before the end of the run, which leaves room
        // to come back to the axis.
        const bool inMain = leg.m1 < ax.mainLo(card) && ax.mainHi(card) + gutter / 2 < limit - 1;
        if (!inCross || !inMain) continue;
        // Halfway between its own port and the card where they face each other across the gutter, and as
        // far past the card.
        const double before = (std::max(leg.m1, ax.mainLo(card) - gutter / 2) + ax.mainLo(card)) / 2;
        // Example with a gutter of 32, a start at 100 and a card from 132 to 200: the cable leaves
        // at (116 + 132) / 2 = 124, which is 8 before the card, and rejoins at 208, 8 past it.
        const double after = ax.mainHi(card) + (ax.mainLo(card) - before);
        const double beside = ax.crossHi(card) + gutter / 2;
        // Several cards share one detour: it leaves before the first, returns after the last and
        // runs beside the one that reaches furthest.
        if (leg.detour) {
            leg.detour = std::pair(std::min(leg.detour->first, before), std::max(leg.detour->second, after));
            leg.detourCross = std::max(leg.detourCross, beside);
        } else {
            leg.detour = std::pair(before, after);
            leg.detourCross = beside;
        }
    }
}

// Gives each target port of one gutter line its own lane, so cables to the same port share a lane
// and merge there. Reads cs, so the side steps must be done before.
void assignLanes(std::vector<Leg*>& group, double gutter, std::span<const GraphRect> cards, const Axes& ax) {
    struct Target {
        std::string_view id;
        double c2;
    };
    std::vector<Target> targets;
    for (const Leg* leg : group) {
        const bool known = std::any_of(targets.begin(), targets.end(),
                                       [&](const Target& t) { return t.id == leg->cable->to; });
        if (!known) targets.push_back({leg->cable->to, leg->c2});
    }
    // Lanes follow the ports' cross order; the id breaks ties so that equal coordinates still give
    // a fixed order.
    std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
        return a.c2 != b.c2 ? a.c2 < b.c2 : a.id < b.id;
    });
    const auto n = targets.size();
    // Kept between 6 and 36 points: a gutter of 32 gives 18 for one target and 6 for three. The
    // group holds at least one leg, so n is not zero.
    const double narrow = std::min(std::max((gutter - 14) / static_cast<double>(n), 6.0), 36.0);
    const auto wide = widerLanes(group, n, cards, ax, narrow);

    for (std::size_t k = 0; k < n; ++k) {
        const auto& target = targets[k];
        // Centres the lanes on the gutter line: three lanes 6 apart get -6, 0 and 6.
        const double off = narrow * (static_cast<double>(k) - static_cast<double>(n - 1) / 2);
        // Looks at the whole group, since a cable to another port can also descend in line with
        // this one. Every cable to the target then enters from beside it.
        const bool descentInLine = std::any_of(group.begin(), group.end(),
                                               [&](const Leg* leg) { return std::abs(leg->cs - target.c2) < 1; });
        for (Leg* leg : group) {
            if (leg->cable->to != target.id) continue;
            // Wide lanes count back from the one nearest the row, so the last target gets `near`.
            // Narrow lanes are offset from the gutter line, with the sign turned round for cables
            // that run backward.
            if (wide)
                leg->lane = wide->near - wide->spacing * static_cast<double>(n - 1 - k);
            else
                leg->lane = leg->forward() ? leg->base + off : leg->base - off;
            // A descent in line with the port would hide the lane's turn: enter from beside it instead.
            if (descentInLine) leg->entry = leg->cs < target.c2 ? target.c2 - 12 : target.c2 + 12;
        }
    }
}

// Adds the corners in travel order: start, detour, side step, lane, approach, target.
Polyline polyline(const Leg& leg, double stub, const Axes& ax) {
    // The last turn lies one stub short of the port, measured from the side the cable arrives on.
    const double stubLine = leg.forward() ? leg.m2 - stub : leg.m2 + stub;
    Polyline points{leg.cable->p1};
    if (leg.detour) {
        points.push_back(ax.point(leg.c1, leg.detour->first));
        points.push_back(ax.point(leg.detourCross, leg.detour->first));
        points.push_back(ax.point(leg.detourCross, leg.detour->second));
        points.push_back(ax.point(leg.c1, leg.detour->second));
    }
    if (leg.jog) {
        points.push_back(ax.point(leg.c1, *leg.jog));
        points.push_back(ax.point(leg.cs, *leg.jog));
    }
    // A straight cable without a side step needs no corners here; after one it returns to the
    // port's axis at the stub line.
    if (leg.straight) {
        if (leg.jog) {
            points.push_back(ax.point(leg.cs, stubLine));
            points.push_back(ax.point(leg.c2, stubLine));
        }
    } else {
        const double lane = leg.lane.value_or(leg.base);
        points.push_back(ax.point(leg.cs, lane));
        // Leaves the lane beside the port, runs to the stub line and only there turns in, so the
        // bend stays visible.
        if (leg.entry) {
            points.push_back(ax.point(*leg.entry, lane));
            points.push_back(ax.point(*leg.entry, stubLine));
            points.push_back(ax.point(leg.c2, stubLine));
        } else {
            points.push_back(ax.point(leg.c2, lane));
        }
    }
    points.push_back(leg.cable->p2);

    Polyline kept;
    kept.reserve(points.size());
    // Corners closer than half a point to the last kept one are dropped, which removes zero-length
    // pieces, for instance where a lane falls on the stub line.
    for (const auto& p : points)
        if (kept.empty() || distance(kept.back(), p) >= 0.5) kept.push_back(p);
    return kept;
}

}  // namespace

// Works in fixed stages, because each reads what the one before it set: legs, side steps or
// detours, lanes by gutter line, then points. Inputs with the same id overwrite each other, and
// the last one stays.
CableLines routes(std::span<const CableRouteInput> inputs, bool vertical, double gutter,
                  std::span<const GraphRect> cards) {
    const Axes ax{vertical};
    std::vector<Leg> legs;
    legs.reserve(inputs.size());
    CableLines result;
    result.reserve(inputs.size());
    for (const auto& input : inputs) {
        // A cable with a non-finite end keeps its id in the result but gets an empty line, which
        // junctions() and crossings() pass over.
        if (!isFinite(input.p1) || !isFinite(input.p2)) {
            result[input.id] = {};
            continue;
        }
        Leg leg{};
        leg.cable = &input;
        leg.c1 = ax.cross(input.p1);
        leg.m1 = ax.main(input.p1);
        leg.c2 = ax.cross(input.p2);
        leg.m2 = ax.main(input.p2);
        leg.straight = std::abs(leg.c1 - leg.c2) < 1;
        leg.base = leg.m1 > leg.m2 ? leg.m2 + gutter / 2 : leg.m2 - gutter / 2;
        leg.cs = leg.c1;
        legs.push_back(leg);
    }
    for (auto& leg : legs) {
        sideStep(leg, cards, ax);
        // A leg gets a side step or a detour, not both, and the side step is tried first.
        if (!leg.jog) goAround(leg, gutter, ax);
    }

    // Each gutter line is one group; groups do not influence each other.
    std::map<long long, std::vector<Leg*>> groups;
    // Keeps pointers into legs, so the vector must not grow from here on. Rounding lets gutter
    // lines that differ by a tiny fraction share a group.
    for (auto& leg : legs)
        if (!leg.straight) groups[std::llround(leg.base)].push_back(&leg);
    for (auto& [line, group] : groups) assignLanes(group, gutter, cards, ax);

    // A gutter of 32 gives a stub of 8; from 40 upwards it stays at 10.
    const double stub = std::min(gutter / 4, 10.0);
    for (const auto& leg : legs) result[leg.cable->id] = polyline(leg, stub, ax);
    return result;
}

// Reduces a line to directions and lengths. Pieces under half a point are skipped, so the result
// can have fewer entries than the line has segments.
std::vector<CableStep> steps(std::span<const GraphPoint> points) {
    std::vector<CableStep> result;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double dx = points[i].x - points[i - 1].x;
        const double dy = points[i].y - points[i - 1].y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length < 0.5) continue;
        // The larger component decides, and a tie counts as vertical. y grows downwards, so a
        // positive dy means down.
        const CableDir dir = std::abs(dy) < std::abs(dx) ? (dx > 0 ? CableDir::right : CableDir::left)
                                                          : (dy > 0 ? CableDir::down : CableDir::up);
        result.push_back({dir, length});
    }
    return result;
}

namespace {

GraphPoint unit(CableDir dir) {
    switch (dir) {
        case CableDir::up: return {0, -1};
        case CableDir::down: return {0, 1};
        case CableDir::left: return {-1, 0};
        case CableDir::right: return {1, 0};
    }
    return {};
}

CableDir opposite(CableDir dir) {
    switch (dir) {
        case CableDir::up: return CableDir::down;
        case CableDir::down: return CableDir::up;
        case CableDir::left: return CableDir::right;
        case CableDir::right: return CableDir::left;
    }
    return dir;
}

}  // namespace

namespace {

// Walks both lines together from a common start and reports where their directions first differ.
// Example from (0, 0): one goes down 40 then right, the other down 60. They part at (0, 40), and
// the leg is right, because the other keeps the shared direction.
std::optional<CableDivergence> divergenceOfSteps(GraphPoint start, const std::vector<CableStep>& sa,
                                                 const std::vector<CableStep>& sb) {
    if (sa.empty() || sb.empty()) return std::nullopt;
    GraphPoint position = start;
    std::optional<CableDir> previous;
    std::size_t ia = 0, ib = 0;
    double ra = sa[0].length, rb = sb[0].length;
    while (ia < sa.size() && ib < sb.size()) {
        const CableDir da = sa[ia].dir;
        const CableDir db = sb[ib].dir;
        if (da != db) {
            // Lines that differ from the very first step have no shared trunk, so there is nothing
            // to mark.
            if (!previous) return std::nullopt;
            // The arm that keeps the shared direction is the through line; when both turn away, the
            // shared trunk is the odd arm.
            const CableDir leg = da == *previous ? db : db == *previous ? da : opposite(*previous);
            return CableDivergence{position, leg};
        }
        // Advances by the shorter remainder, so that a corner in either line ends the stretch.
        const double d = std::min(ra, rb);
        position = position + unit(da) * d;
        ra -= d;
        rb -= d;
        previous = da;
        // A remainder under half a point counts as used up; otherwise small coordinate differences
        // would look like a fork.
        if (ra < 0.5) {
            ++ia;
            ra = ia < sa.size() ? sa[ia].length : 0;
        }
        if (rb < 0.5) {
            ++ib;
            rb = ib < sb.size() ? sb[ib].length : 0;
        }
    }
    // One line ended while both still ran the same way, so they never part.
    return std::nullopt;
}

}  // namespace

// Takes the start from `a` alone; the answer is meaningful when `b` starts at the same point.
std::optional<CableDivergence> divergence(std::span<const GraphPoint> a, std::span<const GraphPoint> b) {
    if (a.empty()) return std::nullopt;
    return divergenceOfSteps(a.front(), steps(a), steps(b));
}

namespace {

// Merges the forks found for single pairs of cables into one junction per place, listed in the
// order they were first found.
class JunctionAccumulator {
public:
    void add(GraphPoint point, CableDir leg) {
        // Rounds to a half-point grid, so x values of 10.1 and 10.2 both become 20 and share an
        // entry. The first point found is the one kept.
        const auto key = std::make_pair(std::llround(point.x * 2), std::llround(point.y * 2));
        // A new key stores the index that the push_back on the next line is about to fill, so the
        // two must stay together.
        auto [it, inserted] = index_.try_emplace(key, entries_.size());
        if (inserted) entries_.push_back({point, {}});
        entries_[it->second].dirs.insert(leg);
    }

    std::vector<CableJunction> result() const {
        std::vector<CableJunction> junctions;
        junctions.reserve(entries_.size());
        for (const auto& entry : entries_) {
            // One turning direction makes a tee, several make a plus. The set is not empty, since
            // add() creates an entry and inserts a direction in the same call.
            const auto kind = entry.dirs.size() == 1 ? CableJunctionKind::tee(*entry.dirs.begin())
                                                     : CableJunctionKind::plus();
            junctions.push_back({entry.point, kind});
        }
        return junctions;
    }

private:
    struct Entry {
        GraphPoint point;
        std::set<CableDir> dirs;
    };
    std::map<std::pair<long long, long long>, std::size_t> index_;
    std::vector<Entry> entries_;
};

}  // namespace

// Runs two passes over the lines: forwards, grouped by source, to find forks, and backwards,
// grouped by target, to find merges. Both feed one accumulator, so a fork and a merge at the same
// place become a single mark.
std::vector<CableJunction> junctions(std::span<const CableJunctionLine> lines) {
    JunctionAccumulator accumulator;
    auto pairs = [&](auto endOf, bool reversed) {
        struct Walk {
            GraphPoint start;
            std::vector<CableStep> steps;
        };
        std::map<std::string_view, std::vector<Walk>> groups;
        // Remembers the ends in order of first appearance, because the map would return them
        // sorted by id and change the order of the marks.
        std::vector<std::string_view> order;
        for (const auto& line : lines) {
            if (line.points.size() < 2 || !isFinite(line.points.front()) || !isFinite(line.points.back()))
                continue;
            const std::string_view end = endOf(line);
            auto [it, inserted] = groups.try_emplace(end);
            if (inserted) order.push_back(end);
            // Walking from the target turns a merge into a fork, so the same search serves both
            // passes.
            if (reversed) {
                Polyline points(line.points.rbegin(), line.points.rend());
                it->second.push_back({points.front(), steps(points)});
            } else {
                it->second.push_back({line.points.front(), steps(line.points)});
            }
        }
        for (const auto& end : order) {
            const auto& group = groups[end];
            for (std::size_t i = 0; i < group.size(); ++i)
                for (std::size_t j = i + 1; j < group.size(); ++j) {
                    // Lines with the same port id that start a point or more apart have no common
                    // start to walk from.
                    if (distance(group[i].start, group[j].start) >= 1) continue;
                    if (const auto fork = divergenceOfSteps(group[i].start, group[i].steps, group[j].steps))
                        accumulator.add(fork->point, fork->leg);
                }
        }
    };
    pairs([](const CableJunctionLine& line) -> std::string_view { return line.from; }, false);
    pairs([](const CableJunctionLine& line) -> std::string_view { return line.to; }, true);
    return accumulator.result();
}

namespace {

/// One segment of one line, for the crossing search.
struct Segment {
    int line;
    // Index of the segment's first point within its line.
    int index;
    /// The x of its first end (a non-horizontal segment) or the y of its first end (a horizontal one).
    double at;
    /// The extent along the segment.
    double lo, hi;
    /// Both ends have exactly the same y.
    bool flat;
};

}  // namespace

std::vector<CableCrossing> crossings(std::span<const Polyline> lines) {
    // Every horizontal segment is tested against the non-horizontal ones whose x lies strictly inside
    // it, found by sorting those by x; the result is then put in the order of the plain pairwise walk
    // (line i < j, then the segments of i, then those of j).
    std::vector<Segment> horizontal, vertical;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const auto& line = lines[l];
        for (std::size_t s = 1; s < line.size(); ++s) {
            const GraphPoint a = line[s - 1], b = line[s];
            const int li = static_cast<int>(l), si = static_cast<int>(s - 1);
            if (std::abs(a.y - b.y) < 0.5)
                horizontal.push_back({li, si, a.y, std::min(a.x, b.x), std::max(a.x, b.x), a.y == b.y});
            else
                vertical.push_back({li, si, a.x, std::min(a.y, b.y), std::max(a.y, b.y), false});
        }
    }
    // The search by x below needs this order.
    std::sort(vertical.begin(), vertical.end(), [](const Segment& a, const Segment& b) { return a.at < b.at; });

    struct Found {
        std::uint64_t order;
        CableCrossing crossing;
    };
    // The walk's order packed into one number: line i, line j, then the segment of each.
    const bool packable = lines.size() < (1u << 20) &&
                          std::all_of(lines.begin(), lines.end(), [](const Polyline& l) { return l.size() < (1u << 12); });
    // Line i takes the top 20 bits, line j the next 20 and the segments 12 each, so comparing two
    // numbers compares i, j, si and sj in turn. Larger inputs would overflow these fields and take
    // the tuple path instead.
    auto order = [&](int i, int j, int si, int sj) -> std::uint64_t {
        if (!packable) return 0;
        return (std::uint64_t(i) << 44) | (std::uint64_t(j) << 24) | (std::uint64_t(si) << 12) | std::uint64_t(sj);
    };
    std::vector<Found> found;
    std::vector<std::tuple<int, int, int, int>> unpacked;
    for (const auto& h : horizontal) {
        // Crossings within one point of a segment's end do not count: a horizontal segment from
        // 100 to 200 meets those with x strictly between 101 and 199.
        auto it = std::upper_bound(vertical.begin(), vertical.end(), h.lo + 1,
                                   [](double x, const Segment& v) { return x < v.at; });
        for (; it != vertical.end() && it->at < h.hi - 1; ++it) {
            const Segment& v = *it;
            if (v.line == h.line || !(v.lo + 1 < h.at && h.at < v.hi - 1)) continue;
            // The lower line index always becomes i, whichever of the two is horizontal, and the
            // segment indices are swapped to match.
            const bool hFirst = h.line < v.line;
            const int i = hFirst ? h.line : v.line, j = hFirst ? v.line : h.line;
            const int si = hFirst ? h.index : v.index, sj = hFirst ? v.index : h.index;
            // The final flag is set when the horizontal segment belongs to the later line j and is
            // exactly level.
            found.push_back({order(i, j, si, sj), {{v.at, h.at}, i, j, !hFirst && h.flat}});
            if (!packable) unpacked.emplace_back(i, j, si, sj);
        }
    }
    if (packable) {
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.order < b.order; });
    } else {
        // Sorts indices rather than elements, because found and unpacked are parallel lists and
        // must be read with the same positions.
        std::vector<std::size_t> index(found.size());
        for (std::size_t k = 0; k < index.size(); ++k) index[k] = k;
        std::sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return unpacked[a] < unpacked[b]; });
        std::vector<Found> sorted;
        sorted.reserve(found.size());
        for (auto k : index) sorted.push_back(found[k]);
        found = std::move(sorted);
    }
    std::vector<CableCrossing> result;
    result.reserve(found.size());
    for (const auto& f : found) result.push_back(f.crossing);
    return result;
}

}  // namespace fw::CableRouter
