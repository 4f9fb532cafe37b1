// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/GraphWindow/DriverStatusBadge.hpp"

#include <QFontMetricsF>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <cmath>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/DeviceStore/ModalAlerts.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Windows/WindowVisibility.hpp"

namespace fw {

namespace {

using State = DriverInstall::DriverState;

// Shared by sizeHint, which measures the label, and paintEvent, which draws it, so that the
// reserved width fits the drawn text.
QFont labelFont() { return FerrowaveBrand::sans(12); }
constexpr double refreshSeconds = 5;
// The wait before afterPrivileged takes its second look, on top of the one it takes at once.
constexpr double afterStepSeconds = 2.5;

}  // namespace

// Needs no badge instance: refresh takes the label and help from it, paintEvent only the dot.
// Every named state returns inside the switch.
DriverStatusBadge::Look DriverStatusBadge::look(State state) {
    switch (state) {
    case State::running:
        return {Color::fwRun(), localized("Treiber läuft"), localized("Der Ferrowave-Audiotreiber läuft.")};
    case State::outdated:
        return {Color::fwWarn(), localized("Treiber veraltet"),
                localized("Diese App-Version bringt einen neueren Treiber mit — Klick aktualisiert ihn (Admin-Passwort nötig).")};
    case State::installedNotLoaded:
        return {Color::fwWarn(), localized("Treiber gestoppt"),
                localized("Treiber installiert, aber nicht geladen — Klick startet das Audio-System neu.")};
    case State::missing:
        return {Color::fwAlert(), localized("Treiber fehlt"),
                localized("Audiotreiber nicht installiert — Klick installiert ihn (Admin-Passwort nötig).")};
    }
    // Reached only by a value outside the four states; gives an invalid colour and empty texts.
    return {};
}

DriverStatusBadge::DriverStatusBadge(Services services, QWidget* parent)
    : QAbstractButton(parent), services_(std::move(services)) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { performAction(); });
    // Checked every 5 s, but only while the user can see a window of the program.
    timer_ = std::make_unique<RepeatingTimer>(DispatchQueue::main(), fromSeconds(refreshSeconds), [this] {
        // The timer keeps ticking while no window is visible and merely skips the look, so polling
        // resumes by itself at the next tick.
        if (WindowVisibility::shared().hasVisibleWindow()) refresh();
    });
    // Without this first look the button would have no text until the first tick or show event.
    refresh();
}

DriverStatusBadge::~DriverStatusBadge() {
    // The box is a child of the window, not of the badge, so it would stay open after the badge
    // has gone. The pointer is null if the box was already deleted.
    if (question_) question_->deleteLater();
}

// Null before the first question and again once a closed box has deleted itself.
QMessageBox* DriverStatusBadge::question() const { return question_.data(); }

// Takes the state first, then derives text, tooltip and enabled flag from it. The text must be set
// before updateGeometry, because sizeHint measures text().
void DriverStatusBadge::refresh() {
    state_ = services_.driver.currentState();
    const Look shown = look(state_);
    setText(qs(shown.label));
    setToolTip(qs(shown.help));
    // A click has work to do only if the driver is not running and no step is under way: outdated
    // with busy_ false enables the button, outdated with busy_ true disables it.
    setEnabled(state_ != State::running && !busy_);
    updateGeometry();
    update();
}

void DriverStatusBadge::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // The timer skips its looks while no window is visible, so the stored state may be old by the
    // time the badge appears.
    refresh();
}

QSize DriverStatusBadge::sizeHint() const {
    // Left margin, dot, gap, label, right margin: a label 80.3 wide gives 117.3, which is rounded
    // up to 118 so that the text is not cut.
    const double width = 12 + 7 + 6 + QFontMetricsF(labelFont()).horizontalAdvance(text()) + 12;
    const double height = 5 + QFontMetricsF(labelFont()).height() + 5;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void DriverStatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards, the one-pixel pen covers whole pixels inside the widget instead of
    // straddling its edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(Qt::NoPen);
    // Uses the state stored by the last refresh, so painting never queries the driver and the dot
    // matches the label.
    painter.setBrush(look(state_).dot);
    // Centred vertically: a badge 27 high puts the dot's top at (27 - 7) / 2 = 10.
    painter.drawEllipse(QRectF(12, (height() - 7) / 2.0, 7, 7));
    painter.setFont(labelFont());
    painter.setPen(Color::fwMuted());
    painter.drawText(QRectF(12 + 7 + 6, 0, width() - 12 - 7 - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void DriverStatusBadge::ask(const std::string& title, const std::string& text, const std::string& action,
                            std::function<void()> then) {
    // One question at a time: a further click is ignored until the open box is gone and question_
    // has become null.
    if (question_) return;
    auto* box = new QMessageBox(window());
    // Deleting the box on close is also what clears question_ and so allows the next question.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setText(qs(title));
    box->setInformativeText(qs(text));
    QPushButton* confirm = box->addButton(qs(action), QMessageBox::AcceptRole);
    box->addButton(uiText("Abbrechen"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    // Answered through the dialog's signal: nothing waits for it.
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm, then = std::move(then)](QAbstractButton* chosen) {
        // Only the confirming button runs the step; cancelling leaves everything as it was.
        if (chosen == confirm) then();
    });
    question_ = box;
    // Returns at once; the step runs later from the buttonClicked handler.
    box->open();
}

// Acts on the state the badge shows, as last refreshed, so that the question fits the label that
// was clicked.
void DriverStatusBadge::performAction() {
    switch (state_) {
    case State::running:
        return;
    case State::outdated:
        ask(localized("Treiber aktualisieren?"),
            localized("Ersetzt Treiber ") + DriverInstall::versionText(services_.driver.installedVersion()) +
                localized(" durch die mitgelieferte Version ") + DriverInstall::versionText(services_.driver.embeddedVersion()) +
                localized(" und startet das Audio-System neu (Admin-Passwort nötig, unterbricht kurz das System-Audio)."),
            localized("Aktualisieren"), [this] {
                // Stays set until the installer's completion callback clears it, so refreshes in
                // between keep the button disabled.
                busy_ = true;
                services_.driver.installEmbeddedDriverAndRecover(services_.patches, services_.alerts,
                                                                 [self = QPointer(this)] {
                                                                     // The badge may be destroyed before the installer
                                                                     // reports back; the guarded pointer is null then.
                                                                     if (!self) return;
                                                                     self->busy_ = false;
                                                                     self->afterPrivileged();
                                                                 });
            });
        return;
    case State::installedNotLoaded:
        ask(localized("Audio-System neu starten?"),
            localized("Lädt den installierten Treiber, unterbricht dafür kurz das gesamte System-Audio."),
            localized("Neu starten"), [this] {
                // The restart takes no callback, so the flag is set just around the call and the
                // follow-up comes straight after it.
                busy_ = true;
                services_.driver.restartAudioService();
                busy_ = false;
                afterPrivileged();
            });
        return;
    case State::missing:
        // Without an embedded driver there is nothing to install, so a warning takes the place of
        // the question.
        if (!services_.driver.embeddedDriverURL()) {
            services_.alerts.show({.title = localized("Eingebetteter Treiber fehlt in dieser App-Version."),
                                   .style = ModalAlert::Style::warning},
                                  {});
            return;
        }
        ask(localized("Treiber installieren?"),
            localizedFormat("Installiert den Ferrowave-Audiotreiber nach %s und startet das Audio-System "
                            "neu (Admin-Passwort nötig, unterbricht kurz das System-Audio).",
                            services_.driver.installedDriverPath().parent_path().string()),
            localized("Installieren"), [this] {
                busy_ = true;
                services_.driver.installEmbeddedDriverAndRecover(services_.patches, services_.alerts,
                                                                 [self = QPointer(this)] {
                                                                     if (!self) return;
                                                                     self->busy_ = false;
                                                                     self->afterPrivileged();
                                                                 });
            });
        return;
    }
}

void DriverStatusBadge::afterPrivileged() {
    // Callers clear busy_ first, so this look can enable the button again if the driver is still
    // not running.
    refresh();
    QPointer<DriverStatusBadge> self(this);
    // The delayed block can outlive the badge, hence the guarded pointer instead of a plain this.
    DispatchQueue::main().asyncAfter(fromSeconds(afterStepSeconds), [self] {
        if (!self) return;
        self->refresh();
        // Devices are read again only after the delay, once the driver state has had its second
        // look.
        self->services_.devices.requestMicAndRefreshAll();
    });
}

}  // namespace fw
