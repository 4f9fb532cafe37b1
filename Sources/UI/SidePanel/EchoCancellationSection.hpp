// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/SidePanel/EchoCancellationSectionRules.hpp"

class QComboBox;
class QLabel;

namespace fw {

class GraphStore;
class InspectorSwitch;
class PatchViewFeed;

/// The "ECHO-UNTERDRÜCKUNG" section of a microphone's inspector: the switch, the output whose sound is
/// taken out of the microphone ("Boxen"), whether the running engine does so, and the delay it costs.
/// Keeps nothing of its own; the source's inspector redraws it with its body for each change that names
/// the source, the outputs or the running state, and it edits only through the store. Hidden while the
/// selection is no hardware input.
/// Thread: GUI thread.
class EchoCancellationSection final : public QWidget {
public:
    EchoCancellationSection(PatchViewFeed& feed, ElementRef source, QWidget* parent = nullptr);
    ~EchoCancellationSection() override;

    void refresh();

    InspectorSwitch* toggle() const noexcept { return toggle_; }
    /// The output row, status line and delay note: shown while echo cancellation is on.
    QWidget* details() const noexcept { return details_; }
    QComboBox* picker() const noexcept { return picker_; }
    QLabel* statusLine() const noexcept { return status_; }

private:
    const PatchViewFeed& feed_;
    GraphStore& store_;
    std::string uid_;

    InspectorSwitch* toggle_ = nullptr;
    QWidget* details_ = nullptr;
    QComboBox* picker_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<EchoCancellationSectionRules::Entry> shownEntries_;
};

}  // namespace fw
