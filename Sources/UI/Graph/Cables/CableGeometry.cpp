// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/CableGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace fw {

// Turns cables, port points and card zones into lines, and lines into the marks drawn on them.
// routedLines() finds each cable's ends through endpoints() and hands them to the router;
// bridges() and junctionMarks() then look the lines up by cable id. cablePlugs() works from a
// cable's two end points instead and takes edges and colours from the port ids. Flow runs along y
// when vertical_ is set and along x otherwise, so most rules come in two mirrored forms. The
// cables and the fed lanes are only referred to, so they must outlive the object.
CardConnectorEdge CableGeometry::connectorEdge(std::string_view port) const {
    if (PortId::isLane(port)) return vertical_ ? CardConnectorEdge::top : CardConnectorEdge::leading;
    const bool input = PortId::isInput(port);
    if (vertical_) return input ? CardConnectorEdge::top : CardConnectorEdge::bottom;
    return input ? CardConnectorEdge::leading : CardConnectorEdge::trailing;
}

std::optional<std::pair<GraphPoint, GraphPoint>> CableGeometry::endpoints(const Cable& cable, const PortPoints& points,
                                                                          const CardZones& zones) const {
    const auto from = points.find(cable.from);
    const auto to = points.find(cable.to);
    if (from == points.end() || to == points.end()) return std::nullopt;
    GraphPoint p2 = to->second;
    // With an output card from y 100 to 200 in vertical flow, the cable ends at y 216, centred on
    // the card. If the card has no zone, the end stays at the port's own point.
    if (PortId::isLane(cable.from)) {
        if (const auto zone = zones.find(cable.to); zone != zones.end()) {
            const GraphRect& r = zone->second;
            p2 = vertical_ ? GraphPoint{r.midX(), r.maxY() + 16} : GraphPoint{r.maxX() + 16, r.midY()};
        }
    }
    return std::pair{from->second, p2};
}

CableLines CableGeometry::routedLines(const PortPoints& points, const CardZones& zones) const {
    // A card registers its bounds under each of its ports; one obstacle per rectangle is enough.
    std::vector<GraphRect> cards, chains;
    for (const auto& [id, zone] : zones) {
        if (PortId::isLane(id) || std::find(cards.begin(), cards.end(), zone) != cards.end()) continue;
        // The plain bounds are an obstacle handed over for the whole routing; the widened copy of
        // a chain is given only to cables into a lane.
        cards.push_back(zone);
        // With its ports, which stand 16 outside the card on the flow axis.
        if (id.starts_with(PortId::chain))
            chains.push_back(vertical_ ? zone.insetBy(0, -16) : zone.insetBy(-16, 0));
    }
    std::vector<CableRouteInput> inputs;
    inputs.reserve(cables_.size());
    for (const auto& cable : cables_) {
        const auto ends = endpoints(cable, points, zones);
        // A cable without both points is left out, so the lines can be fewer than the cables and
        // must be looked up by id, not by index.
        if (!ends) continue;
        inputs.push_back({cable.id(), cable.from, cable.to, ends->first, ends->second,
                          PortId::isLane(cable.from) || PortId::isLane(cable.to)});
        // Run behind a chain card and into its input, a cable into a lane would look like the chain's feed.
        if (PortId::isLane(cable.to)) inputs.back().around = chains;
    }
    return CableRouter::routes(inputs, vertical_, gridGap_, cards);
}

Polyline CableGeometry::routedPolyline(GraphPoint a, GraphPoint b) const {
    // `cross` is the coordinate across the flow and `main` the one along it; `point` puts the two
    // back in x, y order, so one formula serves both directions.
    auto cross = [&](GraphPoint p) { return vertical_ ? p.x : p.y; };
    auto main = [&](GraphPoint p) { return vertical_ ? p.y : p.x; };
    auto point = [&](double c, double m) { return vertical_ ? GraphPoint{c, m} : GraphPoint{m, c}; };
    // Ends less than 1 apart across the flow are joined directly, without a tiny step; the line
    // may then slant slightly.
    if (std::abs(cross(a) - cross(b)) < 1) return {a, b};
    // The turn lies half a grid gap from the target, on the side the cable comes from. With a gap
    // of 40 and a target at 300, a start at 100 turns at 280 and a start at 500 turns at 320.
    const double turn = main(a) <= main(b) ? main(b) - gridGap_ / 2 : main(b) + gridGap_ / 2;
    return {a, point(cross(a), turn), point(cross(b), turn), b};
}

GraphPath CableGeometry::roundedManhattanPath(std::span<const GraphPoint> input) {
    // Points within 0.5 of the last kept one are dropped, so the divisions by toA and toB below
    // never meet a zero length. This applies to the final point too, so the path can end up to 0.5
    // short of it.
    std::vector<GraphPoint> points;
    for (const auto& p : input)
        if (points.empty() || distance(points.back(), p) > 0.5) points.push_back(p);
    GraphPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    // One or two points have no corner to round; a single point yields a line onto itself.
    if (points.size() <= 2) {
        path.lineTo(points.back());
        return path;
    }
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const GraphPoint a = points[i - 1], p = points[i], b = points[i + 1];
        const double toA = distance(p, a), toB = distance(p, b);
        // At most half of each adjoining segment, so the curves of two neighbouring corners can
        // meet but not overlap: segments of 20 and 100 give a radius of 10.
        const double r = std::min({18.0, toA / 2, toB / 2});
        if (r > 0.5) {
            // The straight part stops r before the corner; the curve uses the corner as its
            // control point and ends r behind it.
            path.lineTo(p + (a - p) * (r / toA));
            path.quadTo(p, p + (b - p) * (r / toB));
        } else {
            path.lineTo(p);
        }
    }
    path.lineTo(points.back());
    return path;
}

Polyline CableGeometry::offsetLine(std::span<const GraphPoint> points, double d) const {
    // Fewer than two points have no direction to move across and come back unshifted. The front()
    // and back() of the normals below rely on this.
    if (points.size() < 2) return {points.begin(), points.end()};
    std::vector<GraphPoint> normals;
    normals.reserve(points.size() - 1);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const GraphPoint delta = points[i] - points[i - 1];
        // The lower limit keeps a segment of length zero from dividing by zero; its normal becomes
        // zero.
        const double len = std::max(std::hypot(delta.x, delta.y), 0.001);
        // The sign depends on the flow: in vertical flow a segment running down gets (-1, 0), in
        // horizontal flow one running right gets (0, -1). A positive `d` thus moves the main run
        // towards smaller x or smaller y.
        normals.push_back(vertical_ ? GraphPoint{-delta.y / len, delta.x / len} : GraphPoint{delta.y / len, -delta.x / len});
    }
    Polyline result;
    result.reserve(points.size());
    result.push_back(points.front() + normals.front() * d);
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        // In vertical flow, a line down to (100, 100) and on to the right has the normals (-1, 0)
        // and (0, 1); with d = 5 the corner moves to (95, 105), where the two shifted segments
        // meet. Equal normals are not added, since a point on a straight run would then move twice
        // as far.
        const GraphPoint n0 = normals[i - 1], n1 = normals[i];
        // At a right angle the sum of the two unit normals puts the offset corner exactly in place.
        result.push_back(points[i] + (n0 == n1 ? n0 : n0 + n1) * d);
    }
    result.push_back(points.back() + normals.back() * d);
    return result;
}

std::vector<CableBridge> CableGeometry::bridges(std::span<const Cable> cables, const CableLines& lines) {
    std::vector<Polyline> polylines;
    polylines.reserve(cables.size());
    for (const auto& cable : cables) {
        // A cable without a line gets an empty polyline instead of being skipped, so the indices
        // in each crossing still match `cables`.
        const auto it = lines.find(cable.id());
        polylines.push_back(it == lines.end() ? Polyline{} : it->second);
    }
    std::vector<CableBridge> result;
    for (const auto& crossing : CableRouter::crossings(polylines)) {
        const Polyline& upper = polylines[static_cast<std::size_t>(crossing.upper)];
        const bool horizontal = crossing.horizontal;
        const double c = horizontal ? crossing.point.x : crossing.point.y;
        const double line = horizontal ? crossing.point.y : crossing.point.x;
        // These limits stand if the loop finds no segment of the upper cable under the crossing.
        double start = c - 11, end = c + 11;
        for (std::size_t i = 1; i < upper.size(); ++i) {
            const GraphPoint a = upper[i - 1], b = upper[i];
            const double aLine = horizontal ? a.y : a.x, bLine = horizontal ? b.y : b.x;
            // Looks for the segment that lies on the crossing's line to within 0.5 and has the
            // crossing strictly between its ends.
            if (std::abs(aLine - line) > 0.5 || std::abs(bLine - line) > 0.5) continue;
            const double aAlong = horizontal ? a.x : a.y, bAlong = horizontal ? b.x : b.y;
            const double lo = std::min(aAlong, bAlong), hi = std::max(aAlong, bAlong);
            if (!(lo < c && c < hi)) continue;
            // Keep clear of the upper cable's corners unless the bridge would get too short.
            start = std::max(c - 11, lo + 12);
            end = std::min(hi - 12, c + 11);
            // On a segment from 100 to 200, a crossing at 115 gives 112 to 126. A crossing at 105
            // would give 112 to 116, only 4 long and not even over the crossing, so it becomes 99
            // to 111.
            if (end - start < 10) {
                start = c - 6;
                end = c + 6;
            }
            break;
        }
        const GraphPoint from = horizontal ? GraphPoint{start, line} : GraphPoint{line, start};
        const GraphPoint to = horizontal ? GraphPoint{end, line} : GraphPoint{line, end};
        result.push_back({crossing.lower, crossing.upper, from, to});
    }
    return result;
}

std::string CableGeometry::halfPointKey(GraphPoint point) {
    // The point (10.25, 3) gives "21|6"; points that round to the same half steps share a key.
    return std::to_string(std::llround(point.x * 2)) + "|" + std::to_string(std::llround(point.y * 2));
}

std::vector<CableJunctionMark> CableGeometry::junctionMarks(const CableLines& lines) const {
    std::vector<CableJunctionLine> input;
    // Marks are found by point and not by index, so a cable without a line can be left out here,
    // unlike in bridges().
    for (const auto& cable : cables_)
        if (const auto it = lines.find(cable.id()); it != lines.end()) input.push_back({cable.from, cable.to, it->second});
    std::vector<CableJunctionMark> marks;
    for (const auto& junction : CableRouter::junctions(input))
        marks.push_back({halfPointKey(junction.point), junction.point, junction.kind});
    return marks;
}

std::vector<GraphPoint> CableGeometry::passThroughExits(const Cable& cable, GraphPoint p1, GraphPoint p2,
                                                        const CardZones& zones) const {
    std::vector<GraphPoint> exits;
    if (!PortId::isLane(cable.to) || !vertical_) return exits;
    std::vector<GraphRect> seen;
    for (const auto& [id, zone] : zones) {
        // A card's bounds stand under each of its ports: one exit per card.
        if (PortId::isLane(id) || std::find(seen.begin(), seen.end(), zone) != seen.end()) continue;
        seen.push_back(zone);
        // A chain the cable runs down towards is gone round (routedLines), not passed through.
        if (id.starts_with(PortId::chain) && p1.y < p2.y) continue;
        // The card must be centred within 2 of the lane's column and lie between the two ends with
        // more than 4 to spare, whichever way the cable runs. Between y 0 and 500, a card from 100
        // to 200 gives an exit at y 209.
        if (std::abs(zone.midX() - p2.x) < 2 && std::min(p1.y, p2.y) + 4 < zone.minY() &&
            zone.maxY() < std::max(p1.y, p2.y) - 4)
            exits.push_back({p2.x, zone.maxY() + 9});
    }
    return exits;
}

GraphPoint CableGeometry::nudged(GraphPoint point, CardConnectorEdge edge, double by) {
    // y grows downwards, so inwards from the top edge is a larger y; a negative `by` moves
    // outwards.
    switch (edge) {
        case CardConnectorEdge::top: return {point.x, point.y + by};
        case CardConnectorEdge::bottom: return {point.x, point.y - by};
        case CardConnectorEdge::leading: return {point.x + by, point.y};
        case CardConnectorEdge::trailing: return {point.x - by, point.y};
    }
    return point;
}

CableColor CableGeometry::laneRing(std::optional<int> lane, std::string_view laneInput) const {
    // A missing lane is looked up as -1 and, unless the set holds that number, is decided by the
    // cables below.
    if (fedPairs_.contains(lane.value_or(-1))) return CableColor::run;
    // An inactive cable into the lane does not count as a feed.
    const bool fedByCable = std::any_of(cables_.begin(), cables_.end(),
                                        [&](const Cable& c) { return c.to == laneInput && c.active; });
    return fedByCable ? CableColor::run : CableColor::alert;
}

std::vector<CableEndMark> CableGeometry::cablePlugs(const Cable& cable, GraphPoint p1, GraphPoint p2,
                                                    const CardZones& zones) const {
    const CableColor color = cable.active ? CableColor::run : CableColor::alert;
    std::vector<CableEndMark> marks;
    // Exits come first in the result, ahead of the marks for the cable's own ends.
    for (const auto& exit : passThroughExits(cable, p1, p2, zones))
        marks.emplace_back(PlugMarkPlacement{CardConnectorEdge::bottom, color, exit});
    if (PortId::isLane(cable.from)) {
        // The ring shows whether the lane is fed, whatever this cable's own state; `color` for the
        // far end follows cable.active.
        const CableColor ring = laneRing(PortId::pairIndex(cable.from), PortId::laneInputOf(cable.from));
        marks.emplace_back(LanePlugMarkPlacement{ring, nudged(p1, connectorEdge(cable.from))});
        // endpoints() sets this end 16 past the card's far side, so the plug takes that edge; the
        // inset of 13 then leaves its centre 3 outside the card.
        const CardConnectorEdge end = vertical_ ? CardConnectorEdge::bottom : CardConnectorEdge::trailing;
        marks.emplace_back(PlugMarkPlacement{end, color, nudged(p2, end)});
        return marks;
    }
    const CardConnectorEdge start = connectorEdge(cable.from);
    marks.emplace_back(PlugMarkPlacement{start, color, nudged(p1, start)});
    marks.push_back(monitorFreePlugs(cable, p2));
    return marks;
}

CableEndMark CableGeometry::monitorFreePlugs(const Cable& cable, GraphPoint p2) const {
    const CardConnectorEdge edge = connectorEdge(cable.to);
    // Only a lane's input shows a jack with a ring; other targets get a plain plug in the cable's
    // own colour.
    if (PortId::isLane(cable.to) && PortId::isInput(cable.to))
        return LanePlugMarkPlacement{laneRing(PortId::pairIndex(cable.to), cable.to), nudged(p2, edge)};
    return PlugMarkPlacement{edge, cable.active ? CableColor::run : CableColor::alert, nudged(p2, edge)};
}

CablePortGrip CableGeometry::portGrip(std::string_view port) const {
    if (PortId::isLane(port) || PortId::isMonitor(port)) return {true, {6, 6, 52, 52}};
    // The grip reaches 32 points from the port towards its card and 16 away from it.
    const double s = PortId::isInput(port) ? 16 : 0;
    // The port sits at 32 in the frame. An input's card lies after it, so the area spans 16 to 64;
    // an output's card lies before it, so the area spans 0 to 48.
    return {false, vertical_ ? GraphRect{0, s, 64, 48} : GraphRect{s, 0, 48, 64}};
}

GraphPoint CableGeometry::pointOnPolyline(std::span<const GraphPoint> points, std::span<const double> lengths,
                                          double s) {
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        // `lengths` needs one entry per point. With lengths 0, 10, 30 and s = 15, the result lies
        // a quarter along the second segment; segments of length zero are passed over, which
        // avoids a division by zero.
        const double span = lengths[k + 1] - lengths[k];
        if (s <= lengths[k + 1] && span > 0) return points[k] + (points[k + 1] - points[k]) * ((s - lengths[k]) / span);
    }
    // Needs at least one point, as back() of an empty span is undefined.
    return points.back();
}

}  // namespace fw
