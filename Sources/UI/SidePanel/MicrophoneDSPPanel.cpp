// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/MicrophoneDSPPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/InspectorDial.hpp"
#include "UI/SidePanel/MicrophoneDSPPanelRules.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using namespace MicrophoneDSPPanelRules;

using SidePanelControls::text;

// Shows and edits the hardware DSP of one microphone. Of the three blocks for progress, failure
// and controls, showModel() shows the one that content() picks for the model's link state.
// refresh() looks the model up by uid_ in the feed's snapshot, bind() listens to its three
// signals, and each signal leads back to showModel(). Edits go the other way: the handlers call
// the model's controller and keep nothing here, so what is shown comes from the model. model_ may
// be null; the panel is then hidden and the handlers do nothing.
QLabel* symbol(const std::string& name, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(Symbols::icon(name, color, size).pixmap(size, size));
    return label;
}

// One control row: its symbol and title in a 112-point box, the control at the trailing edge, on a
// rounded plate with a faint accent outline.
class HardwareDSPControlRow final : public QWidget {
public:
    /// A control that `fills` takes all the width beside the label (the pickers); another keeps its own
    /// size at the trailing edge.
    HardwareDSPControlRow(const std::string& title, const std::string& symbolName, QWidget* control, bool fills,
                          QWidget* parent)
        : QWidget(parent) {
        setMinimumHeight(56);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 14, 0);
        row->setSpacing(14);
        auto* label = new QWidget(this);
        // The fixed width makes the controls of all rows start at the same place, however long the
        // titles are.
        label->setFixedWidth(112);
        auto* labelRow = new QHBoxLayout(label);
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(6);
        labelRow->addWidget(symbol(symbolName, GraphUITheme::Drawer::primaryText(), 12, label));
        labelRow->addWidget(text(title, FerrowaveBrand::systemFont(11.5, QFont::DemiBold),
                                 GraphUITheme::Drawer::primaryText(), label));
        labelRow->addStretch(1);
        row->addWidget(label, 0, Qt::AlignVCenter);
        // The controls are made without a parent; from here on the row owns them and deletes them
        // with itself.
        control->setParent(this);
        if (fills) {
            row->addWidget(control, 1, Qt::AlignVCenter);
        } else {
            // The empty stretch takes the spare width, which pushes the control to the trailing
            // edge at its own size.
            row->addStretch(1);
            row->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moved in by half the pen's width, so the outline stays within the widget; drawn on
        // rect() itself, its outer half would be cut off.
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Color::withOpacity(Color::fwAccent(), 0.3), 1));
        painter.setBrush(GraphUITheme::Drawer::rowBackground());
        painter.drawRoundedRect(plate, 12, 12);
    }
};

// Gives each label its index as value: {"A", "B"} becomes {"A", "0"} and {"B", "1"}. The handlers
// turn the value back with std::stoi and showModel() selects by std::to_string, so the order of
// the labels has to match the numbers used in the model's state. An empty list gives no segments.
std::vector<InspectorSegments::Segment> segments(const std::vector<std::string>& labels) {
    std::vector<InspectorSegments::Segment> result;
    for (std::size_t i = 0; i < labels.size(); ++i) result.push_back({labels[i], std::to_string(i)});
    return result;
}

}  // namespace

// All three blocks are made up front and later only shown or hidden, so showModel() can write to
// their widgets without checking that they exist. buildControls() must therefore run before the
// closing refresh(). Of the source only the uid is kept; the model is looked up again at each
// refresh.
MicrophoneDSPPanel::MicrophoneDSPPanel(const PatchViewFeed& feed, ElementRef source, QWidget* parent)
    : QWidget(parent), feed_(feed), uid_(source.uid) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QVBoxLayout* section = SidePanelControls::section(*column, localized("HARDWARE-DSP"), this);
    auto* body = new QVBoxLayout;
    body->setSpacing(20);
    section->addLayout(body);

    progress_ = new QWidget(this);
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(6);
    auto* spinner = new QProgressBar(progress_);
    // An empty range from 0 to 0 makes Qt draw a busy indicator, as there is no measured progress
    // to show.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(44, 6);
    progressRow->addWidget(spinner, 0, Qt::AlignVCenter);
    progressText_ = text("", FerrowaveBrand::systemFont(10), GraphUITheme::Drawer::secondaryText(), progress_);
    progressRow->addWidget(progressText_, 1, Qt::AlignVCenter);
    body->addWidget(progress_);

    failure_ = new QWidget(this);
    auto* failureRow = new QHBoxLayout(failure_);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(7);
    failureRow->addWidget(symbol("exclamationmark.triangle.fill", Color::fwAlert(), 13, failure_), 0, Qt::AlignTop);
    auto* failureColumn = new QVBoxLayout;
    failureColumn->setSpacing(5);
    failureText_ = text("", FerrowaveBrand::systemFont(10), GraphUITheme::Drawer::secondaryText(), failure_);
    // The text is the link's own reason, whose length is not known here, so it wraps.
    failureText_->setWordWrap(true);
    failureColumn->addWidget(failureText_);
    reconnect_ = new QPushButton(uiText("Neu verbinden"), failure_);
    reconnect_->setFont(FerrowaveBrand::systemFont(10.5));
    // Started anew, the model reads the controller at once, so the progress shows without waiting for it.
    connect(reconnect_, &QPushButton::clicked, this, [this] {
        if (!model_) return;
        // The local copy keeps the model alive through all three calls, even if one of them leads
        // to bind() replacing model_. The order matters too: the old link is dropped before the
        // new one is started, and sync() comes last so that it reads the state after both.
        const auto model = model_;
        model->controller()->disconnect();
        model->controller()->connect();
        model->sync();
    });
    failureColumn->addWidget(reconnect_, 0, Qt::AlignLeft);
    failureRow->addLayout(failureColumn, 1);
    body->addWidget(failure_);

    controls_ = new QWidget(this);
    buildControls(*controls_);
    body->addWidget(controls_);

    refresh();
}

MicrophoneDSPPanel::~MicrophoneDSPPanel() = default;

// Makes the controls and wires them, but sets no values; showModel() does that. The handlers look
// at model_ when they run instead of capturing a model, so bind() can swap the model without
// wiring anything again, and each of them has to check for null.
void MicrophoneDSPPanel::buildControls(QWidget& parent) {
    auto* column = new QVBoxLayout(&parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* errorRow = new QWidget(&parent);
    auto* errorLine = new QHBoxLayout(errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(5);
    // Keep this label a direct child of errorRow: showModel() shows and hides the whole row,
    // symbol included, through the label's parentWidget().
    writeError_ = text("", FerrowaveBrand::systemFont(9.5), Color::fwAlert(), errorRow);
    writeError_->setWordWrap(true);
    errorLine->addWidget(writeError_, 1);
    errorLine->addWidget(symbol("exclamationmark.triangle.fill", Color::fwAlert(), 11, errorRow), 0, Qt::AlignTop);
    column->addWidget(errorRow);

    auto* dialRow = new QHBoxLayout;
    dialRow->setSpacing(28);
    // dials_ and dials() share their index, and showModel() relies on it to give each dial its own
    // value. A new entry in dials() needs a place in dials_.
    for (std::size_t i = 0; i < dials().size(); ++i) {
        const DialLayout& layout = dials()[i];
        auto* dial = new InspectorDial(
            {.label = localized(layout.label),
             .range = layout.range,
             .resetValue = layout.resetValue,
             .valueText = [which = layout.dial](double v) { return dialText(which, v); },
             .symbol = layout.symbol ? std::optional<std::string>(*layout.symbol) : std::nullopt,
             .size = 92},
            &parent);
        // The controller clamps and rounds what it sends, and a newer value for the same setting replaces
        // one still waiting: every step of a drag goes out as it is.
        const auto write = [this, which = layout.dial](double v) {
            if (!model_) return;
            ShureMV7Controller& controller = *model_->controller();
            // There is no default case: a Dial value without a case here would drop out of the
            // switch and send nothing.
            switch (which) {
                case Dial::gain: return controller.setInputGain(v);
                case Dial::mix: return controller.setMonitorMix(v);
                case Dial::headphones: return controller.setMonitorVolume(v);
            }
        };
        // Moving and letting go share one path, so the microphone follows during the drag instead
        // of waiting for its end.
        dial->onMove = write;
        dial->onCommit = write;
        dials_[i] = dial;
        dialRow->addWidget(dial, 0, Qt::AlignTop);
    }
    dialRow->addStretch(1);
    column->addLayout(dialRow);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    eq_ = new InspectorSegments("EQ", segments(eqSegments()), false);
    eq_->fillWidth();
    eq_->onChoose = [this](const std::string& value) {
        // One segment stands for two settings: eqOf() splits its index into high-pass and
        // presence, which go out in one call, and eqValue() supplies the index again in
        // showModel(). std::stoi would throw on a value that is no number, so the values must keep
        // coming from segments().
        const EQ eq = eqOf(std::stoi(value));
        if (model_) model_->controller()->setEQ(eq.highPass, eq.presence);
    };
    rows->addWidget(new HardwareDSPControlRow(localized("EQ"), "slider.horizontal.3", eq_, true, &parent));
    compressor_ = new InspectorSegments(localized("Kompressor"), segments(compressorSegments()), false);
    compressor_->fillWidth();
    compressor_->onChoose = [this](const std::string& value) {
        // The index is sent as the setting itself: the first segment sends 0, the second 1.
        if (model_) model_->controller()->setCompressor(std::stoi(value));
    };
    rows->addWidget(new HardwareDSPControlRow(localized("Kompressor"), "waveform.path.ecg", compressor_, true, &parent));
    // The switch has no text of its own because the row shows the title, so a screen reader needs
    // the accessible name set below.
    limiter_ = new InspectorSwitch("", false);
    limiter_->setAccessibleName(uiText("Limiter"));
    // Connected to clicked, not toggled: Qt does not emit clicked for setChecked(), so showing the
    // model's state in showModel() sends nothing back to the microphone.
    connect(limiter_, &QAbstractButton::clicked, this, [this](bool on) {
        if (model_) model_->controller()->setLimiter(on);
    });
    rows->addWidget(new HardwareDSPControlRow(localized("Limiter"), "waveform.badge.minus", limiter_, false, &parent));
    autoLevel_ = new InspectorSwitch("", false);
    autoLevel_->setAccessibleName(uiText("Auto-Pegel"));
    // On is the microphone's automatic level, off its manual gain.
    connect(autoLevel_, &QAbstractButton::clicked, this, [this](bool on) {
        if (model_) model_->controller()->setManualMode(!on);
    });
    rows->addWidget(new HardwareDSPControlRow(localized("Auto-Pegel"), "wand.and.stars", autoLevel_, false, &parent));
    identify_ = new QPushButton(uiText("LEDs blinken lassen"));
    identify_->setFont(FerrowaveBrand::systemFont(10.5));
    identify_->setToolTip(uiText("LEDs am Mikrofon blinken lassen"));
    // A single action with no state of its own, so showModel() has nothing to set for this button.
    connect(identify_, &QPushButton::clicked, this, [this] {
        if (model_) model_->controller()->identify();
    });
    rows->addWidget(new HardwareDSPControlRow(localized("Gerät finden"), "lightbulb", identify_, false, &parent));
    column->addLayout(rows);
}

// showModel() runs even when bind() finds the same model and returns early, so a refresh always
// brings the controls up to date, and a missing model hides the panel.
void MicrophoneDSPPanel::refresh() {
    bind(feed_.snapshot().hardwareDSPModel(uid_));
    showModel();
}

// Leaves the connections alone when the model is the same. Otherwise the old ones are dropped
// before the null check, so that none to the former model remains when there is no new one.
void MicrophoneDSPPanel::bind(std::shared_ptr<HardwareDSPStatusModel> model) {
    if (model == model_) return;
    model_ = std::move(model);
    stateChanged_.reset();
    statusChanged_.reset();
    errorChanged_.reset();
    if (!model_) return;
    // The values passed by the three signals are ignored: showModel() reads the whole model again,
    // so it does not matter which signal comes first.
    stateChanged_ = model_->stateChanged.connect([this](const MV7State&) { showModel(); });
    statusChanged_ = model_->statusChanged.connect([this](const DSPStatusSnapshot&) { showModel(); });
    errorChanged_ = model_->writeErrorChanged.connect([this](const std::optional<std::string>&) { showModel(); });
}

void MicrophoneDSPPanel::showModel() {
    setVisible(model_ != nullptr);
    if (!model_) return;
    const DSPLinkState& link = model_->status().linkState;
    const Content shown = content(link);
    // One value decides all three visibilities, so two blocks are never shown together.
    progress_->setVisible(shown == Content::progress);
    failure_->setVisible(shown == Content::failure);
    controls_->setVisible(shown == Content::controls);
    switch (shown) {
        // Progress and failure return here, which leaves the hidden controls with their last
        // values; they are set again once the link state calls for the controls.
        case Content::progress: progressText_->setText(qs(connectionText(link.state))); return;
        case Content::failure: failureText_->setText(qs(link.reason)); return;
        case Content::controls: break;
    }
    const MV7State& state = model_->state();
    // Applied to the row, not the label, so the warning symbol disappears with the text and no gap
    // is left above the dials.
    writeError_->parentWidget()->setVisible(model_->writeError().has_value());
    writeError_->setText(qs(model_->writeError().value_or("")));
    for (std::size_t i = 0; i < dials_.size(); ++i) dials_[i]->setValue(dialValue(dials()[i].dial, state));
    // Selects by the same text that segments() gave out: an eqValue() of 2 becomes "2", the third
    // segment.
    eq_->setShown(std::to_string(eqValue(state)));
    compressor_->setShown(std::to_string(state.compressor));
    limiter_->setChecked(state.limiter);
    // Inverted, as in the click handler: switching it on sends setManualMode(false), and a state
    // with manualMode false shows it on.
    autoLevel_->setChecked(!state.manualMode);
}

}  // namespace fw
