// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/RenameField.hpp"

#include <QKeyEvent>

namespace fw {

// Styles a line edit to blend into a card and hands Return, Escape and focus loss to callbacks,
// leaving other keys to QLineEdit.
RenameField::RenameField(const QString& placeholder, const QFont& font, QColor color, Callbacks callbacks,
                         QWidget* parent)
    : QLineEdit(parent), callbacks_(std::move(callbacks)) {
    setPlaceholderText(placeholder);
    setFont(font);
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void RenameField::keyPressEvent(QKeyEvent* event) {
    // Copies: each may rebuild the card that owns this field.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (const auto onReturn = callbacks_.onReturn) onReturn();
        // Ends here without the base class, so QLineEdit does not handle Return itself and emits
        // no returnPressed signal.
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (const auto onEscape = callbacks_.onEscape) onEscape();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void RenameField::focusOutEvent(QFocusEvent* event) {
    // The base class goes first: the callback may rebuild the owning card, so no member is used
    // after it.
    QLineEdit::focusOutEvent(event);
    if (const auto onFocusLost = callbacks_.onFocusLost) onFocusLost();
}

}  // namespace fw
