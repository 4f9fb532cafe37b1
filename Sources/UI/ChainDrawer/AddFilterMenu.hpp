// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"

class QVBoxLayout;

namespace fw {

class GraphStore;

/// The popover of a chain's "+": the curated one-knob filters first, then every installed effect unit
/// grouped by maker (each group folded when the popover opens), and on the right a panel that explains
/// the curated filter under the pointer. Choosing an effect appends it to the chain and closes the popover.
/// Thread: GUI thread.
class AddFilterPopover final : public QWidget {
public:
    AddFilterPopover(GraphStore& store, const UUID& chainID, QWidget* parent = nullptr);

    /// The curated filter the detail panel explains; none shows the placeholder.
    const std::optional<std::string>& hoveredID() const noexcept { return hovered_; }
    /// What the pointer entering or leaving a curated row does.
    void hoverRow(const std::string& id, bool entered);
    /// The detail panel's texts as shown, top to bottom.
    QStringList detailTexts() const;
    /// The rows' buttons: curated first, then the maker groups' titles and units as listed.
    QList<QAbstractButton*> rows() const;

private:
    void buildGroups();
    void showDetail();
    void choose(const std::function<void()>& add);

    GraphStore& store_;
    UUID chainID_;
    std::optional<std::string> hovered_;
    QVBoxLayout* list_;
    QWidget* groups_;
    QWidget* detail_;
    Subscription units_;
};

/// The "+" of a chain in the drawer: opens and closes the chain's filter popover at its trailing edge.
/// Thread: GUI thread.
class AddFilterMenu final : public QAbstractButton {
public:
    AddFilterMenu(GraphStore& store, const UUID& chainID, double labelSize, QWidget* parent = nullptr);
    ~AddFilterMenu() override;

    void setChainID(const UUID& chainID) { chainID_ = chainID; }
    /// The open popover, or null.
    AddFilterPopover* popover() const { return popover_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    GraphStore& store_;
    UUID chainID_;
    double labelSize_;
    QPointer<AddFilterPopover> popover_;
};

}  // namespace fw
