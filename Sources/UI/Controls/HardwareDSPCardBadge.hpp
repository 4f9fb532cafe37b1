// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>
#include <string>

#include "Foundation/Subscription.hpp"

namespace fw {

class HardwareDSPStatusModel;
struct DSPLinkState;

/// The small "DSP" pill of a source whose microphone has its own DSP: a dot in the colour of the link's
/// state and the state as its tooltip; nothing at all while the microphone is not connected. Follows
/// every published status of the model.
/// Thread: GUI thread.
class HardwareDSPCardBadge final : public QWidget {
public:
    explicit HardwareDSPCardBadge(HardwareDSPStatusModel& model, QWidget* parent = nullptr);

    struct Appearance {
        std::string tooltip;
        QColor dot;
    };
    /// What the badge shows for a link state; none while disconnected.
    static std::optional<Appearance> appearance(const DSPLinkState& link);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    HardwareDSPStatusModel& model_;
    std::optional<Appearance> shown_;
    Subscription statusChanged_;
};

}  // namespace fw
