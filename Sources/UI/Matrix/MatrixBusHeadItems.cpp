// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixBusHeadItems.hpp"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <utility>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/SceneKit/Cards/CardDimming.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// The tag paints its symbol at this size, the capsule at one less. The capsule's constructor and
// paint() both work with that 8, so they must change together.
constexpr double symbolSize = 9;

}  // namespace

MatrixFilterTagItem::MatrixFilterTagItem(Matrix::BusHead head, double height, std::function<void()> open,
                                         QGraphicsItem* parent)
    : QGraphicsObject(parent), head_(std::move(head)), height_(height), open_(std::move(open)) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::PointingHandCursor);
    setToolTip(uiText("Filter-Kette öffnen"));
}

// An equal head returns early and costs no repaint. No value of the head enters boundingRect(), so
// update() is enough and the scene needs no geometry notice.
void MatrixFilterTagItem::setHead(Matrix::BusHead head) {
    if (head == head_) return;
    head_ = std::move(head);
    update();
}

void MatrixFilterTagItem::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

QRectF MatrixFilterTagItem::boundingRect() const { return {0, 0, Matrix::filterTagWidth, height_}; }

void MatrixFilterTagItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    // Without a member playing into the bus the whole tag fades.
    const CardDimming dim = head_.live ? CardDimming{} : CardDimming{.saturation = 0.3, .opacity = 0.6};
    // Half a pixel in on each side keeps the 1 wide outline inside boundingRect().
    const QRectF r = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(dim.apply(Color::withOpacity(Color::fwInk2(), 0.9)));
    p.setPen(QPen(dim.apply(selected_ ? Color::fwAccent() : Color::withOpacity(Qt::white, 0.08)), 1));
    p.drawRoundedRect(r, 12, 12);

    const double inset = 10, width = Matrix::filterTagWidth - 2 * inset;
    double y = inset;
    const QColor accent = dim.apply(Color::fwAccent());
    Symbols::paint(p, QRectF(inset, y + 1.5, symbolSize, symbolSize), "arrow.right", accent);
    QFont label = FerrowaveBrand::mono(8, QFont::Bold);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(label);
    p.setPen(accent);
    p.drawText(QRectF(inset + symbolSize + 4, y, width - symbolSize - 4, 12), Qt::AlignLeft | Qt::AlignVCenter,
               uiText("FILTER"));
    // 12 for the label row and 6 of gap, so the name starts at 10 + 18 = 28.
    y += 12 + 6;

    // The name on at most two lines, the second cut off with an ellipsis.
    const QFont nameFont = FerrowaveBrand::sans(13, QFont::Bold);
    const QFontMetricsF metrics(nameFont);
    QTextLayout layout(qs(head_.name), nameFont);
    layout.beginLayout();
    QStringList lines;
    // createLine() goes on where the previous line ended and turns invalid once the text is used
    // up, so a short name yields a single entry.
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The second entry takes the whole rest of the name (-1), not just what fits its line;
        // otherwise elidedText() below would see no overflow and show no ellipsis. trimmed() drops
        // the space left at the break.
        lines << layout.text().mid(line.textStart(), n == 1 ? -1 : line.textLength()).trimmed();
    }
    layout.endLayout();
    p.setFont(nameFont);
    p.setPen(dim.apply(Color::fwPaper()));
    for (const QString& text : lines) {
        p.drawText(QRectF(inset, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(text, Qt::ElideRight, width));
        y += metrics.height();
    }
    // y has moved by one name line or two, so the effects follow the name directly.
    y += 6;
    p.setFont(FerrowaveBrand::mono(9, QFont::Medium));
    p.setPen(dim.apply(Color::fwMuted()));
    p.drawText(QRectF(inset, y, width, 13), Qt::AlignLeft | Qt::AlignVCenter, qs(head_.effects));

    // The gain at the bottom, greyed while the chain is bypassed.
    p.setFont(FerrowaveBrand::mono(12, QFont::Bold));
    p.setPen(dim.apply(head_.enabled ? Color::fwPaper() : Color::fwMuted()));
    // Measured from height_, not from y: the row spans 26 to 10 above the bottom edge however many
    // lines the name took.
    p.drawText(QRectF(inset, height_ - inset - 16, width, 16), Qt::AlignLeft | Qt::AlignBottom, qs(head_.gain));
}

// The scene sends the release to the item that accepted the press, so without accept()
// mouseReleaseEvent() would never see the click.
void MatrixFilterTagItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    event->accept();
}

// The release arrives even when the pointer has left the tag; letting go outside drops the click.
void MatrixFilterTagItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (open_ && boundingRect().contains(event->pos())) open_();
}

// The size is measured once, as the look has no setter. A symbol adds 8 for itself and 5 of gap:
// with padX 6 and a text 40 wide the capsule is 12 + 13 + 40 = 65 wide.
MatrixHeadCapsuleItem::MatrixHeadCapsuleItem(Look look, QGraphicsItem* parent) : QGraphicsItem(parent), look_(std::move(look)) {
    setAcceptedMouseButtons(Qt::NoButton);
    const QFontMetricsF metrics(look_.font);
    const double symbol = look_.symbol.empty() ? 0 : symbolSize - 1 + 5;
    size_ = QSizeF(2 * look_.padX + symbol + metrics.horizontalAdvance(look_.text), 2 * look_.padY + metrics.height());
}

QRectF MatrixHeadCapsuleItem::boundingRect() const { return {QPointF(), size_}; }

void MatrixHeadCapsuleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = boundingRect();
    p.setPen(Qt::NoPen);
    p.setBrush(Color::withOpacity(Qt::black, look_.fillOpacity));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    double x = look_.padX;
    if (!look_.symbol.empty()) {
        const double s = symbolSize - 1;
        Symbols::paint(p, QRectF(x, r.center().y() - s / 2, s, s), look_.symbol, look_.ink);
        // The same 8 + 5 that the constructor reserved; a different step here would push the text
        // out of its padding.
        x += s + 5;
    }
    p.setFont(look_.font);
    p.setPen(look_.ink);
    p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, look_.text);
}

}  // namespace fw
