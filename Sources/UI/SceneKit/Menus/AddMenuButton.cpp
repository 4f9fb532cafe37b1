// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Menus/AddMenuButton.hpp"

#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "UI/Controls/AddIconLabel.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {

// Turns a left press on a plus icon into a freshly built popup menu. Each factory pairs a tooltip
// with a callable around one AddMenus function; the constructor keeps the callable, and makeMenu()
// runs it and fills a QMenu with the result. The callables hold the feed by reference, so it has
// to outlive the button, while onAdded is copied into them.
AddMenuButton* AddMenuButton::forSources(PatchViewFeed& feed, AddMenus::OnAdded onAdded, QWidget* parent) {
    return new AddMenuButton([&feed, onAdded] { return AddMenus::sourceMenu(feed, onAdded); },
                             uiText("Quelle hinzufügen (Hardware-Eingang oder Programm-Audio)"), parent);
}

AddMenuButton* AddMenuButton::forChains(PatchViewFeed& feed, AddMenus::OnAdded onAdded, QWidget* parent) {
    return new AddMenuButton([&feed, onAdded] { return AddMenus::chainMenu(feed, onAdded); },
                             uiText("Neuen Filter anlegen"), parent);
}

AddMenuButton* AddMenuButton::forTargets(PatchViewFeed& feed, std::function<AirPlayMenuChoices()> airPlay,
                                         AddMenus::OnAdded onAdded, QWidget* parent) {
    return new AddMenuButton(
        [&feed, airPlay = std::move(airPlay), onAdded] {
            // The AirPlay choices are asked for again at each opening; without a callback the menu
            // gets default ones.
            return AddMenus::targetMenu(feed, airPlay ? airPlay() : AirPlayMenuChoices{}, onAdded);
        },
        uiText("Ausgabegerät oder Dado hinzufügen"), parent);
}

AddMenuButton::AddMenuButton(MenuSource source, const QString& tooltip, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AddIconLabel(20, this));
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
}

AddMenuButton::~AddMenuButton() = default;

std::unique_ptr<QMenu> AddMenuButton::makeMenu() const {
    auto menu = std::make_unique<QMenu>();
    AddMenus::fill(*menu, source_());
    return menu;
}

void AddMenuButton::mousePressEvent(QMouseEvent* event) {
    // Other buttons keep the default handling, so the event can travel on to the parent.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A menu of its own each time: it shows the patch as it is now, and goes when it closes.
    QMenu* menu = makeMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opens at the button's lower left corner and returns at once, so the menu deletes itself on
    // closing.
    menu->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace fw
