// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QFont>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UI/Graph/Cables/CableOverlayModel.hpp"
#include "UI/Graph/Cables/PortsAndCablesOverlay.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::test {

/// A stand-in for a graph card: a titled panel that publishes its ports and bounds as a card does, and
/// counts the presses that reach it through the cable layer.
class FixtureCard final : public QGraphicsObject, public PortPublisher {
public:
    // The kind decides which ports publishPorts() gives the card, and picks its colours in
    // paint().
    enum class Kind { source, chain, output, lane };

    // `rect` is in scene coordinates. The item moves to its top left corner and paints from (0,
    // 0), while `rect_` keeps the scene position for publishPorts(). Moving the item later would
    // leave its published ports behind.
    FixtureCard(Kind kind, int index, QString title, QString subtitle, QRectF rect, bool vertical)
        : kind_(kind), index_(index), title_(std::move(title)), subtitle_(std::move(subtitle)), rect_(rect),
          vertical_(vertical) {
        setPos(rect.topLeft());
        setAcceptedMouseButtons(Qt::LeftButton);
    }

    // Counts left presses only, as the constructor accepts no other button. Tests read it to tell
    // whether a click went to the card or stayed with the cable layer.
    int presses = 0;

    QRectF boundingRect() const override { return {QPointF(0, 0), rect_.size()}; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF local(QPointF(0, 0), rect_.size());
        const QColor accent = kind_ == Kind::chain ? Color::fwAccent() : kind_ == Kind::lane ? Color::fwRun() : Color::fwBlue();
        painter->setPen(QPen(Color::fwLine(), 1));
        painter->setBrush(kind_ == Kind::lane ? Color::fwBand() : Color::fwCell());
        // Half a point of inset keeps the one-point outline inside boundingRect(); on the bare
        // edge, half of the stroke would fall outside it.
        painter->drawRoundedRect(local.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // The card's symbol tile.
        const QRectF tile(14, 14, 34, 34);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Color::withOpacity(accent, 0.22));
        painter->drawRoundedRect(tile, 9, 9);
        painter->setBrush(accent);
        painter->drawEllipse(tile.center(), 6, 6);
        painter->setPen(Color::fwPaper());
        painter->setFont(FerrowaveBrand::sans(15, QFont::Bold));
        painter->drawText(QRectF(60, 12, local.width() - 74, 22), Qt::AlignLeft | Qt::AlignVCenter, title_);
        painter->setPen(Color::fwMuted());
        painter->setFont(FerrowaveBrand::mono(10, QFont::Bold));
        painter->drawText(QRectF(60, 34, local.width() - 74, 16), Qt::AlignLeft | Qt::AlignVCenter, subtitle_);
        // A meter line along the bottom, as the cards carry one.
        const QRectF meter(14, local.height() - 22, local.width() - 28, 6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Color::fwWine());
        painter->drawRoundedRect(meter, 3, 3);
        painter->setBrush(Color::withOpacity(Color::fwRun(), 0.8));
        // The fill depends on the index alone, not on the fixture's levels, so pictures stay the
        // same from run to run: card 0 fills 35 %, card 6 fills 65 %, card 7 is back at 35 %.
        painter->drawRoundedRect(QRectF(meter.topLeft(), QSizeF(meter.width() * (0.35 + 0.05 * (index_ % 7)), meter.height())), 3, 3);
    }

    // Publishes in scene coordinates, from `rect_`. The IDs built here, such as "src3.out" or
    // "pair0.in", are the keys that cables(), `levels` and the port labels use, so a change of
    // spelling has to be made in all of them.
    void publishPorts(PortPrefs& prefs) const override {
        const QRectF r = rect_;
        auto add = [&](const std::string& id, QPointF anchor, bool zone) {
            prefs.merge(PortPrefs::port(id, fromQt(anchor), 10));
            // The zone is the whole card, not just the grip. A chain publishes the same rectangle
            // for its input and its output.
            if (zone) prefs.addZone(id, fromQt(r));
        };
        // Anchors lie 3 points outside the card's edge, centred on it. In the vertical flow source
        // 0 fills (28, 58) to (288, 162), so its output sits at (158, 165).
        const QPointF top(r.center().x(), r.top() - 3), bottom(r.center().x(), r.bottom() + 3);
        const QPointF left(r.left() - 3, r.center().y()), right(r.right() + 3, r.center().y());
        const QPointF in = vertical_ ? top : left, out = vertical_ ? bottom : right;
        const std::string n = std::to_string(index_);
        switch (kind_) {
            case Kind::source: add("src" + n + ".out", out, true); break;
            case Kind::chain:
                add("ch" + n + ".in", in, true);
                add("ch" + n + ".out", out, true);
                break;
            case Kind::output: add("out" + n + ".in", in, true); break;
            case Kind::lane:
                add("pair" + n + ".in", in, true);
                // A lane's output shares the point of its input, at the side facing the earlier
                // stages. It gets no zone, so the lane's area belongs to the input alone.
                add("pair" + n + ".out", in, false);
                break;
        }
    }

protected:
    // Accepting the event ends its way here, so a press counts for one card and isn't offered to
    // items beneath.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        ++presses;
        event->accept();
    }

private:
    Kind kind_;
    int index_;
    QString title_, subtitle_;
    QRectF rect_;
    bool vertical_;
};

/// A patch's graph with placeholder cards in their grid cells (minimal density: 260 × 104 points, slot
/// gap 36, gutter 96 between the stages): 12 sources, 3 chains, 6 outputs and 4 lanes, and a cable list
/// of a busy patch — sources into chains, outputs and lanes, chains into outputs and lanes, a split
/// cable, a cable without signal and a lane heard on an output.
struct CableFixtureScene {
    // cell() and size() lay out the cards from these values, and inputs() hands `slotGap` and
    // `gutter` to the cable layer, so the routing knows the same gaps that the cards leave.
    static constexpr double cardWidth = 260, cardHeight = 104, slotGap = 36, gutter = 96, laneLength = 120;

    QGraphicsScene scene;
    // Pointers only: the scene owns the cards. The order is that of the constructor, with sources
    // at 0 to 11, chains at 12 to 14, outputs at 15 to 20 and lanes at 21 to 24; tests pick cards
    // by these positions.
    std::vector<FixtureCard*> cards;
    bool vertical = true;
    /// The level of each port's signal, as the patch's meters would give it.
    std::map<std::string, float, std::less<>> levels;

    // `vertical` is set before the body runs because add(), cell() and size() read it there. The
    // flow can't be changed afterwards, as the cards have taken their places and port sides from
    // it.
    explicit CableFixtureScene(GraphFlowDirection flow = GraphFlowDirection::down) : vertical(flow == GraphFlowDirection::down) {
        scene.setBackgroundBrush(Color::fwStage());
        const char* sources[] = {"Mikrofon",  "Headset",  "Gast-Mikro", "Musik",   "Discord",   "Browser",
                                 "Spiel",     "System-Audio", "Zoom",   "Soundboard", "Synth", "Podcast"};
        const char* sourceKinds[] = {"SHURE MV7", "USB", "XLR 2", "APP", "APP", "APP",
                                     "APP",       "ALLES", "APP", "APP", "MIDI", "APP"};
        // The loop counter serves as both port number and slot, so source 4 is "src4" and stands
        // in the fifth place of its stage.
        for (int i = 0; i < 12; ++i) add(FixtureCard::Kind::source, i, sources[i], sourceKinds[i], 0, i);
        const char* chains[] = {"Stimme", "Gast", "Effekte"};
        for (int i = 0; i < 3; ++i) add(FixtureCard::Kind::chain, i, chains[i], "FILTER", 1, i);
        const char* outputs[] = {"Kopfhörer", "Lautsprecher", "Stream", "Aufnahme", "Monitor", "Küche"};
        for (int i = 0; i < 6; ++i) add(FixtureCard::Kind::output, i, outputs[i], "AUSGANG", 2, i);
        const char* lanes[] = {"STREAM-MIX", "SPUR 2", "SPUR 3", "SPUR 4"};
        for (int i = 0; i < 4; ++i) add(FixtureCard::Kind::lane, i, lanes[i], "DADO", 3, i);
        // A fixed scene rectangle keeps the scene from growing with its items, so a view sized to
        // size() times its zoom shows the whole graph without scrolling.
        scene.setSceneRect(QRectF(QPointF(0, 0), size()));

        // Source 11 is at zero to match its inactive cable in cables(). Lanes 1 to 3 have no entry
        // and read as 0 through levelSource().
        levels = {{"src0.out", 0.6f}, {"src1.out", 0.3f}, {"src2.out", 0.2f}, {"src3.out", 0.8f},
                  {"src4.out", 0.4f}, {"src5.out", 0.05f}, {"src6.out", 0.5f}, {"src7.out", 0.7f},
                  {"src8.out", 0.25f}, {"src9.out", 0.9f}, {"src10.out", 0.35f}, {"src11.out", 0.0f},
                  {"ch0.out", 0.6f},  {"ch1.out", 0.2f}, {"ch2.out", 0.9f}, {"pair0.out", 0.7f}};
    }

    /// The grid's extent: 28 around, a lead-in of 30 (vertical) or 150 (horizontal) before the sources.
    QSizeF size() const {
        // Twelve is the number of sources, the fullest stage, so the other stages fit as well.
        // Twelve cards and eleven gaps give 3516 points, or 3572 with the margins; the vertical
        // height is 30 + 3 × 200 + 120 + 56 = 806.
        const double across = 12 * cardWidth + 11 * slotGap;
        const double acrossH = 12 * cardHeight + 11 * slotGap;
        if (vertical) return {across + 56, 30 + 3 * (cardHeight + gutter) + laneLength + 56};
        return {150 + 3 * (cardWidth + gutter) + cardWidth + 56, acrossH + 56};
    }

    // Stages follow the flow and slots run across it. In the vertical flow a lane, at stage 3,
    // starts at y = 3 × 200 + 58 = 658 and ends at 778, 28 short of the height from size(). The
    // horizontal flow ignores `lane` and gives every card the same height.
    QRectF cell(int stage, int slot, bool lane) const {
        if (vertical) {
            const double y = stage * (gutter + cardHeight) + 30 + 28;
            return {slot * (cardWidth + slotGap) + 28, y, cardWidth, lane ? laneLength : cardHeight};
        }
        const double x = stage * (gutter + cardWidth) + 150 + 28;
        return {x, slot * (cardHeight + slotGap) + 28, cardWidth, cardHeight};
    }

    // Both texts must be UTF-8, since titles such as "Küche" go through fromUtf8. The scene takes
    // ownership of the card; `cards` only remembers it.
    void add(FixtureCard::Kind kind, int index, const char* title, const char* subtitle, int stage, int slot) {
        auto* card = new FixtureCard(kind, index, QString::fromUtf8(title), QString::fromUtf8(subtitle),
                                     cell(stage, slot, kind == FixtureCard::Kind::lane), vertical);
        scene.addItem(card);
        cards.push_back(card);
    }

    // Both channels follow `active`, so a one-sided cable has to be adjusted afterwards, as
    // cables() does. The route ID is random and differs with each call; tests should name cables
    // by their ends instead.
    static Cable cable(std::string from, std::string to, bool active = true, bool route = true) {
        Cable c;
        c.from = std::move(from);
        c.to = std::move(to);
        c.active = c.activeL = c.activeR = active;
        c.cuttable = true;
        c.stereo = true;
        if (route) c.routeID = UUID::random();
        return c;
    }

    static std::vector<Cable> cables() {
        // The four cables from a source into a chain carry no route ID, the others do. Output 3
        // has a single cable, from source 8, and the drag test relies on this when it moves that
        // cable to output 4.
        std::vector<Cable> list = {
            cable("src0.out", "ch0.in", true, false),  cable("src1.out", "ch0.in", true, false),
            cable("src2.out", "ch1.in", true, false),  cable("src9.out", "ch2.in", true, false),
            cable("src3.out", "out0.in"),  cable("src3.out", "out1.in"),  cable("src3.out", "pair1.in"),
            cable("src4.out", "out0.in"),  cable("src4.out", "pair0.in"), cable("src5.out", "out1.in"),
            cable("src6.out", "out0.in"),  cable("src6.out", "pair2.in"), cable("src7.out", "out2.in"),
            cable("src8.out", "out3.in"),  cable("src8.out", "pair3.in"), cable("src10.out", "out4.in"),
            cable("src11.out", "out5.in", false),
            cable("ch0.out", "out0.in"),   cable("ch0.out", "out2.in"),   cable("ch0.out", "pair0.in"),
            cable("ch1.out", "out1.in"),   cable("ch1.out", "pair0.in"),  cable("ch2.out", "out0.in"),
            cable("ch2.out", "pair1.in"),  cable("pair0.out", "out5.in"),
        };
        // One source plays its left channel only.
        for (auto& c : list)
            if (c.from == "src10.out") {
                // `active` stays true, so the cable still counts as one with signal although its
                // right channel is off.
                c.split = true;
                c.activeR = false;
            }
        return list;
    }

    // Builds a fresh set on each call, with the ports asked from the cards and new route IDs.
    // Tests change a copy, for instance to set the overview, and pass it to the overlay.
    CableOverlayInputs inputs() const {
        std::vector<const PortPublisher*> publishers(cards.begin(), cards.end());
        const PortPrefs prefs = collectPorts(publishers);
        CableOverlayInputs in;
        in.cables = cables();
        in.anchors = prefs.points;
        in.zones = prefs.zones;
        in.flowDirection = vertical ? GraphFlowDirection::down : GraphFlowDirection::right;
        in.slotGap = slotGap;
        in.gridGap = gutter;
        // Lists all four lanes, in keeping with cables(), where each of them has at least one
        // cable coming in.
        in.fedPairs = {0, 1, 2, 3};
        // Only inputs have labels. Lanes are named by channel, two to a pair and counted from 1,
        // so pair 2 is "Kanal 5 & 6".
        in.portLabels = {{"ch0.in", "Stimme"},     {"ch1.in", "Gast"},     {"ch2.in", "Effekte"},
                         {"out0.in", "Kopfhörer"}, {"out1.in", "Lautsprecher"}, {"out2.in", "Stream"},
                         {"out3.in", "Aufnahme"},  {"out4.in", "Monitor"}, {"out5.in", "Küche"},
                         {"pair0.in", "Kanal 1 & 2"}, {"pair1.in", "Kanal 3 & 4"}, {"pair2.in", "Kanal 5 & 6"},
                         {"pair3.in", "Kanal 7 & 8"}};
        return in;
    }

    // The function looks into `levels` at each call, so later changes to the map show. It holds
    // `this`, so the fixture must be alive whenever it is called. A port without an entry reads as
    // silent.
    PortsAndCablesOverlay::LevelSource levelSource() const {
        return [this](const std::string& port) {
            const auto it = levels.find(port);
            return it != levels.end() ? it->second : 0.0f;
        };
    }

    /// The cable layer over the cards, covering the whole graph.
    PortsAndCablesOverlay* addOverlay(CableOverlayCallbacks callbacks, CableSoundGate& sound) {
        auto* overlay = new PortsAndCablesOverlay(std::move(callbacks), levelSource(), sound);
        // Cards keep the default z value of 0, so the layer lies above them and is offered the
        // pointer first.
        overlay->setZValue(10);
        // The scene owns the overlay from here on; the returned pointer is for use only and must
        // not be deleted.
        scene.addItem(overlay);
        overlay->setSize(size());
        overlay->setInputs(inputs());
        return overlay;
    }
};

}  // namespace fw::test
