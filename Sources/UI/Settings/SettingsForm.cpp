// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/SettingsForm.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Makes the text labels and rows that the settings sections are filled with. The two label helpers
// set font and colour, and the row helpers put such labels and the given controls into a new
// widget. Rows are returned without a parent, so the caller has to place them, as
// SettingsSection::addRow does.
void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    widget.setPalette(palette);
}

QLabel* settingsFootnote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(FerrowaveBrand::sans(11));
    label->setWordWrap(true);
    setTextColor(*label, Color::fwMuted());
    return label;
}

QLabel* settingsLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(FerrowaveBrand::sans(13));
    setTextColor(*label, Color::fwPaper());
    return label;
}

QWidget* settingsControlRow(const QString& title, QWidget* control, const QString& footnote) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    // The stretch factor gives the title all the spare width, which pushes the control to the
    // right edge.
    line->addWidget(settingsLabel(title, row), 1);
    line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(line);
    if (!footnote.isEmpty()) column->addWidget(settingsFootnote(footnote, row));
    return row;
}

QWidget* settingsStackRow(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* row = new QWidget;
    // The layout sits directly on the row widget because addRow sets the margins through
    // row->layout().
    auto* column = new QVBoxLayout(row);
    column->setSpacing(spacing);
    for (QWidget* widget : widgets) column->addWidget(widget);
    return row;
}

}  // namespace fw
