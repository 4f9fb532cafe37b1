// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Lanes/SpurLaneFootItem.hpp"

#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Controls/CardCloseButton.hpp"
#include "UI/Controls/GraphSettingsButton.hpp"
#include "UI/Controls/PowerButton.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Meters/HeldGain.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/SceneKit/Cards/RenameField.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/SceneKit/Lanes/LaneNames.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Builds a lane's control card from embedded widgets plus texts and a frame it paints itself. A
// change in the feed schedules refresh(), which reads the snapshot, creates or drops the controls
// the context calls for, fills the meter's model and ends in place(). place() measures the texts,
// gets all rectangles from LaneFoot::place and keeps them in parts_, where paint() finds them.
// Gestures run the other way: they write to the store, and the values shown come back through the
// snapshot. Hovering and renaming change no lane value, so they call place() alone.
constexpr double gearScale = 0.9;

QFont nameFont() {
    // Built on the first call and then shared, since the label, the rename field and each layout
    // pass ask for it.
    static const QFont font = [] {
        QFont f = FerrowaveBrand::mono(13.5, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        return f;
    }();
    return font;
}

QFont destinationFont() {
    QFont font = FerrowaveBrand::mono(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    return font;
}

QFont percentFont(bool minimal) {
    return FerrowaveBrand::mono(minimal ? 18 : 24, QFont::Bold);
}
QFont decibelFont() {
    return FerrowaveBrand::mono(9, QFont::Medium);
}

// The font shrunk (down to `least` of its size) until `text` fits `width`; what still does not fit is cut.
QFont fitted(QFont font, const QString& text, double width, double least) {
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    // Text 200 wide in a width of 160 scales the font by 0.8. In a width of 100 with a `least` of
    // 0.7 it stops at 0.7, and drawFitted cuts the rest with an ellipsis. The test against 0
    // guards the division.
    if (natural > width && natural > 0)
        font.setPointSizeF(font.pointSizeF() * std::max(least, width / natural));
    return font;
}

void drawFitted(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, double least,
                const QColor& color, Qt::Alignment alignment = Qt::AlignCenter) {
    const QFont shrunk = fitted(font, text, rect.width(), least);
    painter.setFont(shrunk);
    painter.setPen(color);
    painter.drawText(rect, alignment, QFontMetricsF(shrunk).elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

// The lane's name; a double click starts renaming it.
class SpurLaneFootItem::NameLabel final : public QWidget {
public:
    explicit NameLabel(std::function<void()> onDoubleClick) : onDoubleClick_(std::move(onDoubleClick)) {
        setToolTip(uiText("Doppelklick: Dado umbenennen — der Name geht nach draußen (OBS/DAW)"));
    }
    // Hides QWidget::show() on this type; visibility is switched through setVisible() instead.
    void show(std::string text, double least) {
        text_ = std::move(text);
        least_ = least;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawFitted(painter, rect(), qs(text_), nameFont(), least_, Color::fwPaper());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        event->accept();
        // Calls a local copy, so the callable stays alive even if the member is replaced or
        // destroyed during the call.
        if (const auto begin = onDoubleClick_) begin();
    }

private:
    std::function<void()> onDoubleClick_;
    std::string text_;
    double least_ = 0.7;
};

SpurLaneFootItem::SpurLaneFootItem(PatchViewFeed& feed, int pair, Context context, QGraphicsItem* parent)
    : QGraphicsObject(parent),
      feed_(feed),
      pair_(pair),
      context_(std::move(context)),
      refresh_(*this, [this] { refresh(); }),
      hover_([this](bool inside) {
          hovered_ = inside;
          place();
      }),
      meter_(feed.store().levels()) {
    setAcceptHoverEvents(true);
    // Made without a parent because a graphics proxy embeds only a top-level widget; the proxy
    // then owns it, and the container owns the controls inside. The translucent background lets
    // the frame and texts drawn by paint() show through.
    container_ = new QWidget();
    container_->setAttribute(Qt::WA_TranslucentBackground);
    proxy_ = new QGraphicsProxyWidget(this);
    proxy_->setWidget(container_);
    proxy_->setAcceptDrops(false);
    name_ = new NameLabel([this] { beginRename(); });
    name_->setParent(container_);
    RenameField::Callbacks callbacks;
    callbacks.onReturn = [this] { commitRename(); };
    // Escape drops the draft and writes nothing to the store; place() then swaps the field for the
    // label again.
    callbacks.onEscape = [this] {
        rename_.cancel();
        place();
    };
    field_ =
        new RenameField(uiText("Dado-Name"), nameFont(), Color::fwPaper(), std::move(callbacks), container_);
    field_->setAlignment(Qt::AlignCenter);
    // textEdited fires for the user's typing but not for setText(), so filling the field in
    // beginRename() does not come back as a draft.
    QObject::connect(field_, &QLineEdit::textEdited, field_,
                     [this](const QString& text) { rename_.setDraft(utf8(text)); });
    close_ = new CardCloseButton(
        localized("Dado entfernen"), [this] { removeLane(); }, container_);
    // The lane's own values (gain, mute, name, whether it is fed, the patch running) and the lane count,
    // which decides whether it can be removed.
    changes_ = feed_.changed.connect([this](const ViewChange& change) {
        if (change.touches(ElementRef::lane(pair_)) || change.rearranged(ElementRef::Kind::lane)) refresh_.schedule();
    });
    // Comes last: place(), at the end of refresh(), uses the name, field and close button without
    // a check, and the power switch it also needs is first created in refresh().
    refresh();
}

SpurLaneFootItem::~SpurLaneFootItem() = default;

void SpurLaneFootItem::setSize(QSizeF size) {
    // An unchanged size ends here. A new one is laid out at once rather than scheduled, so the
    // controls match the new bounds as soon as the call returns.
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
    refresh();
}

void SpurLaneFootItem::setContext(Context context) {
    // The new context counts at once, but the controls follow with the scheduled refresh. A
    // place() in between, such as one from hovering, already lays out by the new density.
    context_ = std::move(context);
    refresh_.schedule();
}

void SpurLaneFootItem::beginRename() {
    rename_.begin(LaneNames::renameSeed(feed_.snapshot(), pair_));
    field_->setText(qs(rename_.draft()));
    // Makes the field visible before it is given the focus, as a hidden widget cannot take the
    // keyboard.
    place();
    field_->setFocus();
}

void SpurLaneFootItem::commitRename() {
    // The store is written only if the draft yields a name. The layout pass below runs either way,
    // so the label or the field is shown according to the draft's state.
    if (const auto name = rename_.commit())
        feed_.store().setPairName(feed_.snapshot().ownUID(), pair_, *name);
    place();
}

void SpurLaneFootItem::toggleMute() {
    const PatchSnapshot& patch = feed_.snapshot();
    const std::string uid = patch.ownUID();
    // What the patch holds now, not what the switch showed.
    feed_.store().setPairMuted(uid, pair_, !patch.isPairMuted(uid, pair_));
}

void SpurLaneFootItem::removeLane() {
    const PatchSnapshot& patch = feed_.snapshot();
    const int count = LaneFoot::pairCount(patch);
    // Removal is just a lower pair count with no lane named, which fits the last lane alone: of 3
    // lanes, 2 remain and pair 2 is gone. canRemove is asked again here because the count may have
    // changed since the button or menu appeared.
    if (LaneFoot::canRemove(pair_, count)) feed_.store().setSinkPairCount(patch.ownUID(), count - 1);
}

void SpurLaneFootItem::refresh() {
    const PatchSnapshot& patch = feed_.snapshot();
    const std::string uid = patch.ownUID();
    const int pair = pair_;
    // A meter line being dragged shows what is heard; the store takes it when let go.
    const float gain = previewGain_.value_or(patch.pairGain(uid, pair));
    const bool muted = patch.isPairMuted(uid, pair);
    const PatchEndpoint* own = patch.ownSink();
    // Without an own sink the meter line runs on a scale that ends at unity gain.
    const float scale = own ? own->gainScaleMax : 1.0f;
    const bool minimal = context_.density == GraphCardDensity::minimal;

    // The switch gets its size when constructed, 26 for the minimal density and 34 otherwise, so a
    // change of density builds a new one. On the first call power_ is null and one is built
    // whatever the density.
    if (!power_ || builtDensity_ != context_.density) {
        if (power_) {
            power_->hide();
            // Hidden at once but deleted only from the event loop, so a handler of the old switch
            // that is still running keeps a valid object.
            power_->deleteLater();
        }
        power_ = new PowerButton(
            !muted, [this] { toggleMute(); }, minimal ? 26 : 34, container_);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        power_->show();
        builtDensity_ = context_.density;
    }
    power_->setOn(!muted);
    const bool wantsGear = context_.onOpenSettings && !minimal;
    if (wantsGear && !settings_) {
        // The callback is looked up at the click, so a later setContext() can exchange it without
        // rebuilding the button. The local copy survives a context change made during the call.
        settings_ = new GraphSettingsButton([this] {
            if (const auto open = context_.onOpenSettings) open();
        });
        settings_->setAttribute(Qt::WA_TranslucentBackground);
        gearProxy_ = new QGraphicsProxyWidget(this);
        gearProxy_->setWidget(settings_);
        gearProxy_->setAcceptDrops(false);
        gearProxy_->setScale(gearScale);
    } else if (!wantsGear && settings_) {
        // Deleting the proxy deletes the button embedded in it, so settings_ is only cleared and
        // must not be deleted as well.
        delete gearProxy_;
        gearProxy_ = nullptr;
        settings_ = nullptr;
    }
    if (settings_) settings_->setSelected(context_.settingsSelected);

    // The taper position drives the strip's colours and is capped at 1; the line's place comes
    // from the device's own scale. Both channels get the same values because the lane has a single
    // gain. Muting takes the colour scales to 0 but leaves the line where the gain is.
    const double position = GainTaper::position(gain, GainTaper::isLinear());
    const double line = LaneFoot::lineFraction(gain, scale);
    CardMeter::Model meter;
    meter.strip.lineFracs = {line, line};
    meter.strip.colorScales = muted ? std::vector<double>{0, 0}
                                    : std::vector<double>{std::min(position, 1.0), std::min(position, 1.0)};
    // The strip counts as on only while the patch runs, something feeds this lane and it is not
    // muted.
    meter.strip.on = patch.running && patch.fedPairs.contains(pair) && !muted;
    meter.strip.enabled = true;
    meter.strip.split = false;
    // The strip is the item's own: its callbacks never outlive it.
    bindHeldGain(
        meter.strip, feed_.store(), previewGain_, [this] { refresh(); },
        {.gainAt = [scale](double f) { return LaneFoot::gain(f, scale); },
         .preview =
             [uid, pair](GraphStore& s, float gain) {
                 // The preview operation carries a gain during the drag, and setPairGain below
                 // stores one. The device's ID and the lane are captured by value, so the
                 // callbacks do not depend on this call's locals.
                 s.preview({.of = GraphStore::Preview::Of::pair, .uid = uid, .pair = pair, .gain = gain});
             },
         .store = [uid, pair](GraphStore& s, float gain) { s.setPairGain(uid, pair, gain); }});
    meter.horizontal =
        LaneFoot::layout(context_.density, context_.trailingMeter) == LaneFoot::Layout::bottomMeter;
    if (meter.horizontal) meter.strip.lineColor = Color::fwAccent();
    meter.width = 43;
    meter.levels = [uid, pair](const LevelModel& levels) { return LaneFoot::pairLevels(levels, uid, pair); };
    meter.labels = [](std::size_t) { return std::vector<std::string>{"L", "R"}; };
    // Has to come before place(), which asks the meter for its widget and gives it its frame.
    meter_.showIn(std::move(meter), *container_);
    place();
}

// Sets geometry and visibility only and creates nothing, so it can run for each hover or rename
// step. It relies on an earlier refresh() for the power switch.
void SpurLaneFootItem::place() {
    const PatchSnapshot& patch = feed_.snapshot();
    const std::string uid = patch.ownUID();
    const LaneFoot::Layout layout = LaneFoot::layout(context_.density, context_.trailingMeter);
    const bool minimal = layout == LaneFoot::Layout::minimal;
    const QString percent = qs(gainPercentText(patch.pairGain(uid, pair_)));
    const QString decibels = qs(gainDecibelText(patch.pairGain(uid, pair_)));
    const QFontMetricsF percentMetrics(percentFont(minimal)), decibelMetrics(decibelFont());
    LaneFoot::Input in;
    in.size = fromQt(size_);
    in.layout = layout;
    // Measured sizes are rounded up: a text 41.3 wide gets 42, so the fraction is not missing when
    // paint() draws into the rectangle.
    in.nameHeight = std::ceil(QFontMetricsF(nameFont()).height());
    in.destinationHeight = std::ceil(QFontMetricsF(destinationFont()).height());
    in.percent = {std::ceil(percentMetrics.horizontalAdvance(percent)), std::ceil(percentMetrics.height())};
    in.decibels = {std::ceil(decibelMetrics.horizontalAdvance(decibels)), std::ceil(decibelMetrics.height())};
    in.hasSettings = settings_ != nullptr;
    parts_ = LaneFoot::place(in);

    container_->resize(size_.toSize());
    name_->setGeometry(toQt(parts_.name).toAlignedRect());
    // Label and field share one rectangle, and the draft's state decides which of the two is
    // visible.
    field_->setGeometry(toQt(parts_.name).toAlignedRect());
    name_->show(LaneNames::displayName(patch, pair_), minimal ? 0.6 : 0.7);
    name_->setVisible(!rename_.isRenaming());
    field_->setVisible(rename_.isRenaming());
    power_->setGeometry(toQt(parts_.power).toAlignedRect());
    if (gearProxy_ && parts_.settings) {
        const double side = GraphSettingsButton::diameter;
        // Scaling works from the proxy's top-left corner, so centring needs half the scaled side.
        // With a side of 30, that is 13.5, and a centre at (100, 20) puts the corner at (86.5,
        // 6.5).
        gearProxy_->setPos(toQt(parts_.settings->center()) - QPointF(side, side) * gearScale / 2);
    }
    close_->setGeometry(toQt(parts_.close).toAlignedRect());
    // Hovering alone is not enough: the lane must also be removable at the current lane count.
    close_->setVisible(hovered_ && LaneFoot::canRemove(pair_, LaneFoot::pairCount(patch)));
    if (QWidget* meter = meter_.widget()) {
        QRectF frame = toQt(parts_.meter);
        // The side meter is made 43 wide and stands centred in its 38-point frame.
        if (layout != LaneFoot::Layout::bottomMeter) frame.adjust(-2.5, 0, 2.5, 0);
        meter->setGeometry(frame.toAlignedRect());
    }
    // Percent, decibels and destination are painted by the item itself and would keep their old
    // text or place without this.
    update();
}

void SpurLaneFootItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    const PatchSnapshot& patch = feed_.snapshot();
    const std::string uid = patch.ownUID();
    // Half a unit inside the bounds keeps the whole 1-wide stroke within them: at 360 by 175 the
    // outline runs from 0.5 to 359.5 and from 0.5 to 174.5.
    const QRectF frame = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(Color::withOpacity(Qt::white, 0.16), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(frame, 14, 14);
    const bool minimal =
        LaneFoot::layout(context_.density, context_.trailingMeter) == LaneFoot::Layout::minimal;
    const float gain = patch.pairGain(uid, pair_);
    painter->setFont(percentFont(minimal));
    painter->setPen(Color::fwPaper());
    painter->drawText(toQt(parts_.percent), Qt::AlignRight | Qt::AlignVCenter, qs(gainPercentText(gain)));
    if (parts_.divider) painter->fillRect(toQt(*parts_.divider), Color::withOpacity(Qt::white, 0.1));
    // The minimal layout ends with the percent text and the divider, if there is one; the decibel
    // and destination texts belong to the larger layouts.
    if (minimal) return;
    painter->setFont(decibelFont());
    painter->setPen(Color::fwMuted());
    painter->drawText(toQt(parts_.decibels), Qt::AlignRight | Qt::AlignVCenter, qs(gainDecibelText(gain)));
    drawFitted(*painter, toQt(parts_.destination), qs(LaneNames::destinationText(pair_)), destinationFont(),
               0.75, Color::fwMuted());
}

std::unique_ptr<QMenu> SpurLaneFootItem::makeMenu() {
    const PatchSnapshot& patch = feed_.snapshot();
    const std::string uid = patch.ownUID();
    auto menu = std::make_unique<QMenu>();
    const bool removable = LaneFoot::canRemove(pair_, LaneFoot::pairCount(patch));
    // The actions reach this foot only while it exists.
    const QPointer<SpurLaneFootItem> self(this);
    const auto on = [&](QAction* action, std::function<void(SpurLaneFootItem&)> handler) {
        // The menu is the connection's context, so the connection ends with the menu. The handler
        // is copied in, because this helper and its arguments are gone when an entry is chosen.
        QObject::connect(action, &QAction::triggered, menu.get(), [self, handler] {
            if (self) handler(*self);
        });
    };
    for (const auto& item : LaneFoot::menu(patch.isPairMuted(uid, pair_), removable)) {
        using Kind = LaneFoot::MenuItem::Kind;
        switch (item.kind) {
            case Kind::rename:
                on(menu->addAction(qs(item.title)), [](SpurLaneFootItem& foot) { foot.beginRename(); });
                break;
            case Kind::toggleMute:
                on(menu->addAction(qs(item.title)), [](SpurLaneFootItem& foot) { foot.toggleMute(); });
                break;
            case Kind::resetGain:
                on(menu->addAction(qs(item.title)), [](SpurLaneFootItem& foot) {
                    // A gain of 1.0 is unity, 0 dB. The device's ID is read when the entry is
                    // chosen, not when the menu was built.
                    foot.feed_.store().setPairGain(foot.feed_.snapshot().ownUID(), foot.pair_, 1.0f);
                });
                break;
            case Kind::separator: menu->addSeparator(); break;
            case Kind::remove:
                on(menu->addAction(Symbols::icon("trash", Color::fwAlert()), qs(item.title)),
                   [](SpurLaneFootItem& foot) { foot.removeLane(); });
                break;
        }
    }
    return menu;
}

void SpurLaneFootItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    event->accept();
    // popup() returns while the menu is still open, so the unique_ptr has to let go; the attribute
    // below deletes the menu once it closes.
    QMenu* menu = makeMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->screenPos());
}

void SpurLaneFootItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    hover_.pointerEntered();
}

void SpurLaneFootItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    hover_.pointerExited();
}

QVariant SpurLaneFootItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    // An item that is hidden or taken out of its scene may get no leave event, so the tracker is
    // told here. Otherwise the close button could stay marked as hovered.
    if ((change == ItemSceneHasChanged && !scene()) || (change == ItemVisibleHasChanged && !value.toBool()))
        hover_.removed();
    return QGraphicsObject::itemChange(change, value);
}

}  // namespace fw
