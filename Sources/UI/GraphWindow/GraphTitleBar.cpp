// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/GraphWindow/GraphTitleBar.hpp"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/GraphWindow/GraphWindowRules.hpp"
#include "UI/GraphWindow/TitlebarIconSwitch.hpp"
#include "UI/GraphWindow/TransportControls.hpp"
#include "UI/Tour/TourAnchors.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/FerrowaveMark.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// The running patches' status: a dot and "Gestoppt" or how many patches run, in an outlined box.
class StatusPill final : public QWidget {
public:
    explicit StatusPill(QWidget* parent) : QWidget(parent) {}

    // The text's length changes with the count, so the layout has to ask for the size again as
    // well as repaint.
    void setCount(int running) {
        running_ = running;
        text_ = qs(GraphWindow::statusText(running));
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(FerrowaveBrand::sans(12));
        // Margin, dot, gap, text, margin: a text 60.5 wide gives 99.5, rounded up to 100.
        return {static_cast<int>(std::ceil(12 + 7 + 8 + metrics.horizontalAdvance(text_) + 12)),
                static_cast<int>(std::ceil(5 + metrics.height() + 5))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(QPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.setPen(Qt::NoPen);
        // The colour follows the same count that setCount turned into the text, so dot and words
        // agree.
        painter.setBrush(GraphWindow::statusDotColor(running_));
        painter.drawEllipse(QRectF(12, (height() - 7) / 2.0, 7, 7));
        painter.setFont(FerrowaveBrand::sans(12));
        painter.setPen(Color::fwMuted());
        // The 27 taken off the width is the text's start, 12 + 7 + 8.
        painter.drawText(QRectF(12 + 7 + 8, 0, width() - 27, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    int running_ = 0;
    QString text_;
};

class RefreshButton final : public QAbstractButton {
public:
    explicit RefreshButton(QWidget* parent) : QAbstractButton(parent) {
        // The size is fixed because the button has no text or icon of its own to be measured by;
        // the symbol is painted by hand.
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setToolTip(uiText("Geräte neu einlesen (z. B. nach USB-Gerät einstecken)"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A 14 square with 4 on each side fills the 22 of the fixed size.
        Symbols::paint(painter, QRectF(4, 4, 14, 14), "arrow.clockwise", Color::fwMuted());
    }
};

// An empty result means that nothing is stored; the switches below then put in their own default.
std::optional<std::string> setting(std::string_view key) { return UserDefaults::standard().stringValue(key); }

}  // namespace

GraphTitleBar::GraphTitleBar(DevicesStore& devices, std::optional<DriverStatusBadgeView::Services> driver, QWidget* parent)
    : QWidget(parent), devices_(devices) {
    setFixedHeight(52);
    row_ = new QHBoxLayout(this);
    // The one pixel at the bottom keeps the controls off the separator line that paintEvent draws
    // there.
    row_->setContentsMargins(20, 0, 20, 1);
    row_->setSpacing(13);

    mark_ = new FerrowaveMark(24, this);
    // Kept as a lambda, because the accent observer below needs the same step again.
    const auto showAccent = [this] {
        QPalette accent = mark_->palette();
        accent.setColor(QPalette::WindowText, Color::fwAccent());
        mark_->setPalette(accent);
    };
    showAccent();
    row_->addWidget(mark_, 0, Qt::AlignVCenter);
    auto* wordmark = new QLabel(QStringLiteral("Ferrowave"), this);
    wordmark->setFont(FerrowaveBrand::sans(19, QFont::Bold));
    QPalette paper = wordmark->palette();
    paper.setColor(QPalette::WindowText, Color::fwPaper());
    wordmark->setPalette(paper);
    row_->addWidget(wordmark, 0, Qt::AlignVCenter);
    // The badge is optional: without driver services the row goes straight from wordmark to
    // status.
    if (driver) {
        driverBadge_ = new DriverStatusBadgeView(std::move(*driver), this);
        TourAnchors::mark(*driverBadge_, TourTarget::driverBadge);
        row_->addWidget(driverBadge_, 0, Qt::AlignVCenter);
    }
    auto* status = new StatusPill(this);
    status_ = status;
    row_->addWidget(status_, 0, Qt::AlignVCenter);
    // Pushes everything added after it to the trailing edge, including the transport that
    // followSelection appends later.
    row_->addStretch(1);

    // The switch works on the stored setting through these two functions. With nothing stored it
    // reads "vertical".
    viewMode_ = new TitlebarIconSwitch(
        GraphWindow::viewModeOptions(), [] { return setting(GraphWindow::viewModeKey).value_or("vertical"); },
        [](const std::string& value) { UserDefaults::standard().set(GraphWindow::viewModeKey, value); }, this);
    viewMode_->setToolTip(uiText("Vertikaler oder horizontaler Signalfluss mit identischem Grid; Matrix zeigt alle Crosspoints"));
    row_->addWidget(viewMode_, 0, Qt::AlignVCenter);
    TourAnchors::mark(*viewMode_, TourTarget::viewMode);
    // Works like the view mode switch, with "full" standing in for a missing value.
    density_ = new TitlebarIconSwitch(
        GraphWindow::densityOptions(), [] { return setting(GraphWindow::densityKey).value_or("full"); },
        [](const std::string& value) { UserDefaults::standard().set(GraphWindow::densityKey, value); }, this);
    density_->setToolTip(uiText("Karten-Dichte: Voll oder Minimal (Test)"));
    row_->addWidget(density_, 0, Qt::AlignVCenter);
    refresh_ = new RefreshButton(this);
    TourAnchors::mark(*refresh_, TourTarget::refresh);
    connect(refresh_, &QAbstractButton::clicked, this, [this] { devices_.requestMicAndRefreshAll(); });
    row_->addWidget(refresh_, 0, Qt::AlignVCenter);

    // The observers bring the switches up to date when a setting is written elsewhere, as
    // GraphPane does when it migrates the view mode.
    subscriptions_.push_back(UserDefaults::standard().observe(std::string(GraphWindow::viewModeKey), [this] { viewMode_->refresh(); }));
    subscriptions_.push_back(UserDefaults::standard().observe(std::string(GraphWindow::densityKey), [this] { density_->refresh(); }));
    subscriptions_.push_back(UserDefaults::standard().observe(std::string(Color::accentKey), [this, showAccent] {
        showAccent();
        // The pill looks up its colours while painting, so a repaint is enough.
        status_->update();
    }));
    subscriptions_.push_back(devices_.selectedIDChanged.connect([this](const auto&) { followSelection(); }));
    // A patch coming or going may change the count, and may be the selected one (an import, a removal).
    const auto followList = [this] {
        // The count is always taken again, but the transport is made anew only if the selected
        // patch is no longer the one it was built for. Adding an unselected patch leaves the
        // controls alone.
        followRunning();
        if (devices_.selected() != transportStore_) followSelection();
    };
    subscriptions_.push_back(devices_.patchInserted.connect([followList](std::size_t) { followList(); }));
    subscriptions_.push_back(devices_.patchRemoved.connect([followList](std::size_t) { followList(); }));
    subscriptions_.push_back(devices_.patchChanged.connect([this](const UUID&, const PatchChange& change) {
        // Other property changes cannot alter the number of running patches, so they are passed
        // over.
        if (change.contains(PatchChange::Property::running)) followRunning();
    }));
    // The first fill: the pill has no text and the row no transport until these two have run.
    followRunning();
    followSelection();
}

// The constructor puts a StatusPill into status_, which is what makes this cast valid.
QString GraphTitleBar::statusText() const { return static_cast<StatusPill*>(status_)->text(); }

void GraphTitleBar::followRunning() {
    // Counts each run of followRunning and followSelection together, so building the bar already
    // brings two.
    ++refreshes_;
    static_cast<StatusPill*>(status_)->setCount(devices_.runningCount());
}

// Replaces the transport whole instead of pointing it at another patch, because TransportControls
// is bound to its store on construction.
void GraphTitleBar::followSelection() {
    ++refreshes_;
    if (transport_) {
        // Hiding takes the old controls out of the layout at once, while deletion waits for the
        // event loop in case one of their own handlers led here.
        transport_->hide();
        transport_->deleteLater();
    }
    GraphStore* selected = devices_.selected();
    // Stored even when null, so that followList can notice a change to or from no selection.
    transportStore_ = selected;
    if (selected) {
        transport_ = new TransportControls(*selected, this);
        TourAnchors::mark(*transport_, TourTarget::transportAB);
        // Appended last, so the transport stands at the trailing end, after the refresh button.
        row_->addWidget(transport_, 0, Qt::AlignVCenter);
    }
}

void GraphTitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::fwStage());
    // The separator takes the bottom pixel row: with the fixed height of 52 it lies at y = 51.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), QColor::fromRgbF(0.18f, 0.18f, 0.18f));
}

}  // namespace fw
