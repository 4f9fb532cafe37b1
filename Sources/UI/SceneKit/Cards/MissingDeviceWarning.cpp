// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/MissingDeviceWarning.hpp"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Puts the state of an absent endpoint into words, a menu and a painted triangle. The wording is
// chosen here alone: setModel takes the tooltip from it and makeMenu the lines and replacements,
// so both follow the stored model. A left press builds a fresh menu from the model held at that
// moment; a later setModel changes the tooltip but not a menu already open.
MissingDeviceWarning::MenuText MissingDeviceWarning::menuText(const Model& model) {
    MenuText text;
    text.tooltip = model.isApp ? localized("App nicht gestartet")
                               : localized("Gerät fehlt — neu verknüpfen (anstecken) oder ersetzen");
    if (model.isAirPlay) {
        text.problem = localized("Lautsprecher nicht im Netz");
        text.recovery =
            localized("Einschalten oder aufwecken — beim nächsten Ton verbindet Ferrowave von selbst.");
    } else if (model.isApp) {
        text.problem = localized("App läuft nicht");
        text.recovery = localized("App starten — die Quelle verbindet sich von selbst.");
    } else {
        text.problem = localized("Gerät nicht in der Geräteliste");
        text.recovery = localized("Wieder anstecken — es verbindet sich von selbst.");
    }
    // Without a handler the list stays empty, which makes makeMenu leave out the whole replacement
    // section. No action can then call an empty onReplace.
    if (model.onReplace) text.replacements = model.replacements;
    return text;
}

MissingDeviceWarning::MissingDeviceWarning(Model model, QWidget* parent) : QToolButton(parent) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    // Going through setModel sets the tooltip from the start.
    setModel(std::move(model));
}

MissingDeviceWarning::~MissingDeviceWarning() = default;

void MissingDeviceWarning::setModel(Model model) {
    // Stored first, because the tooltip on the next line is derived from model_.
    model_ = std::move(model);
    setToolTip(qs(menuText(model_).tooltip));
    update();
}

QSize MissingDeviceWarning::sizeHint() const {
    return {22, 22};
}

std::unique_ptr<QMenu> MissingDeviceWarning::makeMenu() const {
    const MenuText text = menuText(model_);
    auto menu = std::make_unique<QMenu>();
    // Disabled, so the two lines read as text and cannot be chosen.
    menu->addAction(qs(text.problem))->setEnabled(false);
    menu->addAction(qs(text.recovery))->setEnabled(false);
    if (!text.replacements.empty()) {
        menu->addSeparator();
        menu->addSection(uiText("Oder ersetzen durch"));
        for (const AudioDevice& device : text.replacements) {
            QAction* action = menu->addAction(qs(device.name));
            action->setData(static_cast<qulonglong>(device.id));
            // The handler may replace this card and with it this button: it gets only values.
            QObject::connect(action, &QAction::triggered, action,
                             [onReplace = model_.onReplace, uid = device.uid] { onReplace(uid); });
        }
    }
    return menu;
}

void MissingDeviceWarning::mousePressEvent(QMouseEvent* event) {
    // A left press never reaches QToolButton, so the button neither sinks nor emits clicked; the
    // menu opens on the press itself.
    if (event->button() != Qt::LeftButton) return QToolButton::mousePressEvent(event);
    // A window of its own, so a card drawn in a zoomed scene opens a menu at the screen's own size.
    // It deletes itself when closed: a replacement may take this card, and this button, away meanwhile.
    QMenu* menu = makeMenu().release();
    // After release() no smart pointer owns the menu, and it has no parent, so this attribute is
    // what frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPosition().toPoint());
    event->accept();
}

void MissingDeviceWarning::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = 15;
    // Centres the symbol: at the hinted 22 by 22 its corner lies at (22 - 15) / 2 = 3.5 on both
    // axes.
    const QRectF area(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
    Symbols::paint(painter, area, "exclamationmark.triangle.fill", Color::fwAlert());
}

}  // namespace fw
