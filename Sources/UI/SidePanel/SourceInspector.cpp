// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/SourceInspector.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "App/Ducking/DuckCoordinator.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/SidePanel/DuckingRuleEditor.hpp"
#include "UI/SidePanel/EchoCancellationSection.hpp"
#include "UI/SidePanel/InspectorDial.hpp"
#include "UI/SidePanel/InspectorRouteList.hpp"
#include "UI/SidePanel/InspectorSlider.hpp"
#include "UI/SidePanel/MicrophoneDSPPanel.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

namespace Rules = InspectorContentRules;

// The values double as keys: onChoose compares with "2", and refresh() shows the segment whose
// value equals the text of rangeSegment(), so all three must change together.
std::vector<InspectorSegments::Segment> rangeSegments() {
    return {{localized("bis 100 %"), "1"}, {localized("bis 200 %"), "2"}};
}

}  // namespace

SourceInspector::SourceInspector(PatchViewFeed& feed, std::string uid, QWidget* parent)
    : InspectorContent(parent), feed_(feed), store_(feed.store()), weakStore_(store_.weakRef()), uid_(std::move(uid)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // build() adds the body to this widget's layout, so the column above has to be in place first.
    build();
}

SourceInspector::~SourceInspector() {
    // A drag cut short by the panel closing leaves the stored gain playing.
    if (dial_ && dial_->isDragging())
        if (GraphStore* store = weakStore_.get()) store->endGainPreview();
}

const PatchEndpoint* SourceInspector::source() const { return feed_.snapshot().source(uid_); }

// Builds the body anew from the sections the snapshot calls for. refresh() comes here when that
// set changes, and the call of refresh() at the end fills the new controls with the values of the
// patch.
void SourceInspector::build() {
    // Stored before the controls are made since refresh() compares against it; with the old set
    // still here, the call at the end would lead back into build() without end.
    sections_ = Rules::sourceSections(feed_.snapshot(), uid_);
    if (dial_ && dial_->isDragging()) store_.endGainPreview();
    if (body_) {
        body_->hide();
        // deleteLater() keeps the old widgets alive until control is back in the event loop, so a
        // rebuild set off by one of their own signals does not destroy the sender while it is
        // still running. Until then the old body is hidden.
        body_->deleteLater();
    }
    // The section methods create only the controls the source calls for, and refresh() reads null
    // as absent. A pointer left from the old body would pass that test and dangle once the body is
    // deleted.
    dial_ = nullptr;
    active_ = mute_ = levelling_ = nullptr;
    range_ = nullptr;
    headphone_ = target_ = nullptr;
    headphoneText_ = targetText_ = routesHeading_ = nullptr;
    routes_ = nullptr;
    // These callbacks hold bare pointers to panels in the old body, so they must go with it.
    sectionRefreshes_.clear();

    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (sections_.source) addSourceSection(*column);
    // The hardware panel takes precedence: when both flags are set, no headphone slider is made
    // here and headphone_ stays null.
    if (sections_.hardwareDSP)
        addHardwareDSPSection(*column);
    else if (sections_.headphone)
        addHeadphoneSection(*column);
    if (sections_.deviceInput) addDeviceInputSections(*column);
    if (sections_.source) addLevellingSection(*column);
    addRoutesSection(*column);
    layout()->addWidget(body_);
    refresh();
}

void SourceInspector::addSourceSection(QVBoxLayout& column) {
    QVBoxLayout* section = SidePanelControls::section(column, localized("QUELLE"), body_);
    auto* levels = new QHBoxLayout;
    levels->setSpacing(34);
    dial_ = new InspectorDial({.label = localized("Mix-Gain"),
                               .range = {0, 2},
                               .resetValue = 1,
                               .valueText = [](double v) { return gainPercentText(static_cast<float>(v)); },
                               .symbol = std::nullopt,
                               .size = 78},
                              body_);
    // A drag is heard as it goes and stored once when it ends.
    dial_->onMove = [this](double v) {
        store_.preview({.of = GraphStore::Preview::Of::source, .uid = uid_, .gain = static_cast<float>(v)});
    };
    dial_->onCommit = [this](double v) { store_.setSourceGain(uid_, static_cast<float>(v)); };
    levels->addWidget(dial_, 0, Qt::AlignVCenter);
    auto* switches = new QVBoxLayout;
    switches->setSpacing(16);
    // The two switches stand together beside the dial's middle.
    switches->addStretch(1);
    active_ = new InspectorSwitch(localized("Aktiv"), false, body_);
    // The toggles flip what the store holds; the switch then shows what it holds, also after a refusal.
    connect(active_, &QAbstractButton::clicked, this, [this] { edit(feed_, [this] { store_.toggleSourceEnabled(uid_); }); });
    switches->addWidget(active_, 0, Qt::AlignLeft);
    mute_ = new InspectorSwitch(Rules::sourceMuteLabel(feed_.snapshot(), uid_), false, body_);
    connect(mute_, &QAbstractButton::clicked, this,
            [this] { edit(feed_, [this] { Rules::toggleSourceMute(feed_.snapshot(), store_, uid_); }); });
    switches->addWidget(mute_, 0, Qt::AlignLeft);
    switches->addStretch(1);
    levels->addLayout(switches);
    levels->addStretch(1);
    section->addLayout(levels);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->setSpacing(10);
    rangeRow->addWidget(SidePanelControls::label(localized("Regelbereich"), 11, body_));
    range_ = new InspectorSegments(localized("Regelbereich"), rangeSegments(), false, body_);
    range_->setFixedWidth(190);
    range_->onChoose = [this](const std::string& value) {
        edit(feed_, [&] { store_.setSourceGainScale(uid_, value == "2" ? 2.0f : 1.0f); });
    };
    rangeRow->addWidget(range_);
    rangeRow->addStretch(1);
    section->addLayout(rangeRow);
}

void SourceInspector::addHeadphoneSection(QVBoxLayout& column) {
    QVBoxLayout* section = SidePanelControls::section(column, localized("HARDWARE"), body_);
    section->setSpacing(5);
    auto* top = new QHBoxLayout;
    auto* symbol = new QLabel(body_);
    symbol->setPixmap(Symbols::icon("headphones", GraphUITheme::Drawer::primaryText(), 11).pixmap(11, 11));
    top->addWidget(symbol);
    auto* caption = SidePanelControls::label(localized("Kopfhörer"), 11, body_);
    caption->setFont(FerrowaveBrand::systemFont(11, QFont::Medium));
    top->addWidget(caption);
    top->addStretch(1);
    headphoneText_ = SidePanelControls::valueText(42, Qt::AlignRight, body_);
    SidePanelControls::setTextColor(*headphoneText_, GraphUITheme::Drawer::secondaryText());
    top->addWidget(headphoneText_);
    section->addLayout(top);
    headphone_ = new InspectorSlider(0, 1, true, body_);
    // Heard and shown as it moves, published once when let go.
    headphone_->onMove = [this](double v) {
        store_.preview({.of = GraphStore::Preview::Of::inputHeadphoneVolume,
                        .uid = uid_,
                        .gain = static_cast<float>(v)});
        // The text is written here because refresh() leaves slider and text alone while the slider
        // is held.
        headphoneText_->setText(qs(Rules::percentText(v)));
    };
    headphone_->onCommit = [this](double v) { store_.setInputHeadphoneVolume(uid_, static_cast<float>(v)); };
    // Cut short, the device goes back to the volume the patch holds.
    headphone_->onCancel = [this] {
        store_.preview({.of = GraphStore::Preview::Of::inputHeadphoneVolume,
                        .uid = uid_,
                        .gain = Rules::headphoneVolume(feed_.snapshot(), uid_)});
    };
    section->addWidget(headphone_);
}

void SourceInspector::addHardwareDSPSection(QVBoxLayout& column) {
    auto* panel = new MicrophoneDSPPanel(feed_, ElementRef::source(uid_), body_);
    // The panel is a child of body_, so the captured pointer holds until build() replaces the body
    // and clears this list.
    sectionRefreshes_.push_back([panel] { panel->refresh(); });
    column.addWidget(panel);
}

void SourceInspector::addDeviceInputSections(QVBoxLayout& column) {
    auto* ducking = new DuckingRuleEditor(feed_, ElementRef::source(uid_), DuckCoordinator::shared(), body_);
    auto* echo = new EchoCancellationSection(feed_, ElementRef::source(uid_), body_);
    sectionRefreshes_.push_back([ducking] { ducking->refresh(); });
    sectionRefreshes_.push_back([echo] { echo->refresh(); });
    column.addWidget(ducking);
    column.addWidget(echo);
}

void SourceInspector::addLevellingSection(QVBoxLayout& column) {
    QVBoxLayout* section = SidePanelControls::section(column, localized("AUTO-PEGEL"), body_);
    section->setSpacing(10);
    levelling_ = new InspectorSwitch(localized("Automatisch pegeln"), true, body_);
    // The bool that clicked() carries is the state after the click. Only the switch is handed
    // over, with std::nullopt in the target's place; the slider's commit below does the reverse.
    connect(levelling_, &QAbstractButton::clicked, this,
            [this](bool on) { edit(feed_, [&] { store_.setSourceAGC(uid_, on, std::nullopt); }); });
    section->addWidget(levelling_, 0, Qt::AlignLeft);
    // Without this flag target_ and targetText_ stay null, which refresh() tests for. When the
    // flag changes, refresh() sees a different section set and rebuilds, so the row comes and goes
    // without the switch's handler having to do it.
    if (!sections_.levellingTarget) return;
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(SidePanelControls::label(localized("Ziel-Pegel"), 11, body_));
    target_ = new InspectorSlider(0.05, 0.8, false, body_);
    targetText_ = SidePanelControls::valueText(42, Qt::AlignRight, body_);
    // Levelled to as it moves, stored once when let go.
    target_->onMove = [this](double v) {
        store_.preview(
            {.of = GraphStore::Preview::Of::levellingTarget, .uid = uid_, .gain = static_cast<float>(v)});
        targetText_->setText(qs(Rules::percentText(v)));
    };
    target_->onCommit = [this](double v) { store_.setSourceAGC(uid_, std::nullopt, static_cast<float>(v)); };
    target_->onCancel = [this] { store_.endGainPreview(); };
    targetRow->addWidget(target_, 1);
    targetRow->addWidget(targetText_);
    section->addLayout(targetRow);
}

void SourceInspector::addRoutesSection(QVBoxLayout& column) {
    QVBoxLayout* section = SidePanelControls::section(column, "", body_);
    // The heading carries the number of routes, so refresh() writes its text; the label is kept
    // for that.
    routesHeading_ = SidePanelControls::sectionHeading(*section);
    // The list gets a function instead of a fixed set of routes, and each call of it reads the
    // snapshot anew.
    routes_ = new InspectorRouteList(
        feed_,
        [this] {
            const PatchSnapshot& patch = feed_.snapshot();
            return InspectorRouteList::towardOutputs(Rules::sourceRoutes(patch, uid_), patch);
        },
        localized("Diese Quelle hat noch keine direkte Route."), body_);
    section->addWidget(routes_);
}

void SourceInspector::refresh() {
    const PatchSnapshot& patch = feed_.snapshot();
    // Returning is enough, because build() ends by calling refresh() again, and sections_ then
    // matches.
    if (Rules::sourceSections(patch, uid_) != sections_) return build();
    const PatchEndpoint* s = source();
    // dial_ stands for the whole group of controls below: build() makes the two switches, the
    // range picker and the levelling switch under the same flag, so one test covers them.
    if (s && dial_) {
        dial_->setValue(s->gainL);
        active_->setChecked(s->enabled);
        mute_->setText(qs(Rules::sourceMuteLabel(patch, uid_)));
        mute_->setChecked(Rules::sourceMuted(patch, uid_));
        range_->setShown(std::to_string(Rules::rangeSegment(s->gainScaleMax)));
        levelling_->setChecked(s->agcEnabled);
    }
    // A slider held shows where the user holds it.
    if (s && target_ && !target_->isHeld()) {
        target_->setShown(s->agcTarget);
        targetText_->setText(qs(Rules::percentText(s->agcTarget)));
    }
    if (headphone_ && !headphone_->isHeld()) {
        const float volume = Rules::headphoneVolume(patch, uid_);
        headphone_->setShown(volume);
        headphoneText_->setText(qs(Rules::percentText(volume)));
    }
    // No null test is needed: build() adds the routes section whatever sections_ says, so heading
    // and list exist even when the source itself is gone.
    routesHeading_->setText(
        qs(localizedFormat("AUSGEHENDE ROUTEN · %lld", static_cast<long long>(Rules::sourceRoutes(patch, uid_).size()))));
    routes_->refresh();
    for (const auto& section : sectionRefreshes_) section();
}

std::vector<std::string> SourceInspector::headings() const {
    std::vector<std::string> result;
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        // An item is either a layout, as section() adds it, or a widget such as the ducking
        // editor. For a widget this is null, and the first item of its own layout is tried
        // instead.
        QLayout* box = item->layout();
        // The microphone's sections are widgets of their own, each with its section inside.
        if (QWidget* widget = item->widget(); !box && widget && !widget->isHidden() && widget->layout() &&
                                              widget->layout()->count() > 0)
            box = widget->layout()->itemAt(0)->layout();
        // An item that yields no vertical box, such as a hidden panel, gives a null cast and is
        // left out of the result.
        if (auto* section = qobject_cast<QVBoxLayout*>(box))
            result.push_back(utf8(SidePanelControls::sectionHeading(*section)->text()));
    }
    return result;
}

}  // namespace fw
