// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphAddCard.hpp"

#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "UI/Foundation/QtText.hpp"
#include "UI/SceneKit/Cards/EmbeddedWidgetPool.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Applied as the proxy's scale, so menu_->size() stays unscaled and the layout code has to
// multiply by it.
constexpr double menuScale = 1.4;
constexpr double spacing = 12;
// Shared by shape() and the painted plate, so that the area that takes the pointer matches the
// outline.
constexpr double radius = 14;
/// The plate of a beckoning card at rest: seen at a glance, yet below a hovered one.
constexpr double beckoningOpacity = 0.55;

// Both the measuring in the constructor and the drawing in paint() use this font; if they
// differed, the line count and the cut would no longer fit the text.
QFont captionFont() {
    QFont font = FerrowaveBrand::mono(8.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.25);
    return font;
}

}  // namespace

// Members are initialised in the order the header declares them: caption_ reads title_, and
// captionAdvance_ reads caption_, so that order has to stay.
GraphAddCard::GraphAddCard(QWidget* menu, std::string title, AddCardHover& hover, QGraphicsItem* parent)
    : QGraphicsObject(parent),
      title_(std::move(title)),
      caption_(qs(title_).toUpper()),
      captionAdvance_(QFontMetricsF(captionFont()).horizontalAdvance(caption_)),
      captionLineSpacing_(QFontMetricsF(captionFont()).lineSpacing()),
      hover_(hover),
      tracker_([this](bool inside) { setHovered(inside); }) {
    setAcceptHoverEvents(true);
    setToolTip(qs(accessibleLabel()));
    plate_.setDuration(140);
    plate_.setEasingCurve(QEasingCurve::OutCubic);
    // Equal start and end values give currentValue() a valid 0 before the first fade, which
    // plateOpacity() and fadeTo() rely on.
    plate_.setStartValue(0.0);
    plate_.setEndValue(0.0);
    // The menu is an item of its own and does not take the painter's opacity, so each step of the
    // fade hands it the plate's value.
    QObject::connect(&plate_, &QVariantAnimation::valueChanged, this, [this] {
        if (menu_) menu_->setOpacity(plateOpacity());
        update();
    });
    if (menu) {
        menu->setAccessibleName(qs(accessibleLabel()));
        menu->setAttribute(Qt::WA_TranslucentBackground);
        // Embedded in a pooled widget whose window already exists: a window of its own made in the turn
        // that brings the card cost round trips to the window system for every add card of a change.
        QWidget* holder = EmbeddedWidgetPool::take();
        // The menu belongs to the holder, the holder to the proxy and the proxy to this card, so
        // all of them go when the card is deleted.
        menu->setParent(holder);
        menuButton_ = menu;
        menu_ = new QGraphicsProxyWidget(this);
        menu_->setWidget(holder);
        menu_->setAcceptDrops(false);
        menu_->setOpacity(0);
    }
    // Comes last because placeMenu() needs menu_ and menuButton_. size_ starts out invalid, so the
    // first call does not stop at the comparison.
    updateSize();
}

GraphAddCard::~GraphAddCard() {
    // Takes back this card's share of the common count; otherwise the graph would stay hovered
    // after a card is deleted under the pointer. hover_ therefore has to outlive the card.
    if (hovered_) hover_.report(false);
}

std::string GraphAddCard::accessibleLabel() const {
    return localizedFormat("%s hinzufügen", title_);
}

QRectF GraphAddCard::menuSceneRect() const {
    return menu_ ? menu_->sceneBoundingRect() : QRectF();
}

QRectF GraphAddCard::boundingRect() const {
    return {QPointF(), size_};
}

void GraphAddCard::updateSize() {
    const QSizeF size = toQt(GraphCardMetrics::cardSize(GraphCardMetrics::density()));
    if (size == size_) return;
    // Has to run before size_ changes, because boundingRect() reads size_ and the scene must still
    // find the old area.
    prepareGeometryChange();
    size_ = size;
    ++plateRevision_;
    placeMenu();
}

QPainterPath GraphAddCard::shape() const {
    QPainterPath path;
    path.addRoundedRect(boundingRect(), radius, radius);
    return path;
}

// Menu, gap and caption form one column centred in the card. With a height of 100, a scaled menu
// of 28 and a caption of 12, the column is 52 high, starts at 24 and puts the caption at 64.
// placeMenu() computes the same column, so change both together.
QRectF GraphAddCard::captionRect() const {
    const QRectF frame = boundingRect();
    // At most two lines: what does not fit is cut at the end of the second.
    const double lines = std::min(2.0, std::ceil(captionAdvance_ / std::max(1.0, frame.width() - 24)));
    // An empty caption has no advance and would count as 0 lines; it still gets one. In a card 200
    // wide, 176 remain for text: an advance of 250 takes two lines, and one of 500 is held at two.
    const double height = std::max(1.0, lines) * captionLineSpacing_;
    const QSizeF menu = menu_ ? menu_->size() * menuScale : QSizeF();
    const double column = menu.height() + spacing + height;
    const double top = frame.center().y() - column / 2 + menu.height() + spacing;
    return {frame.left() + 12, top, frame.width() - 24, height};
}

void GraphAddCard::placeMenu() {
    if (!menu_) return;
    const QSize size = menuButton_->sizeHint();
    menuButton_->setGeometry(QRect(QPoint(), size));
    // The proxy gets its size before captionRect() is called below, since that reads
    // menu_->size().
    menu_->resize(size);
    const QRectF frame = boundingRect();
    const QSizeF scaled = menu_->size() * menuScale;
    const double column = scaled.height() + spacing + captionRect().height();
    menu_->setScale(menuScale);
    // The item scales about its top left corner, so the position is worked out from the scaled
    // size: a menu 20 wide becomes 28 and stands at x = 86 in a card 200 wide.
    menu_->setPos(frame.center().x() - scaled.width() / 2, frame.center().y() - column / 2);
}

void GraphAddCard::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    painter->setRenderHint(QPainter::Antialiasing);
    // The whole card answers the pointer through its shape; an invisible fill would only cost a blend.
    const QRectF frame = boundingRect();
    const double opacity = plateOpacity();
    if (opacity <= 0) return;
    // Set on the target painter and not inside the picture, so a fade needs no new revision.
    painter->setOpacity(opacity);
    // The outline takes the accent, which the user may change at any time.
    if (const QColor outline = Color::withOpacity(Color::fwAccent(), 0.28); outline != plateOutline_) {
        plateOutline_ = outline;
        ++plateRevision_;
    }
    // The caption is kept in the picture too: laying its text out again cost every paint.
    if (const QRectF caption = captionRect(); caption != captionPlace_) {
        captionPlace_ = caption;
        ++plateRevision_;
    }
    picture_.paint(*painter, frame, *option, widget, plateRevision_, [&](QPainter& picture) {
        // Half a unit of inset keeps the outline, one unit wide and centred on its path, inside
        // boundingRect().
        const QRectF plate = frame.adjusted(0.5, 0.5, -0.5, -0.5);
        picture.setPen(Qt::NoPen);
        picture.setBrush(QColor::fromRgbF(1, 1, 1, 0.018f));
        picture.drawRoundedRect(plate, radius, radius);
        QPen dashed(plateOutline_, 1);
        dashed.setDashPattern({4, 4});
        picture.setPen(dashed);
        picture.setBrush(Qt::NoBrush);
        picture.drawRoundedRect(plate, radius, radius);
        const QFontMetricsF metrics(captionFont());
        picture.setFont(captionFont());
        picture.setPen(Color::fwAccent());
        // Text wider than two lines is cut before wrapping. With lines of 176, an advance of 400
        // exceeds 352 and is elided to 352 less one average character, which leaves some room for
        // the break between words.
        const QString shown = captionAdvance_ > 2 * captionPlace_.width()
                                  ? metrics.elidedText(caption_, Qt::ElideRight,
                                                       2 * captionPlace_.width() - metrics.averageCharWidth())
                                  : caption_;
        picture.drawText(captionPlace_, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown);
    });
}

void GraphAddCard::setHovered(bool hovered) {
    // Lets only real changes through, so each +1 this card reports to hover_ is matched by one -1.
    if (hovered == hovered_) return;
    hovered_ = hovered;
    hover_.report(hovered);
    fadeTo(hovered ? 1.0 : beckoning_ ? beckoningOpacity : 0.0);
}

void GraphAddCard::movedToAnotherSlot() { tracker_.removed(); }

void GraphAddCard::setBeckoning(bool beckoning) {
    if (beckoning == beckoning_) return;
    beckoning_ = beckoning;
    // A hovered card stays at full opacity; setHovered(false) later picks the resting value from
    // beckoning_.
    if (!hovered_) fadeTo(beckoning ? beckoningOpacity : 0.0);
}

void GraphAddCard::fadeTo(double opacity) {
    plate_.stop();
    // Starts from the opacity shown now, so a fade turned round at 0.4 goes on from 0.4 instead of
    // jumping. The full 140 ms applies to any distance.
    plate_.setStartValue(plate_.currentValue());
    plate_.setEndValue(opacity);
    plate_.start();
}

void GraphAddCard::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    // Hover events go to tracker_ alone; setHovered() is reached only through the callback given
    // in the constructor.
    tracker_.pointerEntered();
}

void GraphAddCard::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    tracker_.pointerExited();
}

QVariant GraphAddCard::itemChange(GraphicsItemChange change, const QVariant& value) {
    // Both notices arrive after the change, so scene() is already null for a card taken out. A
    // card that is removed or hidden cannot count on a leave event, so the tracker is told here.
    if ((change == ItemSceneHasChanged && !scene()) || (change == ItemVisibleHasChanged && !value.toBool()))
        tracker_.removed();
    return QGraphicsObject::itemChange(change, value);
}

}  // namespace fw
