// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace fw {

/// A text the host owns, read and written through the view.
struct TextBinding {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
};

/// An invisible area laid over a row's icon: a left click runs the primary action and goes no
/// further; a right click opens the menu the provider makes, as a context menu at the pointer.
/// Thread: GUI thread.
class NativeContextMenuHostView : public QWidget {
public:
    explicit NativeContextMenuHostView(QWidget* parent = nullptr);

    std::function<std::unique_ptr<QMenu>()> menuProvider = [] { return std::make_unique<QMenu>(); };
    std::function<void()> primaryAction = [] {};

    /// The menu last opened while it is open.
    QMenu* openMenu() const { return openMenu_.data(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QMenu> openMenu_;
};

/// One colour swatch of the patch-row menu: the colour's disc, with a ring when it is the patch's.
class DeviceColorMenuButton final : public QAbstractButton {
public:
    DeviceColorMenuButton(QColor color, bool current, QWidget* parent);

    /// The menu the swatch sits in; a choice closes it.
    QPointer<QMenu> trackingMenu;

    /// The swatch's picture, 24 × 24 points.
    static QImage swatchImage(const QColor& color, bool current, qreal pixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool current_;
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
