// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/RepeatingTimer.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/Graph/Cables/CableGestureController.hpp"
#include "UI/Graph/Cables/CableOverlayModel.hpp"

class QWidget;

namespace fw {

class CableSoundGate;
class RepeatingTimer;
class ScrollWheelCatcher;

/// The cable layer of the flow graph, laid over the cards in the graph's scene. The host hands it the
/// cables, the ports and zones its cards publish (in scene coordinates, the layer's own) and a few
/// layout values; the layer routes the cables around the cards and draws them with their plugs, fork
/// marks and level LEDs, and reports what the user does — cut, Option-cut, connect, port hover, gain
/// scroll — through its callbacks. It edits nothing itself.
///
/// Its children, back to front: the cable strokes (or the overview's buses) clipped to the space
/// between the cards, the level LEDs, the marks, the cut band that takes the pointer near cuttable
/// cables outside the cards and the controls laid over the layer, and one grip per port. Elsewhere the
/// pointer reaches the cards beneath. The layer sits at the scene's origin and covers (0, 0, size).
/// Thread: GUI thread (main queue).
class PortsAndCablesOverlay final : public QGraphicsObject {
public:
    /// The level of a port's signal, asked by the LEDs with a cable's `from`.
    using LevelSource = std::function<float(const std::string& port)>;

    /// `sound` says whether the patch has sound at all; the LEDs stop while it says not.
    PortsAndCablesOverlay(CableOverlayCallbacks callbacks, LevelSource levelFor, CableSoundGate& sound,
                          QGraphicsItem* parent = nullptr);
    ~PortsAndCablesOverlay() override;

    /// Everything the host hands the layer; the routes are recomputed only where their inputs changed.
    /// Handed from inside a callback, they take effect when the gesture that called it is done.
    void setInputs(CableOverlayInputs inputs);
    void setSize(QSizeF size);
    /// The view's viewport whose scroll-wheel events the layer takes over a cable with a route.
    void attachScrollHost(QWidget& viewport);
    /// A passive layer takes no pointer: the host fades it while the pointer is over an add card.
    void setPassive(bool passive);
    /// Where controls stand over the cables (an add card's "+"), in the layer's coordinates: the pointer
    /// there is theirs, and a cable beneath is neither hovered nor cut.
    void setControlAreas(std::vector<QRectF> areas);

    const CableOverlayModel& model() const noexcept { return model_; }
    /// Whether the LEDs are animating now.
    bool lightsRunning() const noexcept { return lightsTimer_ != nullptr; }

    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    class StrokesItem;
    class LightsItem;
    class MarksItem;
    class HitItem;
    class GripItem;
    struct Picture;

    /// Runs one step of a gesture, then brings the children up to date.
    template <typename Gesture>
    void handle(Gesture gesture);
    /// Brings the children up to date with the model after an input or a gesture changed it.
    void refresh();
    void rebuildPicture();
    void rebuildArea();
    void rebuildCutBand();
    void syncGrips();
    void measureLights();
    void updatePause();
    void tickLights();

    CableOverlayModel model_;
    CableGestureController gestures_;
    LevelSource levelFor_;
    CableSoundGate& sound_;
    std::unique_ptr<Picture> picture_;

    StrokesItem* strokes_ = nullptr;
    LightsItem* lights_ = nullptr;
    MarksItem* marks_ = nullptr;
    HitItem* hit_ = nullptr;
    std::map<std::string, GripItem*, std::less<>> grips_;

    std::uint64_t inputsRevision_ = 0;
    std::uint64_t pictureRevision_ = 0;
    std::optional<CableOverlayState> pictureState_;
    std::uint64_t areaRevision_ = 0;
    std::uint64_t cutBandRevision_ = 0;
    std::optional<PortPoints> gripPoints_;
    bool passive_ = false;
    std::vector<QRectF> controlAreas_;
    int handling_ = 0;
    std::optional<CableOverlayInputs> pendingInputs_;

    std::unique_ptr<RepeatingTimer> lightsTimer_;
    Subscription soundSubscription_;
    QPointer<ScrollWheelCatcher> scrollCatcher_;
};

}  // namespace fw
