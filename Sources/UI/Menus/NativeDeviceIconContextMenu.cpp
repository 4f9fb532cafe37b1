// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Menus/NativeDeviceIconContextMenu.hpp"

#include <QWidgetAction>

#include "App/PatchModel/DeviceThemeColor.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Menus/DeviceColorMenuButton.hpp"
#include "UI/Menus/DeviceIconOptions.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Plugs a colour and symbol menu into the base class's right-click handling and passes the click
// callback on as its primary action. The provider captures this, which holds because the base
// stores it inside the same object. Each menu reads the current colour and symbol through the
// bindings while it is built, and its handlers write the new choice back through them.
NativeDeviceIconContextMenu::NativeDeviceIconContextMenu(TextBinding iconName, TextBinding colorKey,
                                                         std::function<void()> onPrimaryClick, QWidget* parent)
    : NativeContextMenuHostView(parent), iconName_(std::move(iconName)), colorKey_(std::move(colorKey)) {
    primaryAction = std::move(onPrimaryClick);
    menuProvider = [this] { return makeMenu(); };
}

// Index 7 gives column 2 of the lower row: x = 10 + 37 * 2 = 84, y = 37. The last column ends at
// 188 and the lower row at 65, which leaves margins of 10 and 5 inside swatchGridSize.
QRect NativeDeviceIconContextMenu::swatchFrame(int index) {
    // Upper row: the first five keys; 7 points between swatches, 4 between the rows.
    return {10 + 37 * (index % 5), index < 5 ? 5 : 37, 30, 28};
}

std::unique_ptr<QMenu> NativeDeviceIconContextMenu::makeMenu() {
    // A child of the host: it goes with the row, so no choice reaches a host that is gone.
    auto menu = std::make_unique<QMenu>(this);
    auto* grid = new QWidget(menu.get());
    grid->setFixedSize(swatchGridSize);
    const std::string currentColor = colorKey_.get();
    for (int i = 0; i < static_cast<int>(allDeviceThemeColors.size()); ++i) {
        const DeviceThemeColor key = allDeviceThemeColors[static_cast<std::size_t>(i)];
        const std::string raw(toRaw(key));
        // The comparison is by raw key, so a stored colour that equals no key leaves every swatch
        // without a ring.
        auto* swatch = new DeviceColorMenuButton(themeColor(key), raw == currentColor, grid);
        swatch->setObjectName(qs(raw));
        swatch->setGeometry(swatchFrame(i));
        swatch->trackingMenu = menu.get();
        QObject::connect(swatch, &QAbstractButton::clicked, swatch, [this, swatch, raw] {
            colorKey_.set(raw);  // also when it is the current colour
            // A click on a widget embedded through QWidgetAction does not trigger the action, so
            // the menu would stay open without this call.
            if (swatch->trackingMenu) swatch->trackingMenu->close();
        });
    }
    auto* swatches = new QWidgetAction(menu.get());
    swatches->setDefaultWidget(grid);
    menu->addAction(swatches);
    menu->addSeparator();

    QMenu* symbols = menu->addMenu(uiText("Symbol"));
    const std::string currentIcon = iconName_.get();
    const QColor symbolColor = symbols->palette().color(QPalette::WindowText);
    for (const DeviceIconOption& option : deviceIconOptions()) {
        QAction* item = symbols->addAction(Symbols::icon(option.symbol, symbolColor), qs(option.label));
        item->setCheckable(true);
        // The items form no exclusive group; the single mark comes from comparing with the current
        // symbol each time the menu is built.
        item->setChecked(option.symbol == currentIcon);
        item->setData(qs(option.symbol));
        QObject::connect(item, &QAction::triggered, item, [this, symbol = option.symbol] { iconName_.set(symbol); });
    }
    return menu;
}

}  // namespace fw
