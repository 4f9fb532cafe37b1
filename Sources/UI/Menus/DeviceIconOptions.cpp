// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Menus/DeviceIconOptions.hpp"

#include "Foundation/Localization.hpp"

namespace fw {

// Pairs each symbol name with a label text, passes the label through localized and hands the
// finished list out by reference. The first call builds it into a function-local static, so later
// calls return the same vector and callers may keep references to its entries.
const std::vector<DeviceIconOption>& deviceIconOptions() {
    static const std::vector<DeviceIconOption> options = [] {
        // The first string of a pair is also the value the menus write back as the choice, so
        // after renaming one, a current value with the old name matches no entry.
        const std::pair<const char*, const char*> entries[] = {
            {"waveform", "Wellenform"},
            {"mic.fill", "Mikrofon"},
            {"headphones", "Kopfhörer"},
            {"speaker.wave.2.fill", "Lautsprecher"},
            {"gamecontroller.fill", "Controller"},
            {"bubble.left.and.bubble.right.fill", "Chat"},
            {"music.note", "Musik"},
            {"video.fill", "Video"},
            {"record.circle", "Aufnahme"},
            {"dot.radiowaves.left.and.right", "Stream"},
            {"desktopcomputer", "Desktop"},
            {"tv", "TV"},
            {"phone.fill", "Telefon"},
            {"bolt.fill", "Blitz"},
            {"star.fill", "Stern"},
            {"square.on.square", "Loopback"},
        };
        std::vector<DeviceIconOption> list;
        for (const auto& [symbol, label] : entries) list.push_back({symbol, localized(label)});
        return list;
    }();
    return options;
}

}  // namespace fw
