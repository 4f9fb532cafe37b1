// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/SidePanel/DuckingRuleEditorRules.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace fw {

class DuckCoordinator;
class GraphStore;
class InspectorSwitch;
class PatchViewFeed;

/// The "ABSENKEN" section of a microphone's inspector: whether its ducking rule is on, what it lowers,
/// and its threshold, depth, attack and release. It keeps nothing of its own: it reads the rule from the
/// patch's snapshot and the targets from the duck coordinator at each redraw (the source's inspector
/// redraws it with its body; a new revision of the coordinator does too), and every edit writes the
/// whole rule back through the store.
/// Hidden while the selection is no hardware input of the patch.
/// Thread: GUI thread.
class DuckingRuleEditor final : public QWidget {
public:
    struct ValueRowView {
        QSlider* slider;
        QLineEdit* field;
    };

    DuckingRuleEditor(PatchViewFeed& feed, ElementRef source, DuckCoordinator& coordinator, QWidget* parent = nullptr);
    ~DuckingRuleEditor() override;

    void refresh();

    InspectorSwitch* toggle() const noexcept { return toggle_; }
    /// What shows only while the rule is on.
    QWidget* ruleBody() const noexcept { return body_; }
    QLabel* warning() const noexcept { return warning_; }
    QToolButton* addButton() const noexcept { return add_; }
    QLabel* emptyNote() const noexcept { return empty_; }
    /// The target rows' names and remove buttons, in the targets' order.
    const std::vector<QLabel*>& targetNames() const noexcept { return targetNames_; }
    const std::vector<QPushButton*>& removeButtons() const noexcept { return removeButtons_; }
    /// In the order of DuckingRuleEditorRules::valueRows().
    const std::vector<ValueRowView>& valueRows() const noexcept { return valueRows_; }

private:
    /// The rule as the patch holds it now.
    DuckRule stored() const;
    void commit(const DuckRule& rule);
    void showTargets(const DuckRule& rule, const std::vector<DuckCoordinator::CatalogEntry>& catalog);
    void showMenu(const DuckRule& rule, const std::vector<DuckCoordinator::CatalogEntry>& catalog);
    void addValueRow(QVBoxLayout& column, const DuckingRuleEditorRules::ValueRow& row);

    const PatchViewFeed& feed_;
    GraphStore& store_;
    std::string uid_;
    DuckCoordinator& coordinator_;
    Subscription revisions_;

    InspectorSwitch* toggle_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* warning_ = nullptr;
    QToolButton* add_ = nullptr;
    QVBoxLayout* targetList_ = nullptr;
    QWidget* targetRows_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<QLabel*> targetNames_;
    std::vector<QPushButton*> removeButtons_;
    std::vector<ValueRowView> valueRows_;
    /// What the target rows and the menu show, to make them anew only when it changes.
    std::vector<std::string> shownTargets_;
    std::vector<std::string> shownMenu_;
};

}  // namespace fw
