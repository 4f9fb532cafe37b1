// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/PortsAndCablesOverlay.hpp"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "App/PatchModel/CableSoundGate.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "UI/Controls/ScrollWheelCatcher.hpp"
#include "UI/Graph/Cables/CableHitTests.hpp"
#include "UI/Graph/Cables/CableLightsPainter.hpp"
#include "UI/Graph/Cables/CableMarkPainter.hpp"
#include "UI/Graph/Cables/CableShapes.hpp"
#include "UI/Graph/Cables/CableStrokePainter.hpp"
#include "UI/Graph/Cables/FlowBusBadgePainter.hpp"
#include "UI/SceneKit/VisiblePartPicture.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Windows/WindowVisibility.hpp"

namespace fw {
namespace {

// The children's stacking inside the layer, back to front; grips add their rank below 1.
constexpr double strokesZ = 0, lightsZ = 1, marksZ = 2, hitZ = 3, gripsZ = 4;

// A null rectangle means "nothing here", so bounds can be folded from an empty QRectF() without
// pulling the origin into the result.
QRectF united(const QRectF& a, const QRectF& b) { return a.isNull() ? b : b.isNull() ? a : a.united(b); }

QRectF markBounds(const CableMarkItem& mark) {
    // The largest mark is a junction, 28 points square; a little more covers its outline.
    constexpr double half = 16;
    // Each kind of mark keeps its position in its own field, a junction in `point` and the plugs
    // in `centre`. A centre of (100, 50) gives the box (84, 34, 32, 32), which leaves 2 points
    // around a 28 point junction.
    const GraphPoint centre = std::visit(
        [](const auto& m) {
            if constexpr (std::is_same_v<std::decay_t<decltype(m)>, CableJunctionMark>) return m.point;
            else return m.centre;
        },
        mark.mark);
    return {centre.x - half, centre.y - half, 2 * half, 2 * half};
}

/// Seconds since 1 January 2001, the epoch of the LED steps.
double secondsSince2001() {
    // The 11323 days from 1 January 1970 to 1 January 2001, at 86400 seconds each.
    constexpr double epoch2001 = 978307200;
    const auto sinceUnix = std::chrono::duration<double>(Clock::wallNow().time_since_epoch()).count();
    return sinceUnix - epoch2001;
}

}  // namespace

/// What the children paint, prepared outside their paint calls whenever the model changed.
struct PortsAndCablesOverlay::Picture {
    struct Bus {
        PaintedStroke stroke;
        FlowBusBadge badge;
        QPointF badgeCentre;
    };

    /// Counts the rebuilds: the kept pictures of the strokes and marks follow it.
    std::uint64_t revision = 0;
    // Set from the inputs. While true, only the buses and their badges are drawn, the lights and
    // marks are hidden and the LED timer is stopped.
    bool overview = false;
    std::vector<Bus> buses;
    std::vector<PaintedStroke> strokes;
    std::optional<PaintedStroke> preview;
    std::optional<QPointF> snapPoint;
    /// The space between the cards, where strokes and lights may show. Cards are rectangles: a region
    /// clips far faster than a path.
    QRegion area;
    QRectF strokesBounds;

    std::vector<CableMarkItem> marks;
    QRectF marksBounds;

    // Index-aligned with `brightness`, which measureLights() refills in the order of this list.
    // Whoever replaces the list must measure again before the next paint.
    std::vector<PaintedLight> lights;
    std::vector<PaintedBridge> bridges;
    /// The current LED frame: one brightness per light, and the step.
    std::vector<double> brightness;
    std::int64_t step = 0;
    /// Where the current frame lights anything.
    QRectF litBounds;
    // Covers every light, lit or dark, so the item's geometry stays put while frames come and go.
    // Only rebuildPicture() changes it.
    QRectF lightsBounds;
};

// ------------------------------------------------------------------------------------------------
// The children
// ------------------------------------------------------------------------------------------------

class PortsAndCablesOverlay::StrokesItem final : public QGraphicsItem {
public:
    explicit StrokesItem(PortsAndCablesOverlay& overlay) : QGraphicsItem(&overlay), overlay_(overlay) {
        setZValue(strokesZ);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    void changed() {
        prepareGeometryChange();
        update();
    }

    QRectF boundingRect() const override { return overlay_.picture_->strokesBounds; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        // Strokes change with the cables, not with the LEDs' frames: they are kept as one picture.
        picture_.paint(*painter, boundingRect(), *option, widget, overlay_.picture_->revision,
                      [this](QPainter& p) { draw(p); });
    }

private:
    void draw(QPainter& painter) const {
        const Picture& picture = *overlay_.picture_;
        painter.setRenderHint(QPainter::Antialiasing);
        // Every badge over every bus, so that no bus runs across another's name.
        for (const auto& bus : picture.buses) CableStrokePainter::paint(painter, bus.stroke);
        for (const auto& bus : picture.buses) FlowBusBadgePainter::paint(painter, bus.badge, bus.badgeCentre);
        if (picture.overview) return;  // the cables themselves are hidden under the buses
        // Set only after the buses, so that buses and badges may run across the cards while
        // cables, the drag preview and the snap ring show only between them.
        painter.setClipRegion(picture.area);
        for (const auto& stroke : picture.strokes) CableStrokePainter::paint(painter, stroke);
        if (picture.preview) CableStrokePainter::paint(painter, *picture.preview);
        if (picture.snapPoint) CableStrokePainter::paintSnapRing(painter, *picture.snapPoint);
    }

    PortsAndCablesOverlay& overlay_;
    VisiblePartPicture picture_;
};

class PortsAndCablesOverlay::LightsItem final : public QGraphicsItem {
public:
    explicit LightsItem(PortsAndCablesOverlay& overlay) : QGraphicsItem(&overlay), overlay_(overlay) {
        setZValue(lightsZ);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    void changed() {
        prepareGeometryChange();
        update();
    }

    QRectF boundingRect() const override { return overlay_.picture_->lightsBounds; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const Picture& picture = *overlay_.picture_;
        // Nothing is lit in this frame, though the item still has its full bounds.
        if (picture.litBounds.isNull()) return;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipRegion(picture.area);
        // Painted afresh each time rather than kept as a picture, because brightness and step can
        // change with every tick of the timer.
        CableLightsPainter::paintFrame(*painter, picture.lights, picture.brightness, picture.bridges, picture.step,
                                       Color::fwAccent());
    }

private:
    PortsAndCablesOverlay& overlay_;
};

class PortsAndCablesOverlay::MarksItem final : public QGraphicsItem {
public:
    explicit MarksItem(PortsAndCablesOverlay& overlay) : QGraphicsItem(&overlay), overlay_(overlay) {
        setZValue(marksZ);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    void changed() {
        prepareGeometryChange();
        update();
    }

    QRectF boundingRect() const override { return overlay_.picture_->marksBounds; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        picture_.paint(*painter, boundingRect(), *option, widget, overlay_.picture_->revision, [this](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            // setOpacity() replaces the painter's value, so each mark multiplies the opacity found
            // at the start. With 0.5 at the start, marks of 0.4 and 1 get 0.2 and 0.5; multiplying
            // the current value instead would fade each mark by the ones before it.
            const double opacity = p.opacity();
            for (const auto& item : overlay_.picture_->marks) {
                p.setOpacity(opacity * item.opacity);
                std::visit([&](const auto& mark) { paintMark(p, mark); }, item.mark);
            }
        });
    }

private:
    static void paintMark(QPainter& painter, const PlugMarkPlacement& plug) {
        const auto led = plug.ledColor ? std::optional(CableStrokePainter::color(*plug.ledColor)) : std::nullopt;
        CableMarkPainter::paintPlug(painter, toQt(plug.centre), plug.edge, led);
    }
    static void paintMark(QPainter& painter, const LanePlugMarkPlacement& plug) {
        CableMarkPainter::paintLanePlug(painter, toQt(plug.centre), CableStrokePainter::color(plug.ringColor));
    }
    static void paintMark(QPainter& painter, const CableJunctionMark& junction) {
        // The layer's junctions rest: their dot shows at half strength.
        constexpr double pulse = 0;
        // A junction with a branch is drawn as a tee pointing to that branch's edge; without one
        // it is a cross.
        if (const auto branch = junction.kind.teeBranch)
            CableMarkPainter::paintTeeJunction(painter, toQt(junction.point), CableShapes::branchEdge(*branch), pulse);
        else
            CableMarkPainter::paintCrossJunction(painter, toQt(junction.point), pulse);
    }

    PortsAndCablesOverlay& overlay_;
    VisiblePartPicture picture_;
};

/// The band around every cuttable cable in which the pointer hovers, clicks and scrolls cables, except
/// where a control stands over it: a "+" the user sees on top takes the pointer.
class PortsAndCablesOverlay::HitItem final : public QGraphicsItem {
public:
    explicit HitItem(PortsAndCablesOverlay& overlay) : QGraphicsItem(&overlay), overlay_(overlay) {
        setZValue(hitZ);
        setAcceptHoverEvents(true);
        setAcceptedMouseButtons(Qt::LeftButton);
    }

    // Takes one band per cable with its bounding box. The boxes make contains() cheap, and the
    // joined path serves shape().
    void setBands(std::vector<std::pair<QRectF, QPainterPath>> bands) {
        prepareGeometryChange();
        bands_ = std::move(bands);
        shape_ = QPainterPath();
        // Bands may overlap where cables cross. The winding rule keeps the overlap filled, where
        // the default odd-even rule could leave a hole in it.
        shape_.setFillRule(Qt::WindingFill);
        bounds_ = QRectF();
        for (const auto& [box, band] : bands_) {
            shape_.addPath(band);
            bounds_ = united(bounds_, box);
        }
    }

    QRectF boundingRect() const override { return bounds_; }
    QPainterPath shape() const override { return shape_; }
    // Asked on every pointer move: test only the bands whose box holds the point.
    bool contains(const QPointF& point) const override {
        const auto onBand = [&](const auto& band) {
            return band.first.contains(point) && band.second.contains(point);
        };
        // The control areas are in the layer's coordinates. This item is never moved from the
        // layer's origin, so the point needs no mapping.
        const auto onControl = [&](const QRectF& control) { return control.contains(point); };
        return std::any_of(bands_.begin(), bands_.end(), onBand) &&
               std::none_of(overlay_.controlAreas_.begin(), overlay_.controlAreas_.end(), onControl);
    }
    // The scene looks the pointer up as a pixel-sized path; its centre decides, as for `contains`.
    bool collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const override {
        // Only the scene's usual intersection test is narrowed to the centre point; the other
        // selection modes keep Qt's own answer.
        if (mode != Qt::IntersectsItemShape) return QGraphicsItem::collidesWithPath(path, mode);
        return contains(path.boundingRect().center());
    }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override { hover(event->pos()); }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override { hover(event->pos()); }
    void hoverLeaveEvent(QGraphicsSceneHoverEvent*) override {
        overlay_.handle([&] { overlay_.gestures_.leaveHitShape(); });
    }
    // The base class ignores a press on an item that is neither movable nor selectable, and the
    // release would then not come here. The cut itself waits for that release.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        // A press that wandered off is no click; the slop is the desktop's, in screen pixels.
        const double travel = QLineF(event->buttonDownScreenPos(Qt::LeftButton), event->screenPos()).length();
        // The limit itself already counts as a drag: with a distance of 10, a press released 6
        // pixels to the right and 8 down has travelled exactly 10 and cuts nothing.
        if (travel >= QApplication::startDragDistance()) return;
        overlay_.handle([&] {
            overlay_.gestures_.click(fromQt(event->pos()), event->modifiers().testFlag(Qt::AltModifier));
        });
    }

private:
    void hover(QPointF point) {
        overlay_.handle([&] { overlay_.gestures_.hoverHitShape(fromQt(point)); });
    }

    PortsAndCablesOverlay& overlay_;
    std::vector<std::pair<QRectF, QPainterPath>> bands_;
    QPainterPath shape_;
    QRectF bounds_;
};

/// The pointer-sensitive area of one port: hovering it highlights the port's signal path, dragging from
/// it connects or re-plugs. 64 points square, centred on the port's point.
class PortsAndCablesOverlay::GripItem final : public QGraphicsItem {
public:
    static constexpr double size = 64;

    GripItem(PortsAndCablesOverlay& overlay, std::string port) : QGraphicsItem(&overlay), overlay_(overlay), port_(std::move(port)) {
        setAcceptHoverEvents(true);
        setAcceptedMouseButtons(Qt::LeftButton);
    }

    const std::string& port() const noexcept { return port_; }

    // Moves the grip so that the port's point falls on the centre of its square: a port at (200,
    // 120) puts the item's origin at (168, 88). The position is set before the comparison, since a
    // port can move while its grip stays the same.
    void place(GraphPoint point, const CablePortGrip& grip) {
        setPos(point.x - size / 2, point.y - size / 2);
        if (grip == grip_) return;
        prepareGeometryChange();
        grip_ = grip;
        // The sensitive shape, a circle or a rectangle, is given in the grip's own coordinates and
        // may be smaller than the square of the bounding box.
        shape_ = QPainterPath();
        if (grip.circle) shape_.addEllipse(toQt(grip.rect));
        else shape_.addRect(toQt(grip.rect));
    }

    QRectF boundingRect() const override { return {0, 0, size, size}; }
    QPainterPath shape() const override { return shape_; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent*) override {
        overlay_.handle([&] { overlay_.gestures_.enterGrip(port_); });
    }
    void hoverLeaveEvent(QGraphicsSceneHoverEvent*) override {
        overlay_.handle([&] { overlay_.gestures_.leaveGrip(); });
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        overlay_.handle([&] { overlay_.gestures_.pressGrip(port_, layerPoint(event->pos())); });
        // Accepting the press makes this grip the mouse grabber, so the moves and the release of
        // the drag arrive here even when the pointer has left its shape. syncGrips() recognises a
        // dragged grip by the same grabber.
        event->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override {
        overlay_.handle([&] { overlay_.gestures_.moveGrip(layerPoint(event->pos())); });
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        overlay_.handle([&] { overlay_.gestures_.releaseGrip(layerPoint(event->pos())); });
    }

private:
    // The gestures work in the layer's coordinates, while Qt reports positions relative to the
    // grip. Mapping through the grip's current position keeps the result right when the grip is
    // moved during a drag.
    GraphPoint layerPoint(QPointF local) const { return fromQt(mapToParent(local)); }

    PortsAndCablesOverlay& overlay_;
    std::string port_;
    CablePortGrip grip_{};
    QPainterPath shape_;
};

// ------------------------------------------------------------------------------------------------
// The layer
// ------------------------------------------------------------------------------------------------

PortsAndCablesOverlay::PortsAndCablesOverlay(CableOverlayCallbacks callbacks, LevelSource levelFor,
                                             CableSoundGate& sound, QGraphicsItem* parent)
    : QGraphicsObject(parent),
      gestures_(model_, std::move(callbacks)),
      levelFor_(std::move(levelFor)),
      sound_(sound),
      picture_(std::make_unique<Picture>()) {
    // The layer paints nothing itself, its children do. They read `picture_` for their bounds, so
    // it has to exist before the first of them is created.
    setFlag(ItemHasNoContents);
    strokes_ = new StrokesItem(*this);
    lights_ = new LightsItem(*this);
    marks_ = new MarksItem(*this);
    hit_ = new HitItem(*this);
    // Sound and window visibility can change without any input or gesture, so both lead straight
    // to updatePause() instead of a full refresh.
    soundSubscription_ = sound_.hasSoundChanged.connect([this](bool) { updatePause(); });
    QObject::connect(&WindowVisibility::shared(), &WindowVisibility::hasVisibleWindowChanged, this,
                     [this] { updatePause(); });
    refresh();
}

PortsAndCablesOverlay::~PortsAndCablesOverlay() {
    // The catcher lives with the viewport and would call back into a layer that is gone.
    delete scrollCatcher_.data();
    // The children read the picture while they leave the scene: they go before it does.
    for (auto& [port, grip] : grips_) delete grip;
    // Deleting a child also takes it off the layer's list of children, so the base class
    // destructor, which deletes the children still listed, does not delete it a second time.
    delete hit_;
    delete marks_;
    delete lights_;
    delete strokes_;
}

void PortsAndCablesOverlay::setInputs(CableOverlayInputs inputs) {
    // A callback's host may hand new inputs at once: the gesture in progress finishes on the old ones.
    if (handling_ > 0) {
        // Only the latest inputs are kept: a second call within the same gesture replaces the
        // first.
        pendingInputs_ = std::move(inputs);
        return;
    }
    // The host hands the same inputs again after many store changes (a fader move): nothing to redraw.
    if (inputs == model_.inputs()) return;
    model_.setInputs(std::move(inputs));
    // The revision has to move before refresh(), which compares it with the one the picture was
    // built from.
    ++inputsRevision_;
    refresh();
}

template <typename Gesture>
void PortsAndCablesOverlay::handle(Gesture gesture) {
    // Counts the depth, because a gesture's callback can lead back into handle(). Inputs handed
    // over in a callback wait until the outermost gesture has returned: the count goes from 0 to
    // 1, setInputs() stores them, the count returns to 0 and they are applied just below. The
    // refresh then sees the gesture's changes and the new inputs together.
    ++handling_;
    gesture();
    --handling_;
    if (handling_ == 0 && pendingInputs_) {
        model_.setInputs(std::move(*pendingInputs_));
        pendingInputs_.reset();
        ++inputsRevision_;
    }
    // Runs after every step, nested ones too. The comparisons inside refresh() keep a step that
    // changed nothing cheap.
    refresh();
}

void PortsAndCablesOverlay::setSize(QSizeF size) {
    if (fromQt(size) == model_.size()) return;
    model_.setSize(fromQt(size));
    ++inputsRevision_;
    refresh();
}

void PortsAndCablesOverlay::attachScrollHost(QWidget& viewport) {
    // Only one viewport is served at a time. The QPointer is null if the old catcher has already
    // gone with its viewport, and deleting null does nothing.
    delete scrollCatcher_.data();
    scrollCatcher_ = new ScrollWheelCatcher(
        viewport,
        [this](double amount, QPointF) { handle([&] { gestures_.scroll(amount); }); },
        [this] { return !passive_ && isVisible() && gestures_.canCatchScroll(); });
}

void PortsAndCablesOverlay::setPassive(bool passive) {
    if (passive == passive_) return;
    passive_ = passive;
    const Qt::MouseButtons buttons = passive ? Qt::NoButton : Qt::LeftButton;
    hit_->setAcceptedMouseButtons(buttons);
    hit_->setAcceptHoverEvents(!passive);
    // Covers the grips that exist now; syncGrips() gives the same setting to those it creates
    // later. Scrolling needs no switch here, as the catcher's condition reads `passive_` itself.
    for (auto& [port, grip] : grips_) {
        grip->setAcceptedMouseButtons(buttons);
        grip->setAcceptHoverEvents(!passive);
    }
}

void PortsAndCablesOverlay::setControlAreas(std::vector<QRectF> areas) {
    // Nothing is rebuilt or repainted: HitItem::contains() reads this list at each query, so the
    // new areas count from the next pointer event.
    controlAreas_ = std::move(areas);
}

QVariant PortsAndCablesOverlay::itemChange(GraphicsItemChange change, const QVariant& value) {
    // The layer leaves when it becomes invisible or is taken out of its scene. ItemSceneChange is
    // sent before the change, so scene() still names the old scene while the value is already
    // null. The gesture has to end here, since a hidden or removed layer cannot count on further
    // pointer events.
    const bool leaves = (change == ItemVisibleHasChanged && !value.toBool()) ||
                        (change == ItemSceneChange && value.value<QGraphicsScene*>() == nullptr && scene());
    if (leaves) handle([&] { gestures_.disappear(); });
    // Needed for the way back: when the layer becomes visible again no gesture is handled, and
    // without this call the LEDs would stay stopped until the next refresh.
    if (change == ItemVisibleHasChanged) updatePause();
    return QGraphicsObject::itemChange(change, value);
}

// Each part remembers what it was built from and is rebuilt only when that differs, so a change of
// hover state alone redraws the picture without recomputing an unchanged area or cut band. The
// pause is decided last, because it reads the lights and the overview flag of the picture just
// built.
void PortsAndCablesOverlay::refresh() {
    const CableRouteCache& cache = model_.routeCache();
    if (cache.areaRevision != areaRevision_) rebuildArea();
    if (cache.cutBandRevision != cutBandRevision_) rebuildCutBand();
    // The sum of the two counters stands for both, which holds as long as neither ever goes down.
    // On the first call `pictureState_` is empty and differs from any state, so the picture is
    // built at once.
    const bool changed = pictureRevision_ != inputsRevision_ + cache.linesRevision || pictureState_ != model_.state();
    if (changed) rebuildPicture();
    if (gripPoints_ != model_.portPoints()) syncGrips();
    updatePause();
}

void PortsAndCablesOverlay::rebuildArea() {
    areaRevision_ = model_.routeCache().areaRevision;
    const GraphSize size = model_.size();
    // Fractional sizes round up, so a width of 800.2 gives 801 columns and the last partial one
    // stays drawable.
    QRegion area(QRect(0, 0, static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height))));
    // Every zone that is not a lane is cut out, rounded outwards to whole units: one reaching from
    // 10.4 to 50.2 removes 10 to 51. Cables stay visible over lane zones.
    for (const auto& [id, zone] : model_.inputs().zones)
        if (!PortId::isLane(id)) area -= QRegion(toQt(zone).toAlignedRect());
    picture_->area = area;
    strokes_->changed();
    lights_->changed();
}

void PortsAndCablesOverlay::rebuildCutBand() {
    const CableRouteCache& cache = model_.routeCache();
    cutBandRevision_ = cache.cutBandRevision;
    QPainterPathStroker stroker;
    // A stroke spreads half its width to each side of the line, so twice the pick distance reaches
    // exactly that distance from the cable.
    stroker.setWidth(2 * CableHitTests::pickDistance);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    std::vector<std::pair<QRectF, QPainterPath>> bands;
    for (const auto& cable : model_.inputs().cables) {
        if (!cable.cuttable) continue;
        // A cable without a route has no line to point at and gets no band.
        const auto route = cache.routes.find(cable.id());
        if (route == cache.routes.end()) continue;
        QPainterPath band = stroker.createStroke(toQt(route->second));
        band.setFillRule(Qt::WindingFill);
        // Taken before the band is moved into the list, which leaves the local path unusable.
        const QRectF box = band.boundingRect();
        bands.emplace_back(box, std::move(band));
    }
    hit_->setBands(std::move(bands));
}

void PortsAndCablesOverlay::rebuildPicture() {
    const CableRouteCache& cache = model_.routeCache();
    // Must be the same sum that refresh() compares, or the picture would be rebuilt on every call.
    pictureRevision_ = inputsRevision_ + cache.linesRevision;
    pictureState_ = model_.state();
    Picture& picture = *picture_;
    const CableOverlayState& state = model_.state();
    // Tells the kept pictures of strokes and marks that their content is out of date.
    ++picture.revision;

    picture.overview = model_.inputs().overview;
    picture.buses.clear();
    QRectF strokesBounds;
    for (const auto& bus : model_.overviewBuses()) {
        CableStroke stroke;
        stroke.base = bus.path;
        stroke.active = bus.active;
        stroke.isHot = bus.hot;
        stroke.activeL = stroke.activeR = true;
        Picture::Bus painted{PaintedStroke::of(stroke), bus.badge, toQt(bus.badgeCentre)};
        strokesBounds = united(strokesBounds, painted.stroke.bounds);
        // The badge can reach beyond its bus, so its frame counts towards the bounds too, one unit
        // larger on each side.
        strokesBounds = united(strokesBounds, FlowBusBadgePainter::frame(bus.badge, painted.badgeCentre).adjusted(-1, -1, 1, 1));
        picture.buses.push_back(std::move(painted));
    }
    picture.strokes.clear();
    for (const auto& item : model_.strokes()) {
        picture.strokes.push_back(PaintedStroke::of(item.stroke, item.opacity));
        strokesBounds = united(strokesBounds, picture.strokes.back().bounds);
    }
    picture.preview.reset();
    if (const auto preview = model_.dragPreview()) {
        picture.preview = PaintedStroke::of(*preview);
        strokesBounds = united(strokesBounds, picture.preview->bounds);
    }
    picture.snapPoint.reset();
    if (state.snapPoint) {
        picture.snapPoint = toQt(*state.snapPoint);
        // The ring's radius plus a margin of 2: a diameter of 20 would give r = 12 and a box 24
        // wide around the snap point.
        const double r = CableOverlayModel::snapRingDiameter / 2 + 2;
        strokesBounds = united(strokesBounds, QRectF(*picture.snapPoint - QPointF(r, r), QSizeF(2 * r, 2 * r)));
    }
    picture.strokesBounds = strokesBounds;

    picture.marks = model_.marks();
    picture.marksBounds = QRectF();
    for (const auto& mark : picture.marks) picture.marksBounds = united(picture.marksBounds, markBounds(mark));

    picture.lights.clear();
    picture.lightsBounds = QRectF();
    for (auto& item : model_.lightItems()) {
        picture.lights.push_back(PaintedLight::of(std::move(item)));
        picture.lightsBounds = united(picture.lightsBounds, picture.lights.back().bounds);
    }
    picture.bridges.clear();
    for (const auto& bridge : cache.bridges)
        picture.bridges.push_back({bridge.lower, bridge.upper, QLineF(toQt(bridge.from), toQt(bridge.to))});

    // Strokes, lights and marks show or hide together: the overview keeps only its buses.
    lights_->setVisible(!picture.overview);
    marks_->setVisible(!picture.overview);
    // The list of lights is new, so its brightness values must be measured before the next paint;
    // the old ones would belong to other lights.
    measureLights();
    strokes_->changed();
    lights_->changed();
    marks_->changed();
}

void PortsAndCablesOverlay::measureLights() {
    Picture& picture = *picture_;
    picture.brightness.clear();
    picture.litBounds = QRectF();
    for (const auto& light : picture.lights) {
        // Without a level source every light is measured at level 0.
        const float level = levelFor_ ? levelFor_(light.item.levelKey) : 0.0f;
        const double b = CableLights::brightness(light.item, level);
        picture.brightness.push_back(b);
        // Only lit lights count, so the rectangle stays null when all are dark, and LightsItem
        // then skips its painting.
        if (CableLights::isLit(b)) picture.litBounds = united(picture.litBounds, light.bounds);
    }
}

void PortsAndCablesOverlay::syncGrips() {
    gripPoints_ = model_.portPoints();
    // The item that holds the mouse, which is the grip being dragged if there is one.
    const QGraphicsItem* grabber = scene() ? scene()->mouseGrabberItem() : nullptr;
    std::map<std::string, GripItem*, std::less<>> kept;
    const auto items = model_.grips();
    // The rank divided by the count plus one stays below 1, so all grips lie between 4 and 5:
    // three of them get 4, 4.25 and 4.5.
    for (std::size_t rank = 0; rank < items.size(); ++rank) {
        const auto& item = items[rank];
        GripItem* grip = nullptr;
        // Grips are reused by port, which keeps their hover and drag alive. Each one found is
        // taken out of `grips_`, so what remains there after the loop has lost its port.
        if (auto found = grips_.find(item.port); found != grips_.end()) {
            grip = found->second;
            grips_.erase(found);
        } else {
            grip = new GripItem(*this, item.port);
            // A grip created while the layer is passive must start passive too, as setPassive()
            // returns early when the value is unchanged.
            grip->setAcceptedMouseButtons(passive_ ? Qt::NoButton : Qt::LeftButton);
            grip->setAcceptHoverEvents(!passive_);
        }
        // A later port id lies above an earlier one.
        grip->setZValue(gripsZ + static_cast<double>(rank) / static_cast<double>(items.size() + 1));
        grip->place(item.point, item.grip);
        kept.emplace(item.port, grip);
    }
    for (auto& [port, grip] : grips_) {
        // A grip carrying a drag stays until the drag ends, whatever became of its port.
        if (grip == grabber) {
            kept.emplace(port, grip);
            continue;
        }
        delete grip;
    }
    grips_ = std::move(kept);
}

void PortsAndCablesOverlay::updatePause() {
    const bool anyActive = std::any_of(picture_->lights.begin(), picture_->lights.end(),
                                       [](const PaintedLight& light) { return light.item.active; });
    const bool paused = !isVisible() || picture_->overview ||
                        CableLights::paused(WindowVisibility::shared().hasVisibleWindow(), sound_.hasSound(), anyActive);
    if (paused) {
        // Destroying the timer is what stops the LEDs, and lightsRunning() reports its absence.
        // The last frame stays in the picture.
        lightsTimer_.reset();
        return;
    }
    // A running timer is left alone. This method runs on each refresh, and starting over every
    // time would keep putting off the next frame during a steady stream of pointer moves.
    if (lightsTimer_) return;
    lightsTimer_ = std::make_unique<RepeatingTimer>(DispatchQueue::main(), fromSeconds(CableLights::frameInterval),
                                                    [this] { tickLights(); });
    // Shows the current step at once instead of leaving the old frame up for one interval.
    tickLights();
}

void PortsAndCablesOverlay::tickLights() {
    Picture& picture = *picture_;
    // Kept before measuring overwrites it: lights that go dark now have to be repainted as well.
    // If (0, 0, 10, 10) was lit and (20, 0, 10, 10) is lit next, the area to redraw is (0, 0, 30,
    // 10).
    const QRectF before = picture.litBounds;
    // The step comes from the wall clock and not from a count of ticks, so late or dropped ticks
    // do not slow the pattern down.
    picture.step = CableLights::step(secondsSince2001());
    measureLights();
    const QRectF dirty = united(before, picture.litBounds);
    if (!dirty.isNull()) lights_->update(dirty);
}

}  // namespace fw
