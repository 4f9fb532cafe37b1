// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QMenu>
#include <functional>
#include <memory>
#include <string>

#include "UI/Menus/NativeContextMenuHostView.hpp"

namespace fw {

/// A text the host owns, read and written through the view.
struct TextBinding {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
};

/// The patch row's icon in the sidebar: a left click selects the row, a right click offers the ten
/// patch colours as swatches (a ring on the patch's own) and a "Symbol" submenu of the device icon
/// options (the patch's marked). A choice writes the patch's colour key or symbol name; a swatch also
/// closes the whole menu. The menu is made anew on every right click.
/// Thread: GUI thread.
class NativeDeviceIconContextMenu final : public NativeContextMenuHostView {
public:
    NativeDeviceIconContextMenu(TextBinding iconName, TextBinding colorKey, std::function<void()> onPrimaryClick,
                                QWidget* parent = nullptr);

    std::unique_ptr<QMenu> makeMenu();

    static constexpr QSize swatchGridSize{198, 70};
    /// Where swatch `index` (0…9, in the colour keys' order) sits in the grid, top-left origin.
    static QRect swatchFrame(int index);

private:
    TextBinding iconName_;
    TextBinding colorKey_;
};

}  // namespace fw
