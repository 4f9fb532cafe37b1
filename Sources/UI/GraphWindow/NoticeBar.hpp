// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>

#include "UI/GraphWindow/GraphWindowRules.hpp"

class QLabel;
class QPushButton;

namespace fw {

/// One bar of the pane's notice strip: the symbol and the text (at most two lines) in the notice's
/// colour on a faint band of it, and, when the notice offers one, its action as a capsule button.
/// Thread: GUI thread.
class NoticeBar final : public QWidget {
public:
    explicit NoticeBar(QWidget* parent = nullptr);

    /// Shows the notice; none hides the bar (the graph then starts right below the title bar).
    void showNotice(const std::optional<GraphWindow::Notice>& notice, std::function<void()> action);

    QString text() const;
    /// The action's button while the notice has one.
    QPushButton* actionButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class SymbolView;
    SymbolView* symbol_;
    QLabel* text_;
    QPushButton* button_;
    QColor color_;
    std::function<void()> action_;
};

}  // namespace fw
