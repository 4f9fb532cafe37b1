// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Lanes/SpurLaneBackground.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "UI/Foundation/QtText.hpp"
#include "UI/SceneKit/Lanes/LaneNames.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Paints one lane's band: a hairline along each long edge and a two-line label, on a graphics item
// that takes no input. The setters compare with the stored value and, on a real change, raise a
// revision counter and request a repaint. paint hands that counter, the rectangle and a drawing
// callback to the picture helper; paintBand does the drawing, and labelBlock works out where the
// text goes. New state that alters the drawing has to raise the counter as well.
constexpr double labelInset = 12;
constexpr double horizontalBlockWidth = 126;

QFont nameFont() {
    QFont font = FerrowaveBrand::mono(13.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

QFont numberFont() {
    QFont font = FerrowaveBrand::mono(8, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    return font;
}

}  // namespace

SpurLaneBackground::SpurLaneBackground(int pair, std::string name, bool horizontal, bool flowing,
                                       QGraphicsItem* parent)
    : QGraphicsItem(parent), pair_(pair), name_(std::move(name)), horizontal_(horizontal), flowing_(flowing) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    // Siblings left at the default z value of 0 are stacked above the band.
    setZValue(-1.5);
}

// Each layout pass sets everything again; the band's picture is drawn anew only for a real change.
void SpurLaneBackground::setRect(const QRectF& rect) {
    if (rect == rect_) return;
    // Has to run before rect_ changes: boundingRect() returns rect_, and the scene still needs the
    // old bounds at this point.
    prepareGeometryChange();
    rect_ = rect;
    ++revision_;
    update();
}

void SpurLaneBackground::setName(std::string name) {
    if (name == name_) return;
    name_ = std::move(name);
    ++revision_;
    update();
}

void SpurLaneBackground::setHorizontal(bool horizontal) {
    if (horizontal == horizontal_) return;
    horizontal_ = horizontal;
    ++revision_;
    update();
}

QRectF SpurLaneBackground::labelBlock(const QRectF& rect, bool horizontal, double nameWidth,
                                      double nameHeight, double numberHeight) {
    // The 2 is the gap between the two lines; paintBand leaves the same gap, so both values must
    // change together. In a row from y 0 to 100, heights of 18 and 11 give a block of 31 starting
    // at 34.5.
    const double height = nameHeight + 2 + numberHeight;
    if (horizontal) {
        // A row caps the label at a fixed width and does not look at the band's own; a column
        // below is limited by the band itself.
        const double width = std::min(nameWidth, horizontalBlockWidth);
        return {rect.left() + labelInset, rect.center().y() - height / 2, width, height};
    }
    const double width = std::min(nameWidth, rect.width());
    return {rect.center().x() - width / 2, rect.top() + labelInset, width, height};
}

void SpurLaneBackground::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    picture_.paint(
        *painter, rect_, *option, widget, revision_, [this](QPainter& band) { paintBand(&band); },
        QColor::fromRgbF(1, 1, 1, 0.03f));
}

void SpurLaneBackground::paintBand(QPainter* painter) const {
    painter->save();
    // Keeps a label that is larger than a small band from running into the neighbouring lanes;
    // restore() lifts the clip again.
    painter->setClipRect(rect_);
    const QColor edge = QColor::fromRgbF(1, 1, 1, 0.06f);
    if (horizontal_) {
        painter->fillRect(QRectF(rect_.left(), rect_.top(), rect_.width(), 1), edge);
        painter->fillRect(QRectF(rect_.left(), rect_.bottom() - 1, rect_.width(), 1), edge);
    } else {
        painter->fillRect(QRectF(rect_.left(), rect_.top(), 1, rect_.height()), edge);
        painter->fillRect(QRectF(rect_.right() - 1, rect_.top(), 1, rect_.height()), edge);
    }
    const QFontMetricsF nameMetrics(nameFont()), numberMetrics(numberFont());
    const QString name = qs(name_), number = qs(LaneNames::numberText(pair_));
    // The wider line sets the block's width, so a one-letter name still leaves room for the number
    // line. Both lines are then centred in that common width.
    const double widest =
        std::max(nameMetrics.horizontalAdvance(name), numberMetrics.horizontalAdvance(number));
    const QRectF block = labelBlock(rect_, horizontal_, std::ceil(widest), std::ceil(nameMetrics.height()),
                                    std::ceil(numberMetrics.height()));
    const QRectF nameLine(block.left(), block.top(), block.width(), nameMetrics.height());
    const QRectF numberLine(block.left(), nameLine.bottom() + 2, block.width(), numberMetrics.height());
    painter->setFont(nameFont());
    painter->setPen(Color::withOpacity(Color::fwPaper(), 0.92));
    painter->drawText(nameLine, Qt::AlignHCenter | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideRight, nameLine.width()));
    painter->setFont(numberFont());
    painter->setPen(Color::withOpacity(Color::fwAccent(), 0.75));
    painter->drawText(numberLine, Qt::AlignHCenter | Qt::AlignVCenter, number);
    painter->restore();
}

}  // namespace fw
