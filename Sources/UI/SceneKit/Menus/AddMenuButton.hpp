// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "UI/SceneKit/Menus/AddMenus.hpp"

class QMenu;

namespace fw {

/// The "+" button of an add menu: the accent's plus in a circle, borderless, with its tooltip; a press
/// opens the menu, built from the store as it is at that moment. Thread: GUI thread.
class AddMenuButton final : public QWidget {
public:
    using MenuSource = std::function<AddMenu()>;

    /// Adds a source: system audio, a hardware input or a program.
    static AddMenuButton* forSources(PatchViewFeed& feed, AddMenus::OnAdded onAdded, QWidget* parent = nullptr);
    /// Adds a chain: an empty one or the voice chain.
    static AddMenuButton* forChains(PatchViewFeed& feed, AddMenus::OnAdded onAdded, QWidget* parent = nullptr);
    /// Adds a target: a hardware output, an AirPlay speaker or the next lane.
    static AddMenuButton* forTargets(PatchViewFeed& feed, std::function<AirPlayMenuChoices()> airPlay,
                                     AddMenus::OnAdded onAdded, QWidget* parent = nullptr);

    AddMenuButton(MenuSource source, const QString& tooltip, QWidget* parent = nullptr);
    ~AddMenuButton() override;

    /// The menu as a press would open it now (tests and the host's own menus).
    std::unique_ptr<QMenu> makeMenu() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    MenuSource source_;
};

}  // namespace fw
