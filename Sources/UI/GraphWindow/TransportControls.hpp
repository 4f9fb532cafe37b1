// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <vector>

#include "Foundation/Subscription.hpp"

namespace fw {

class GraphStore;

/// The A/B control of the selected patch: "Clean" (processed) or "Roh" (every filter bypassed); a
/// click switches between them. Only while the patch runs; drawn at 40 % otherwise.
/// Thread: GUI thread.
class TransportControls final : public QAbstractButton {
public:
    explicit TransportControls(GraphStore& store, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    GraphStore& store_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
