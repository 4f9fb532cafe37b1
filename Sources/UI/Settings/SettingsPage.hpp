// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QScrollArea>
#include <QString>

class QVBoxLayout;

namespace fw {

class SettingsSection;

/// A settings tab's grouped form: sections one under the other, each a header over a rounded panel of
/// rows, scrolling when taller than the window. The wheel over a slider, picker or number field that
/// does not have the keyboard focus scrolls the page and leaves the value alone (WheelFocusRule).
/// Thread: GUI thread.
class SettingsPage final : public QScrollArea {
public:
    explicit SettingsPage(QWidget* parent = nullptr);

    /// A new section at the end; an empty header shows none.
    SettingsSection* addSection(const QString& header);
    /// Room below the last section; call once all sections are added.
    void finish();

private:
    QVBoxLayout* column_;
};

}  // namespace fw
