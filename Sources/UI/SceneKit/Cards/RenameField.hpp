// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QLineEdit>
#include <functional>

#include "UI/SceneKit/Cards/RenameDraft.hpp"

namespace fw {

/// The plain text field a name is renamed in on a card: no frame, no background, the card's font; it
/// keeps its draft and tells Return, Escape and the keyboard leaving it to whoever renames.
/// Thread: GUI thread.
class RenameField final : public QLineEdit {
public:
    struct Callbacks {
        std::function<void()> onReturn;
        std::function<void()> onEscape;
        std::function<void()> onFocusLost;
    };

    RenameField(const QString& placeholder, const QFont& font, QColor color, Callbacks callbacks,
                QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Callbacks callbacks_;
};

}  // namespace fw
