// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Scenarios/ScenarioRow.hpp"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <cmath>

#include "UI/Foundation/QtText.hpp"
#include "UI/Scenarios/ScenarioViewRules.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Draws one scenario as a clickable row and routes clicks and menu choices to the three callbacks
// given to the constructor. The scenario, the active flag and the recording flag are set once at
// construction, so showing a changed state takes a new row; only the hover flag changes later, set
// by the enter and leave events and read when painting. The two fonts here feed both the size hint
// and the painting, so the row's height and its text layout have to change together.
QFont nameFont(bool active) { return FerrowaveBrand::appKitSans(12.5, active ? QFont::DemiBold : QFont::Medium); }
QFont captionFont() { return FerrowaveBrand::appKitSans(9.5, QFont::Medium); }

}  // namespace

ScenarioRow::ScenarioRow(Scenario scenario, bool active, Actions actions, QWidget* parent, bool recordingHeld)
    : QAbstractButton(parent),
      scenario_(std::move(scenario)),
      active_(active),
      recordingHeld_(recordingHeld),
      actions_(std::move(actions)) {
    setToolTip(qs(ScenarioViews::rowTooltip(scenario_.name)));
    setAccessibleName(qs(scenario_.name));
    if (active_) setAccessibleDescription(QStringLiteral("selected"));
    // The height is fixed to the size hint, while the width of 160 in that hint may grow with the
    // sidebar.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { if (actions_.onTap) actions_.onTap(); });
}

// An idle row counts the name alone, an active one the name, a gap of 1 and the caption. The floor
// of 16 leaves room for the icon of 14. With a name height of 15 an idle row gets 16 + 14 = 30;
// with a caption of 12 an active row gets 28 + 10 = 38.
QSize ScenarioRow::sizeHint() const {
    double content = QFontMetricsF(nameFont(active_)).height();
    if (active_) content += 1 + QFontMetricsF(captionFont()).height();
    const double vertical = active_ ? 5 : 7;
    return {160, static_cast<int>(std::ceil(std::max(content, 16.0) + 2 * vertical))};
}

void ScenarioRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area = rect();
    if (active_ || hovering_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(active_ ? Color::withOpacity(Color::fwAccent(), 0.14) : Color::withOpacity(Qt::white, 0.05));
        painter.drawRoundedRect(area, 7, 7);
    }
    // The background branch above has already run for an active row and switched the pen off, so
    // the marker is drawn without an outline.
    if (active_) {
        painter.setBrush(Color::fwAccent());
        painter.drawRoundedRect(QRectF(0, 7, 3, area.height() - 14), 1.5, 1.5);
    }
    const double left = 12;
    const double icon = 14;
    // The icon is centred in a column 18 wide, so it starts at 12 + 2 = 14 and the text at 12 + 18
    // + 9 = 39.
    Symbols::paint(painter, QRectF(left + (18 - icon) / 2, (area.height() - icon) / 2, icon, icon), scenario_.icon,
                   active_ ? Color::fwAccent() : Color::fwMuted());
    const double textLeft = left + 18 + 9;
    // A row narrower than 39 + 10 = 49 would give a negative width, hence the floor of zero.
    const double textWidth = std::max(0.0, area.width() - textLeft - 10);
    const QFont name = nameFont(active_);
    const QFontMetricsF metrics(name);
    const double nameHeight = metrics.height();
    const double captionHeight = active_ ? QFontMetricsF(captionFont()).height() : 0;
    // Centres name and caption as one block: for height 38, name 15 and caption 12 it gives (38 -
    // 15 - 13) / 2 = 5, the padding sizeHint() adds.
    double y = (area.height() - nameHeight - (active_ ? 1 + captionHeight : 0)) / 2;
    painter.setFont(name);
    painter.setPen(Color::fwPaper());
    painter.drawText(QRectF(textLeft, y, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(qs(scenario_.name), Qt::ElideRight, textWidth));
    if (active_) {
        y += nameHeight + 1;
        painter.setFont(captionFont());
        painter.setPen(Color::fwAccent());
        painter.drawText(QRectF(textLeft, y, textWidth, captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         qs(ScenarioViews::activeCaption(recordingHeld_)));
    }
}

// The menu has no parent and belongs to the caller. Its actions use the row as context object, so
// they are disconnected if the row is destroyed while the menu still exists.
std::unique_ptr<QMenu> ScenarioRow::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->addAction(uiText("Umbenennen …"), this, [this] { if (actions_.onEdit) actions_.onEdit(); });
    menu->addSeparator();
    // Deleting rebuilds the rows, this one too: nothing of it is touched afterwards.
    QAction* remove = menu->addAction(Symbols::icon("xmark", Color::fwAlert()), uiText("Löschen"));
    connect(remove, &QAction::triggered, this, [onDelete = actions_.onDelete] { if (onDelete) onDelete(); });
    return menu;
}

void ScenarioRow::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once, so a unique_ptr would delete the menu at the end of this function;
    // closing the menu deletes it instead.
    QMenu* menu = makeContextMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void ScenarioRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovering_ = true;
    update();
}

void ScenarioRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering_ = false;
    update();
}

}  // namespace fw
