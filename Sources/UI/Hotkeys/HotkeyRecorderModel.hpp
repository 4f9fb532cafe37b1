// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <cstdint>
#include <optional>
#include <string>

#include "App/Hotkeys/HotkeyBinding.hpp"

namespace fw {

/// The two looks of the hotkey recorder: in the settings window, and on the dark inspector panel.
enum class HotkeyFieldStyle { settings, drawer };

/// The rules of the hotkey recorder, apart from its widget: idle or recording; a click starts or
/// cancels; while recording, Escape cancels (whatever modifiers are held), a key without Command,
/// Option, Control or Shift is refused and recording goes on, and any other key ends recording with a
/// new combination. Losing the keyboard focus cancels.
/// Thread: GUI thread.
class HotkeyRecorderModel {
public:
    /// What a key did while recording.
    enum class Outcome {
        /// Not recording: the key is none of the recorder's business.
        passedOn,
        cancelled,
        /// No modifier: the system's beep, and recording goes on.
        refused,
        recorded,
        /// A modifier key alone, or a key the program cannot store: recording goes on, silently.
        ignored,
    };

    /// One key press as the recorder sees it: the stored key code (nothing for a key that has none),
    /// the modifier bits, and whether it is Escape or a modifier key on its own.
    struct KeyPress {
        std::optional<std::uint32_t> keyCode;
        std::uint32_t modifiers = 0;
        bool escape = false;
        bool modifierOnly = false;
    };

    struct Result {
        Outcome outcome = Outcome::passedOn;
        /// For `recorded`: the keys, with target `activeDevice` and step 5 as placeholders.
        std::optional<HotkeyBinding> binding;
    };

    struct Colors {
        QColor fill;
        QColor border;
        QColor text;
        double borderWidth = 1;
    };

    bool isRecording() const noexcept { return recording_; }
    void click() { recording_ = !recording_; }
    void focusLost() { recording_ = false; }
    Result keyDown(const KeyPress& key);

    /// "Taste drücken …" while recording, else the binding's display, else "Nicht belegt".
    std::string label(const std::optional<HotkeyBinding>& binding) const;
    std::string toolTip() const;
    Colors colors(HotkeyFieldStyle style, bool hasBinding, bool hovering) const;

private:
    bool recording_ = false;
};

}  // namespace fw
