// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/GraphWindow/GraphWindowRules.hpp"

class QAbstractButton;

namespace fw {

/// A segmented switch of the title bar: one 34 × 24 symbol button per option on a dark rounded
/// field; the option equal to the selection is lit (none when no option matches). A click writes the
/// option's value, also the selected one's.
/// Thread: GUI thread.
class TitlebarIconSwitch final : public QWidget {
public:
    TitlebarIconSwitch(std::vector<GraphWindow::SwitchOption> options,
                       std::function<std::optional<std::string>()> selection,
                       std::function<void(const std::string&)> select, QWidget* parent = nullptr);

    /// Reads the selection again.
    void refresh();
    const std::vector<QAbstractButton*>& buttons() const noexcept { return buttons_; }
    /// The index of the lit option, if any.
    std::optional<std::size_t> selectedIndex() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<GraphWindow::SwitchOption> options_;
    std::function<std::optional<std::string>()> selection_;
    std::function<void(const std::string&)> select_;
    std::vector<QAbstractButton*> buttons_;
};

}  // namespace fw
