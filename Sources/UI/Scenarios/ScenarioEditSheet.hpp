// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/DeviceStore/Scenario.hpp"

class QLineEdit;
class QPushButton;
class QAbstractButton;

namespace fw {

/// The sheet that records the current state as a new scenario, or renames one: a title, for a new
/// scenario a hint, the name field, the eight symbols and "Abbrechen" (Escape) and "Aufnehmen" or
/// "Sichern" (Return), the latter disabled while the name is blank. A rename starts from the
/// scenario's name and symbol. It opens without waiting; the owner hears the outcome.
/// Thread: GUI thread.
class ScenarioEditSheet final : public QDialog {
public:
    /// `existing`: the scenario to rename, none to record a new one.
    ScenarioEditSheet(std::optional<Scenario> existing, std::function<void(std::string name, std::string icon)> onSave,
                      std::function<void()> onCancel, QWidget* parent = nullptr);

    QLineEdit& nameField() const { return *name_; }
    QPushButton& saveButton() const { return *save_; }
    QPushButton& cancelButton() const { return *cancel_; }
    const std::string& icon() const noexcept { return icon_; }
    void chooseIcon(std::string icon);
    QString title() const;
    bool showsHint() const noexcept { return showsHint_; }

protected:
    void reject() override;

private:
    void follow();

    std::function<void(std::string, std::string)> onSave_;
    std::function<void()> onCancel_;
    QLineEdit* name_;
    QPushButton* save_;
    QPushButton* cancel_;
    std::vector<QAbstractButton*> icons_;
    std::string icon_;
    QString title_;
    bool showsHint_;
    bool answered_ = false;
};

}  // namespace fw
