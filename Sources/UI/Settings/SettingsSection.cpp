// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/SettingsSection.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "UI/Settings/SettingsForm.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Stacks rows on a painted panel below an optional header. addRow gives each row to the panel and
// sets its margins from these two constants; the panel then finds the rows among its direct
// children when it paints. The horizontal padding also insets the dividing lines, so they start
// where the rows' content does.
constexpr int kRowPaddingH = 14;
constexpr int kRowPaddingV = 11;

// The rounded panel behind a section's rows, with a hairline between two rows.
class SectionPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Color::fwLine(), 1));
        painter.setBrush(Color::fwInk2());
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside
        // the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        bool first = true;
        for (const QWidget* row : children) {
            // Hidden rows are skipped before first is cleared, so the topmost row on show never
            // gets a line above it.
            if (row->isHidden()) continue;
            if (!first) painter.drawLine(kRowPaddingH, row->y(), width() - kRowPaddingH, row->y());
            first = false;
        }
    }
};

}  // namespace

SettingsSection::SettingsSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    if (!header.isEmpty()) {
        auto* title = new QLabel(header.toUpper(), this);
        title->setFont(FerrowaveBrand::mono(10.5, QFont::DemiBold));
        title->setContentsMargins(4, 0, 0, 0);
        setTextColor(*title, Color::fwMuted());
        column->addWidget(title);
    }
    panel_ = new SectionPanel(this);
    rows_ = new QVBoxLayout(panel_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(panel_);
}

QWidget* SettingsSection::addRow(QWidget* row) {
    row->setParent(panel_);
    // Replaces the margins the row came with; a row without a layout of its own keeps its content
    // unpadded.
    if (QLayout* layout = row->layout()) layout->setContentsMargins(kRowPaddingH, kRowPaddingV, kRowPaddingH, kRowPaddingV);
    rows_->addWidget(row);
    return row;
}

}  // namespace fw
