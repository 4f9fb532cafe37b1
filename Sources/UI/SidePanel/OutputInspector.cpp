// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/OutputInspector.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SidePanel/CollapsibleInspectorSection.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/InspectorRouteList.hpp"
#include "UI/SidePanel/InspectorSlider.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

namespace Rules = InspectorContentRules;

// A mini switch with its label in the system font at 11.
InspectorSwitch* miniSwitch(const std::string& label, QWidget* parent) {
    auto* toggle = new InspectorSwitch(label, true, parent);
    toggle->setFont(FerrowaveBrand::systemFont(11));
    return toggle;
}

}  // namespace

OutputInspector::OutputInspector(PatchViewFeed& feed, std::string uid, QWidget* parent)
    : InspectorContent(parent), feed_(feed), store_(feed.store()), uid_(std::move(uid)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // Runs before the route section is added. The mix block goes in at index 0, so a later rebuild
    // also lands above the list.
    build();
    // The list starts folded for every output: a new output makes a new inspector.
    routesSection_ = new CollapsibleInspectorSection(
        routesTitle(),
        [this](QWidget* parent) {
            // The section calls this to make its body. routes_ is a QPointer, so it is null until
            // then and turns null by itself when the list is deleted.
            routes_ = new InspectorRouteList(
                feed_,
                [this] {
                    // The snapshot is read anew each time the list asks for its rows, so the
                    // closure holds no route data that could grow stale.
                    const PatchSnapshot& patch = feed_.snapshot();
                    std::vector<InspectorRouteList::Row> rows;
                    for (const RouteConfig& route : Rules::outputRoutes(patch, uid_))
                        rows.push_back({route, {.title = std::nullopt,
                                                .detail = Rules::pairDetail(patch, uid_, route.toPair),
                                                .titleIcon = std::nullopt}});
                    return rows;
                },
                localized("Dieser Output hat noch keine Route."), parent);
            return routes_.data();
        },
        this);
    column->addWidget(routesSection_);
    // build() leaves the values blank; this first pass fills them in.
    refresh();
}

InspectorRouteList* OutputInspector::routes() const { return routes_.data(); }

std::string OutputInspector::routesTitle() const {
    // The format takes %lld, so the count is cast to exactly that type.
    return localizedFormat("EINGEHENDE ROUTEN · %lld", static_cast<long long>(Rules::outputRoutes(feed_.snapshot(), uid_).size()));
}

// Makes the whole mix block anew. It records the blocks it builds for, which refresh() compares
// with the patch to decide whether another rebuild is needed.
void OutputInspector::build() {
    blocks_ = Rules::outputBlocks(feed_.snapshot(), uid_);
    if (mixBody_) {
        // Deletion waits for the event loop, so the old body is hidden now to keep it from showing
        // beside the new one. Deleting it at once could pull a control away while its own handler
        // is still running.
        mixBody_->hide();
        mixBody_->deleteLater();
    }
    // These controls went with the old body and are made again only if their block is present.
    // refresh() tests each for null, so a pointer left over here would lead it to a deleted
    // widget.
    hold_ = exclusive_ = nullptr;
    airPlay_ = nullptr;

    mixBody_ = new QWidget(this);
    auto* column = new QVBoxLayout(mixBody_);
    column->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* section = SidePanelControls::section(*column, localized("OUTPUT-MIX"), mixBody_);

    auto* mixRow = new QHBoxLayout;
    mixRow->addWidget(SidePanelControls::label(localized("Mix-Gain"), 11, mixBody_));
    mix_ = new InspectorSlider(0, 1, false, mixBody_);
    // The fixed width keeps the slider's length steady while the percentage gains or loses a
    // digit.
    mixText_ = SidePanelControls::valueText(42, Qt::AlignHCenter, mixBody_);
    // Heard and shown as it moves, stored once when let go.
    mix_->onMove = [this](double v) {
        store_.preview({.of = GraphStore::Preview::Of::sinkMix, .uid = uid_, .gain = static_cast<float>(v)});
        mixText_->setText(qs(Rules::percentText(v)));
    };
    // Letting go writes the gain to the store, while onCancel below only ends the preview and
    // stores nothing.
    mix_->onCommit = [this](double v) { store_.setSinkMixGain(uid_, static_cast<float>(v)); };
    mix_->onCancel = [this] { store_.endGainPreview(); };
    mixRow->addWidget(mix_, 1);
    mixRow->addWidget(mixText_);
    section->addLayout(mixRow);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->setSpacing(10);
    rangeRow->addWidget(SidePanelControls::label(localized("Regelbereich"), 11, mixBody_));
    // The values "1" and "2" must stay equal to the numbers refresh() turns into text, or no
    // segment would be marked.
    range_ = new InspectorSegments(localized("Regelbereich"),
                                   {{localized("bis 100 %"), "1"}, {localized("bis 200 %"), "2"}}, false, mixBody_);
    range_->setFixedWidth(190);
    range_->onChoose = [this](const std::string& value) {
        // "2" sets the scale to 2.0; anything else sets it to 1.0.
        edit(feed_, [&] { store_.setSinkGainScale(uid_, value == "2" ? 2.0f : 1.0f); });
    };
    rangeRow->addWidget(range_);
    rangeRow->addStretch(1);
    section->addLayout(rangeRow);

    if (blocks_.airPlay) {
        // Left without text here; refresh() writes the line from the patch.
        airPlay_ = new QLabel(mixBody_);
        airPlay_->setFont(FerrowaveBrand::mono(10));
        SidePanelControls::setTextColor(*airPlay_, Color::fwMuted());
        section->addWidget(airPlay_);
        section->addWidget(SidePanelControls::note(
            localized("Der Regler stellt die Lautstärke des Lautsprechers. Verbunden wird bei Ton, nach 10 s Stille "
                      "wieder getrennt. Übernimmt ein anderes Gerät (iPhone, Sonos-App), bleibt die Karte „belegt“ "
                      "bis zum nächsten Ton nach einer Pause."),
            mixBody_));
    }
    if (blocks_.holdRate) {
        hold_ = miniSwitch(localized("48 kHz halten"), mixBody_);
        // On stores 48000.0, off stores an empty optional. The signal is clicked, which
        // setChecked() does not send, so refresh() can set the switch without writing back to the
        // store.
        connect(hold_, &QAbstractButton::clicked, this, [this](bool on) {
            edit(feed_, [&] { store_.setSinkHoldSampleRate(uid_, on ? std::optional(48000.0) : std::nullopt); });
        });
        section->addWidget(hold_, 0, Qt::AlignLeft);
        section->addWidget(SidePanelControls::note(
            localized("Springt das Headset ins Telefon-Profil (24 kHz), weil das System sein Mikro zur "
                      "Standard-Eingabe gemacht hat, legt Ferrowave die Eingabe aufs eingebaute Mikro zurück und "
                      "stellt 48 kHz wieder her."),
            mixBody_));
    }
    if (blocks_.exclusive) {
        exclusive_ = miniSwitch(localized("Exklusiv, wenn verbunden"), mixBody_);
        connect(exclusive_, &QAbstractButton::clicked, this,
                [this](bool on) { edit(feed_, [&] { store_.setSinkExclusive(uid_, on); }); });
        section->addWidget(exclusive_, 0, Qt::AlignLeft);
        section->addWidget(SidePanelControls::note(
            localized("Sobald dieses Gerät verbunden ist, schaltet Ferrowave alle anderen Ausgänge dieses Patches "
                      "aus. Wird es getrennt, kommt der vorherige Stand zurück. Das virtuelle Gerät bleibt an."),
            mixBody_));
    }
    // The cast holds because the constructor installs a QVBoxLayout before it first calls build().
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, mixBody_);
}

void OutputInspector::refresh() {
    const PatchSnapshot& patch = feed_.snapshot();
    // A change in the set of blocks rebuilds first, so that the pointers used below belong to the
    // new body. When the set is the same, the widgets stay and only their values change.
    if (Rules::outputBlocks(patch, uid_) != blocks_) build();
    const float mix = patch.sinkMixGain(uid_);
    // A slider held shows where the user holds it.
    if (!mix_->isHeld()) {
        // The slider and its text are updated together. During a drag onMove writes the text, and
        // the stored mix would overwrite it with an older value.
        mix_->setShown(mix);
        mixText_->setText(qs(Rules::percentText(mix)));
    }
    // The segment number becomes text because the picker finds its segment by comparing strings.
    range_->setShown(std::to_string(Rules::rangeSegment(Rules::sinkGainScale(patch, uid_))));
    if (airPlay_) airPlay_->setText(qs(Rules::airPlayLine(patch, uid_)));
    if (hold_) hold_->setChecked(Rules::holdsSampleRate(patch, uid_));
    if (exclusive_) exclusive_->setChecked(Rules::isExclusive(patch, uid_));
    if (!routesSection_) return;
    // The count in the title is kept current even while the section is folded and there is no list
    // to refresh.
    routesSection_->setTitle(routesTitle());
    if (routes_) routes_->refresh();
}

}  // namespace fw
