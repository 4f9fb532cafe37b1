// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QIcon>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "App/Control/ControlIconRenderer.hpp"

namespace fw {

/// Programs' icons by their id (the desktop-file id on Linux): the desktop entry's "Icon=" from the
/// icon theme or its file, cached — programs without an icon too, until invalidateNegativeHits(). Also
/// the one place icons become PNG images (the control API's icon assets).
/// Thread: main queue.
class AppIconProvider final : public ControlIconRenderer {
public:
    /// Asks the desktop for a program's icon; nothing when it knows none.
    using Lookup = std::function<std::optional<QIcon>(const std::string& id)>;

    static AppIconProvider& shared();
    explicit AppIconProvider(Lookup lookup = desktopIcon);

    /// The program's icon; asks the desktop once per id (a miss is remembered too).
    std::optional<QIcon> icon(const std::string& bundleID);
    /// Forgets the programs that had no icon, so a program just installed is asked again.
    void invalidateNegativeHits();

    /// A square PNG of `pixelSize` limited to 32…512: kind "application" draws the program `key`'s icon
    /// (else the "app.badge" symbol, untinted) within 94 % of the side; any other kind draws the symbol
    /// `key` in the tint's colour within 70 %. Nothing for a symbol name the table does not know.
    std::optional<std::vector<std::uint8_t>> pngData(const std::string& kind, const std::string& key,
                                                     const std::optional<std::string>& tintKey,
                                                     int pixelSize) override;

    /// The icon tint colours: "accent" is the user's accent; the card tints and patch colours have
    /// colours of their own here; no key, "gray" or an unknown key is white.
    static QColor tintColor(const std::optional<std::string>& key);

    /// Reads the desktop's icon theme, as the first lookup would: about 10 ms of index files, better
    /// spent at start than in the paint of the first program's card.
    static void readIconTheme();

    /// The desktop's answer: the entry "<id>.desktop" of the applications folders, its icon by theme
    /// name or file; else a theme icon named like the id.
    static std::optional<QIcon> desktopIcon(const std::string& id);

private:
    Lookup lookup_;
    std::map<std::string, std::optional<QIcon>> cache_;
};

}  // namespace fw
