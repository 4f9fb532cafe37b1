// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;

namespace fw {

/// The frame the first-run pager and the what's-new sheet share: a 520 × 470 page on the stage colour
/// with a header (the mark, a title, a text at the right), a body and a footer between hairlines.
/// Thread: main queue.
class SheetFrame : public QWidget {
public:
    SheetFrame(const QString& title, QWidget* parent = nullptr);

    QLabel& headerNote() const { return *headerNote_; }
    /// Where the content goes; its margins are the content's own.
    QBoxLayout& body() const { return *body_; }
    QHBoxLayout& footer() const { return *footer_; }

private:
    QLabel* headerNote_;
    QBoxLayout* body_;
    QHBoxLayout* footer_;
};

}  // namespace fw
