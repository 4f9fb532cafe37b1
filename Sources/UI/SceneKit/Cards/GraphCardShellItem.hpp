// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QFont>
#include <QGraphicsObject>
#include <QPainterPath>
#include <QVariantAnimation>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Subscription.hpp"
#include "UI/SceneKit/Cards/CardDimming.hpp"
#include "UI/SceneKit/Cards/DeferredRefresh.hpp"
#include "UI/SceneKit/Cards/GraphCardShape.hpp"
#include "UI/SceneKit/Cards/GraphCardShellLayout.hpp"
#include "UI/SceneKit/Cards/GraphHoverTracker.hpp"
#include "UI/SceneKit/Cards/PortPrefs.hpp"

class QGraphicsProxyWidget;

namespace fw {

class CardCloseButton;
class CardDragGripItem;
class DimEffect;
class GraphSettingsButton;
class LevelModel;
class PowerButton;

/// The common chrome of the source, output and chain cards in the graph's scene: the notched outline
/// filled and bordered, the header with icon, title, subtitle and status pill, the power, settings and
/// close buttons, the drag grip, the meter slot, and the dimming of what shows the endpoint's state
/// when it is off or missing. The card gives the widgets of its slots (icon, title, status tile, status
/// accessory, accessory, body, meter) and the shell places them by `GraphCardShellLayout`; the shell
/// itself calls no store. The host places the card, sizes it to the grid's card and tells it which edges
/// carry a connector; the card publishes its ports for the cable layer.
/// Thread: GUI thread.
class GraphCardShellItem : public QGraphicsObject, public PortPublisher {
public:
    struct Model {
        std::string subtitle;
        std::string subtitleSymbol;
        std::string minimalValue;
        GraphCardDensity density = GraphCardDensity::full;
        bool isOn = false;
        bool missing = false;
        bool selected = false;
        double headerHeight = 118;
        GraphCardMeterPlacement meterPlacement = GraphCardMeterPlacement::trailing;
        std::function<void()> removeAction;
        std::string removeHelp;
        std::function<void()> powerAction;
        std::function<void()> settingsAction;
        bool settingsSelected = false;
        /// The ducking display needs both.
        LevelModel* duckLevels = nullptr;
        std::optional<std::string> duckKey;
    };

    /// The text a drag of the card carries (its grid key); none starts no drag.
    using DragProvider = std::function<std::optional<std::string>()>;

    explicit GraphCardShellItem(QGraphicsItem* parent = nullptr);
    ~GraphCardShellItem() override;

    // --- The host ---------------------------------------------------------------------------------

    /// The card's size, the grid's card size by default.
    void setSize(QSizeF size);
    QSizeF size() const noexcept { return size_; }
    void setConnectorEdges(CardConnectorEdges edges);
    const CardConnectorEdges& connectorEdges() const noexcept { return edges_; }
    /// With a provider the card shows its grip; `ended` follows every drag, dropped or not.
    void setDragProvider(DragProvider provider, std::function<void()> ended = {});
    /// The graph's highlight of a hovered signal path: the card's opacity and the width of its accent
    /// border (0: none), eased there over 0.13 s.
    void setFocusTreatment(double opacity, double borderWidth);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /// The card's own fill under its texts and widgets.
    static QColor plateColor() { return QColor::fromRgbF(0.1f, 0.1f, 0.1f); }

    /// Reads what the card shows from its store again, now.
    virtual void refresh() {}
    /// refresh() at the main queue's next turn, once however often asked before: one store operation
    /// may tell several changes, and a control must finish its click before its card changes.
    void scheduleRefresh() { refresh_.schedule(); }
    bool isRefreshPending() const noexcept { return refresh_.isPending(); }

    // --- What the card shows, for the card and tests ------------------------------------------------

    const Model& shellModel() const noexcept { return model_; }
    const GraphCardShellLayout::Layout& layout() const noexcept { return layout_; }
    bool isHeaderHovered() const noexcept { return headerHovered_; }
    CardDimming dimming() const { return CardDimming::of(model_.isOn, model_.missing); }
    /// The status pill's text: "ACTIVE" or "OFF".
    std::string statusText() const;
    /// The ducking ring's opacity and the bar's share of the meter's width now.
    double duckRingOpacity() const { return duckRing_.currentValue().toDouble(); }
    double duckBarFraction() const { return duckBar_.currentValue().toDouble(); }
    /// The focus border's width now (it animates).
    double focusBorderWidth() const;
    PowerButton* powerButton() const noexcept { return power_; }
    GraphSettingsButton* settingsButton() const noexcept { return settings_; }
    CardCloseButton* closeButton() const noexcept { return close_; }
    CardDragGripItem* grip() const noexcept { return grip_; }
    /// The widget all slots and buttons live in, at the card's coordinates.
    QWidget* container() const noexcept { return container_; }

protected:
    void setShellModel(Model model);
    /// The slot widgets; the shell takes them over (a replaced one is deleted) and places them.
    void setIcon(QWidget* widget) { replace(icon_, widget, true); }
    void setTitle(QWidget* widget) { replace(title_, widget, true); }
    void setModule(QWidget* widget) { replace(module_, widget, true); }
    void setStatusAccessory(QWidget* widget) { replace(statusAccessory_, widget, true); }
    void setAccessory(QWidget* widget) { replace(accessory_, widget, true); }
    void setContent(QWidget* widget) { replace(content_, widget, true); }
    void setFooter(QWidget* widget) { replace(footer_, widget, true); }
    /// Places everything again (after a slot changed its size).
    void relayout();
    /// The cable ports: an anchor 3 points outside the top-left (input) and bottom-left (output)
    /// corners, `x` in from the left; the card's bounds are each port's zone.
    struct Ports {
        std::optional<std::string> in;
        std::optional<std::string> out;
        double x = 19;
        double forkGap = 10.25;
    };
    void setPorts(Ports ports) { ports_ = std::move(ports); }

public:
    const Ports& ports() const noexcept { return ports_; }
    void publishPorts(PortPrefs& prefs) const override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    /// A slot that changes its size (a pill that comes or goes) lays the card out again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ClipItem;
    class ChromeItem;

    void replace(QWidget*& slot, QWidget* widget, bool dimmed);
    void rebuildButtons(const Model& previous);
    void applyDimming();
    /// Keeps pictures of the card, its border and its widgets.
    void keepPictures();
    void keepPictureOfBorderAndWidgets(bool keep);
    static void keepPicture(QGraphicsItem& item, bool keep);
    void pointerAt(QPointF point);
    void setHeaderHovered(bool hovered);
    /// Follows the ducking badge of the card's key: the ring fades (0.15 s), the bar moves (0.1 s).
    void followDucking();
    QPainterPath outline() const;
    GraphSize pillSize() const;

    Model model_;
    QSizeF size_;
    CardConnectorEdges edges_;
    GraphCardShellLayout::Layout layout_;
    Ports ports_;
    DragProvider dragProvider_;
    std::function<void()> dragEnded_;

    ClipItem* clip_ = nullptr;
    QGraphicsProxyWidget* proxy_ = nullptr;
    ChromeItem* chrome_ = nullptr;
    CardDragGripItem* grip_ = nullptr;
    QWidget* container_ = nullptr;

    QWidget* icon_ = nullptr;
    QWidget* title_ = nullptr;
    QWidget* module_ = nullptr;
    QWidget* statusAccessory_ = nullptr;
    QWidget* accessory_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* footer_ = nullptr;
    PowerButton* power_ = nullptr;
    GraphSettingsButton* settings_ = nullptr;
    CardCloseButton* close_ = nullptr;

    Subscription duckBadges_;
    const LevelModel* duckFollowed_ = nullptr;
    std::optional<std::string> duckKeyFollowed_;
    QVariantAnimation duckRing_;
    QVariantAnimation duckBar_;
    QVariantAnimation duckBarOpacity_;
    QVariantAnimation focusOpacity_;
    QVariantAnimation focusBorder_;
    DeferredRefresh refresh_;
    bool relayoutPending_ = false;
    bool inBand_ = false;
    bool headerHovered_ = false;
    GraphHoverTracker hover_;
};

}  // namespace fw
