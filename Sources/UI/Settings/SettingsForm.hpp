// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;

namespace fw {

class SettingsSection;

/// A settings tab's grouped form: sections one under the other, each a header over a rounded panel of
/// rows, scrolling when taller than the window. The wheel over a slider, picker or number field that
/// does not have the keyboard focus scrolls the page and leaves the value alone.
/// Thread: GUI thread.
class SettingsPage final : public QScrollArea {
public:
    explicit SettingsPage(QWidget* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

    /// A new section at the end; an empty header shows none.
    SettingsSection* addSection(const QString& header);
    /// Room below the last section; call once all sections are added.
    void finish();

private:
    QVBoxLayout* column_;
};

/// One section of a settings page: its header and a panel whose rows are divided by hairlines.
class SettingsSection final : public QWidget {
public:
    SettingsSection(const QString& header, QWidget* parent = nullptr);

    /// Appends a row to the panel; returns it.
    QWidget* addRow(QWidget* row);

private:
    QWidget* panel_;
    QVBoxLayout* rows_;
};

/// Draws `widget`'s text in `color`.
void setTextColor(QWidget& widget, const QColor& color);
/// The settings' footnote: small secondary text that wraps.
QLabel* settingsFootnote(const QString& text, QWidget* parent = nullptr);
/// A control's label in the settings.
QLabel* settingsLabel(const QString& text, QWidget* parent = nullptr);

/// A row with the title on the left and the control on the right, and the footnote (when not empty)
/// under them.
QWidget* settingsControlRow(const QString& title, QWidget* control, const QString& footnote = {});
/// A row of widgets stacked from the top, `spacing` apart.
QWidget* settingsStackRow(std::initializer_list<QWidget*> widgets, int spacing = 4);

}  // namespace fw
