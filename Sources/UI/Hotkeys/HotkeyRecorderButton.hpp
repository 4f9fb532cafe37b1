// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

#include "UI/Hotkeys/HotkeyRecorderModel.hpp"

namespace fw {

class HotkeyBackend;

/// The control with which the user assigns a global key combination: it shows the current one (or
/// "Nicht belegt"); a click starts recording and takes the keyboard, and the next key with Command,
/// Option, Control or Shift becomes the new combination, handed to `onRecord`. Escape, a second click
/// or another control taking the keyboard cancel; a key without a modifier beeps. While it records, the
/// window's own shortcuts do not fire. It has no size of its own: its owner gives it one.
/// Thread: GUI thread.
class HotkeyRecorderButton final : public QWidget {
public:
    using OnRecord = std::function<void(const HotkeyBinding&)>;

    /// `keys` (optional) tells the key of a press the way the desktop's hot keys see it.
    HotkeyRecorderButton(std::optional<HotkeyBinding> binding, HotkeyFieldStyle style, OnRecord onRecord,
                         HotkeyBackend* keys = nullptr, QWidget* parent = nullptr);

    void setBinding(std::optional<HotkeyBinding> binding);
    void setOnRecord(OnRecord onRecord) { onRecord_ = std::move(onRecord); }
    bool isRecording() const noexcept { return model_.isRecording(); }
    /// The text shown.
    QString label() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    /// Starts the eased move from the colours shown now to those of the new state.
    void stateChanged();

    HotkeyRecorderModel model_;
    std::optional<HotkeyBinding> binding_;
    HotkeyFieldStyle style_;
    OnRecord onRecord_;
    HotkeyBackend* keys_;
    bool hovering_ = false;
    HotkeyRecorderModel::Colors from_;
    QVariantAnimation transition_;
};

}  // namespace fw
