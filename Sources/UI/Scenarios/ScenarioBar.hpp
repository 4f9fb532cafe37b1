// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "UI/Scenarios/ScenarioEditSheet.hpp"
#include "UI/Scenarios/ScenarioViewRules.hpp"

class QLabel;
class QVBoxLayout;
class QAbstractButton;

namespace fw {

class DevicesStore;
class ScenarioRow;

/// The "SZENEN" section at the top of the sidebar: the caption with the record button, the
/// scenarios as rows (or a hint while there are none) and a hairline. A row switches to its scenario;
/// the record button and a row's "Umbenennen …" open the edit sheet, whose save records a new
/// scenario or renames one.
/// Thread: GUI thread.
class ScenarioBar final : public QWidget {
public:
    explicit ScenarioBar(DevicesStore& devices, QWidget* parent = nullptr);

    /// Opens the sheet for a new scenario or for renaming one.
    void edit(ScenarioViews::EditTarget target);
    const std::optional<ScenarioViews::EditTarget>& editing() const noexcept { return editing_; }
    ScenarioEditSheet* sheet() const { return sheet_.data(); }

    QAbstractButton& recordButton() const { return *record_; }
    const std::vector<ScenarioRow*>& rows() const noexcept { return rows_; }
    bool showsHint() const;

private:
    void rebuild();
    void save(const ScenarioViews::EditTarget& target, std::string name, std::string icon);

    DevicesStore& devices_;
    QAbstractButton* record_;
    QLabel* hint_;
    QVBoxLayout* body_;
    std::vector<ScenarioRow*> rows_;
    std::optional<ScenarioViews::EditTarget> editing_;
    QPointer<ScenarioEditSheet> sheet_;
    Subscription scenariosChanged_;
    Subscription heldChanged_;
    Subscription activeChanged_;
};

}  // namespace fw
