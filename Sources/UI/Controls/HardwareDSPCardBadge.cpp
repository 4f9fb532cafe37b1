// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/HardwareDSPCardBadge.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Shows the link state of the hardware DSP as a coloured dot beside a fixed text. follow() reads
// the model's current status, has appearance() turn it into a tooltip and colour, and keeps the
// result in shown_ for painting. An empty shown_ means a hidden badge. Size and painting share
// this font and the same spacings, so they have to be changed together.
const QFont& badgeFont() {
    static const QFont font = FerrowaveBrand::mono(9.5, QFont::Bold);
    return font;
}

}  // namespace

HardwareDSPCardBadge::HardwareDSPCardBadge(HardwareDSPStatusModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    // The handler ignores the snapshot it is given and reads the model again, so first display and
    // later updates take one path. The model is held by reference and must outlive the badge.
    statusChanged_ = model_.statusChanged.connect([this](const DSPStatusSnapshot&) { follow(); });
    follow();
}

std::optional<HardwareDSPCardBadge::Appearance> HardwareDSPCardBadge::appearance(const DSPLinkState& link) {
    using Case = DSPLinkState::Case;
    switch (link.state) {
        case Case::disconnected: return std::nullopt;
        case Case::discovering: return Appearance{localized("Hardware-DSP wird gesucht"), Color::fwWarn()};
        case Case::connecting: return Appearance{localized("Hardware-DSP verbindet"), Color::fwWarn()};
        case Case::authenticating: return Appearance{localized("Hardware-DSP authentifiziert"), Color::fwWarn()};
        case Case::syncing: return Appearance{localized("Hardware-DSP synchronisiert"), Color::fwWarn()};
        case Case::ready: return Appearance{localized("Hardware-DSP aktiv · HID"), Color::fwRun()};
        // Failure leaves the switch for the return below, which adds the link's reason, as it
        // stands, to the localized prefix.
        case Case::failed: break;
    }
    return Appearance{localized("Hardware-DSP: ") + link.reason, Color::fwAlert()};
}

void HardwareDSPCardBadge::follow() {
    shown_ = appearance(model_.status().linkState);
    setVisible(shown_.has_value());  // disconnected: no badge and no space
    const QString tooltip = shown_ ? qs(shown_->tooltip) : QString();
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    updateGeometry();
    update();
}

QSize HardwareDSPCardBadge::sizeHint() const {
    const QFontMetricsF metrics(badgeFont());
    // Left margin 8, dot 5, gap 4, text, right margin 8; paintEvent() starts the text at the same
    // 8 + 5 + 4 = 17.
    const double width = 8 + 5 + 4 + metrics.horizontalAdvance(uiText("DSP")) + 8;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 8))};
}

void HardwareDSPCardBadge::paintEvent(QPaintEvent*) {
    if (!shown_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pill.height() / 2;
    painter.setPen(QPen(Color::withOpacity(Qt::white, 0.12), 1));
    painter.setBrush(Color::withOpacity(Qt::white, 0.055));
    painter.drawRoundedRect(pill, radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shown_->dot);
    // At a height of 21 the dot's top lies at (21 - 5) / 2.0 = 8; dividing by 2.0 keeps the half
    // pixel for even heights.
    painter.drawEllipse(QRectF(8, (height() - 5) / 2.0, 5, 5));
    painter.setFont(badgeFont());
    painter.setPen(Color::fwMuted());
    painter.drawText(QRectF(8 + 5 + 4, 0, width() - 17, height()), Qt::AlignLeft | Qt::AlignVCenter, uiText("DSP"));
}

}  // namespace fw
