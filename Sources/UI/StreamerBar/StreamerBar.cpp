// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/StreamerBar/StreamerBar.hpp"

#include <QHBoxLayout>
#include <QMenu>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchModel/PatchChange.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/GraphCardStatusModule.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/MenuBar/PanelMenus.hpp"
#include "UI/Meters/HeldGain.hpp"
#include "UI/Meters/LiveLevels.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "UI/StreamerBar/StreamerBarRules.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using namespace StreamerBarRules;

// Builds the bar's widgets for one patch and keeps them in step with the store. Signals lead to
// refresh, which compares the freshly computed shape with the stored one: a difference rebuilds
// all widgets, otherwise updateParts refills the existing ones. Meter levels take a separate path
// through LiveLevels, which changes only the levels in a fader's model. Drags go through
// bindHeldGain, with the held value kept in an optional member that overrides the stored gain
// while it is set. The widget pointers are null while there is no patch, so code using them must
// check first.
std::string storedHeadphone() { return UserDefaults::standard().stringValue(headphoneKey).value_or(""); }

// The first two channel levels of the output, silence where there are none.
std::vector<float> stereo(const LevelModel& levels, const std::string& uid) {
    // Starting from two zeros keeps the result at two entries whatever the output reports: {0.4}
    // becomes {0.4, 0}, and an unknown uid gives {0, 0}.
    std::vector<float> channels{0, 0};
    if (const auto entry = levels.sinkLevels().find(uid); entry != levels.sinkLevels().end())
        for (std::size_t i = 0; i < 2 && i < entry->second.size(); ++i) channels[i] = entry->second[i];
    return channels;
}

// A section's tile: the value as percent and decibels, and the mute as its action.
GraphCardStatusModule::Model tile(std::string label, double percentOf, double decibelsOf, bool muted, std::string unmuteHelp,
                                  std::string muteHelp, std::function<void()> toggle) {
    // Percent and decibels come from separate values because the stream fader's position is not
    // its gain. On the cube-root taper a gain of 0.5 reads "79 %" beside "-6.0 dB".
    return {.label = std::move(label),
            .primary = percentText(percentOf),
            .secondary = decibelText(decibelsOf),
            .activeSymbol = "speaker.wave.2.fill",
            .inactiveSymbol = "speaker.slash.fill",
            .actionActive = !muted,
            .activeColor = Color::fwRun(),
            .inactiveColor = Color::fwAlert(),
            .actionHelp = muted ? std::move(unmuteHelp) : std::move(muteHelp),
            .showsAction = true,
            .surfaceOpacity = 0.22,
            .onAction = std::move(toggle)};
}

}  // namespace

StreamerBar::StreamerBar(DevicesStore& devices, QWidget* parent) : QWidget(parent), devices_(devices) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(18, 10, 18, 10);
    row_->setSpacing(14);
    // The first build runs before any signal is connected, so the handlers find shape_ and the
    // widgets already set.
    rebuild();
    // The list, the selection and which patches run decide the patch.
    subscriptions_.push_back(devices_.patchInserted.connect([this](std::size_t) { refresh(); }));
    subscriptions_.push_back(devices_.patchRemoved.connect([this](std::size_t) { refresh(); }));
    subscriptions_.push_back(devices_.patchMoved.connect([this](std::size_t, std::size_t) { refresh(); }));
    subscriptions_.push_back(devices_.selectedIDChanged.connect([this](const auto&) { refresh(); }));
    subscriptions_.push_back(
        devices_.patchChanged.connect([this](const UUID& id, const PatchChange& change) { apply(id, change); }));
}

void StreamerBar::apply(const UUID& patch, const PatchChange& change) {
    using Property = PatchChange::Property;
    // This applies to any patch, not just the one shown: with nothing selected, a patch that
    // starts or stops can change which one the bar controls.
    if (change.contains(Property::running)) {
        refresh();
        return;
    }
    // Other patches' outputs are not on the bar, so only the shown patch counts here. A change of
    // sinks may add or remove the headphone section or the picker, which is why this goes through
    // refresh and not straight to updateParts.
    if (shape_.patch == patch && (change.contains(Property::sinks) || change.contains(Property::routes) ||
                                  change.contains(Property::outputControls))) {
        refresh();
        return;
    }
    // Any patch's microphones decide the mute button.
    if (mic_ && change.contains(Property::sources)) updateMic();
}

StreamerBar::~StreamerBar() = default;

// Worked out anew at each call, so it follows the list and selection without a cached pointer. The
// result belongs to the device list; callers must not delete it. If the selected patch is not in
// the list, the index stays empty and chosenPatch falls back: running {false, true} gives the
// second patch.
GraphStore* StreamerBar::store() const {
    std::optional<std::size_t> selected;
    std::vector<bool> running;
    const auto& patches = devices_.devices();
    const GraphStore* selectedPatch = devices_.selected();
    for (std::size_t i = 0; i < patches.size(); ++i) {
        running.push_back(patches[i]->isRunning());
        if (patches[i].get() == selectedPatch) selected = i;
    }
    const auto index = chosenPatch(selected, running);
    return index ? patches[*index].get() : nullptr;
}

// Reads the stored headphone choice each time, so a new choice shows up as a changed shape. The
// own device is filtered out first; a patch with its own device and one other output therefore
// gets a headphone section but no picker.
StreamerBar::Shape StreamerBar::shape() const {
    const GraphStore* patch = store();
    if (!patch) return {};
    const auto sinks = hardwareSinks(patch->sinks(), patch->ownDeviceUID());
    const auto phones = headphoneSink(sinks, storedHeadphone());
    return {patch->id(), phones ? std::optional(phones->uid) : std::nullopt, sinks.size() >= 2};
}

// Updating in place keeps the fader widgets alive, so a value change arriving during a drag does
// not take the fader away from under the pointer.
void StreamerBar::refresh() {
    if (shape() != shape_)
        rebuild();
    else
        updateParts();
}

void StreamerBar::rebuild() {
    // Parts may go while their own gesture still runs (a click that switches the patch): they leave after it.
    for (QWidget* part : parts_) {
        // deleteLater acts only once control is back in the event loop, so the old part is hidden
        // now to keep it from showing beside its replacement.
        part->hide();
        part->deleteLater();
    }
    // The loop below deletes only the layout's items; the widgets they refer to are already
    // scheduled for deletion above.
    parts_.clear();
    while (QLayoutItem* item = row_->takeAt(0)) delete item;
    // The old widgets are about to go, so every pointer is cleared before the early return below.
    // Without a patch they stay null, and the accessors return null.
    mic_ = nullptr;
    streamFader_ = phonesFader_ = nullptr;
    streamTile_ = phonesTile_ = nullptr;
    picker_ = nullptr;
    // Stored before the early return, so that an empty bar also has a matching shape and refresh
    // rebuilds it as soon as a patch appears.
    shape_ = shape();
    GraphStore* patch = store();
    if (!patch) return;

    const auto add = [this](QWidget* part, int stretch = 0) {
        parts_.push_back(part);
        row_->addWidget(part, stretch);
    };
    mic_ = new PanelButton({}, [this] { devices_.toggleHardwareMute(); }, this);
    mic_->setFixedSize(34, 34);
    add(mic_);

    // The stack is taken by reference so that the member pointer is set for updateSections. The
    // uid is copied into the level callback, which outlives this call; a different headphone
    // changes the shape and so gets a new fader.
    const auto fader = [this, patch, &add](const std::string& uid, HorizontalMeterVolumeStack*& stack) {
        stack = new HorizontalMeterVolumeStack({.levels = {0, 0}, .labels = {"L", "R"}});
        stack->setMinimumWidth(140);
        auto* live = new LiveLevels(patch->levels(), stack, [stack, uid](const LevelModel& levels) {
            // Starts from the current model and replaces only the levels, so the line, colours and
            // drag handlers set by updateSections survive. updateSections does the reverse and
            // keeps the levels.
            MeterStripModel model = stack->model();
            model.levels = stereo(levels, uid);
            stack->setModel(std::move(model));
        }, this);
        // Only the faders get a stretch, so they share the spare width while the buttons and tiles
        // take none of it.
        add(live, 1);
    };
    fader(patch->ownDeviceUID(), streamFader_);
    streamTile_ = new GraphCardStatusModule({}, this);
    add(streamTile_);
    if (shape_.headphone) {
        fader(*shape_.headphone, phonesFader_);
        phonesTile_ = new GraphCardStatusModule({}, this);
        add(phonesTile_);
        if (shape_.picker) {
            // The menu is made on each click, so it lists the outputs present at that moment.
            picker_ = new PanelButton({.symbol = "chevron.up.chevron.down",
                                       .symbolSize = 7,
                                       .color = Color::fwMuted(),
                                       .toolTip = uiText("Kopfhörer-Ausgang wählen")},
                                      [this] { popUpMenu(*picker_, makePickerMenu()); }, this);
            picker_->setFixedSize(14, 22);
            add(picker_);
        }
    }
    // The parts were created with empty looks and models; this gives them their first content.
    updateParts();
}

void StreamerBar::updateParts() {
    // Without a patch there is no mute button, and updateMic uses mic_ unchecked.
    if (!store()) return;
    updateMic();
    updateSections();
}

void StreamerBar::updateMic() {
    const bool micsMuted = devices_.hardwareSourcesMuted();
    mic_->setLook({.symbol = micsMuted ? "mic.slash.fill" : "mic.fill",
                   .symbolSize = 14,
                   .color = micsMuted ? QColor(Qt::white) : Color::fwPaper(),
                   .border = PanelButton::Border::circle,
                   .borderColor = micsMuted ? Color::fwAlert() : Color::withOpacity(Color::fwMuted(), 0.5),
                   .fill = micsMuted ? Color::fwAlert() : Color::withOpacity(Qt::white, 0.1),
                   .toolTip = uiText("Alle Mikrofone stumm (Cough, Strg+Alt+M)")});
}

void StreamerBar::updateSections() {
    // Checked again here because a drag's redraw callback calls this directly, without passing
    // through updateParts.
    GraphStore* patch = store();
    if (!patch) return;
    const bool linear = GainTaper::isLinear();

    const std::string own = patch->ownDeviceUID();
    // A fader being dragged shows what is heard; the store takes it when let go.
    const float g = streamPreview_.value_or(patch->pairGain(own, 0));
    const bool sm = patch->isPairMuted(own, 0);
    const double p = streamPosition(g, linear);
    // The fader may reach beyond unity, so the line stands at position divided by range. With a
    // range of 2, position 1 is drawn at half the fader, and streamGain maps fraction 0.5 back to
    // position 1.
    const double range = GainTaper::faderRange(patch->gainScale(own));
    MeterStripModel stream = streamFader_->model();
    stream.on = patch->isRunning() && !sm;
    stream.lineFracs = {p / range, p / range};
    // Above unity the colours stay at full scale while the line goes on rising; a mute sets them
    // to 0 without moving the line.
    stream.colorScales = sm ? std::vector<double>{0, 0} : std::vector<double>{std::min(p, 1.0), std::min(p, 1.0)};
    stream.lineColor = Color::fwAccent();
    stream.enabled = true;
    // The handlers outlive this call, so they capture the uid and the patch pointer by value,
    // never the locals by reference. They must be bound before setModel below, which hands the
    // finished model to the fader.
    bindHeldGain(
        stream, *patch, streamPreview_, [this] { updateSections(); },
        {.gainAt =
             [patch, own](double fraction) {
                 // Range and taper are read at each conversion, so a change after binding still
                 // counts.
                 return streamGain(fraction, patch->gainScale(own), GainTaper::isLinear());
             },
         .preview =
             [own](GraphStore& s, float gain) {
                 s.preview({.of = GraphStore::Preview::Of::pair, .uid = own, .pair = 0, .gain = gain});
             },
         .store = [own](GraphStore& s, float gain) { s.setPairGain(own, 0, gain); }});
    streamFader_->setToolTip(uiText("Stream-Mix (Kanal 1 & 2) — das bekommt OBS"));
    streamFader_->setModel(std::move(stream));
    // The toggle reads the mute when clicked and not the value captured at this update, so it
    // flips the state as it is then.
    streamTile_->setModel(tile(localized("STREAM"), p, g, sm, localized("Stream-Mix einschalten"),
                               localized("Stream-Mix stummschalten"),
                               [patch, own] { patch->setPairMuted(own, 0, !patch->isPairMuted(own, 0)); }));

    // The patch may have no output besides its own device; then only the stream section exists.
    if (!shape_.headphone || !phonesFader_) return;
    const std::string h = *shape_.headphone;
    const auto sinks = hardwareSinks(patch->sinks(), own);
    const auto phones = headphoneSink(sinks, storedHeadphone());
    const OutputControls phonesControls = patch->hardware().outputControlsOf(h);
    // An output that reports no volume is shown at full, and one that reports no mute is shown as
    // unmuted.
    const float v = phonesPreview_.value_or(phonesControls.volume.value_or(1.0f));
    const bool hm = phonesControls.muted.value_or(false);
    MeterStripModel headphone = phonesFader_->model();
    headphone.on = patch->isRunning() && !hm;
    // The device volume is itself the fader position, with no taper or range between them, so
    // gainAt below returns the fraction unchanged.
    headphone.lineFracs = {v};
    headphone.colorScales = hm ? std::vector<double>{0, 0} : std::vector<double>{1, 1};
    headphone.lineColor = Color::fwAccent();
    headphone.enabled = true;
    // Cut short, the device goes back to the volume it had.
    bindHeldGain(
        headphone, *patch, phonesPreview_, [this] { updateSections(); },
        {.gainAt = [](double fraction) { return static_cast<float>(fraction); },
         .preview =
             [h](GraphStore& s, float volume) {
                 s.preview({.of = GraphStore::Preview::Of::outputVolume, .uid = h, .gain = volume});
             },
         .store = [h](GraphStore& s, float volume) { s.setOutputVolume(h, volume); },
         .cancel =
             [h, held = phonesControls.volume](GraphStore& s) {
                 if (held) s.preview({.of = GraphStore::Preview::Of::outputVolume, .uid = h, .gain = *held});
             }});
    phonesFader_->setToolTip(uiText("Kopfhörer-Lautstärke (Hardware)"));
    phonesFader_->setModel(std::move(headphone));
    // The same value serves percent and decibels here: volume 0.5 reads "50 %" and "-6.0 dB". The
    // label falls back to the general word if no output is left.
    phonesTile_->setModel(tile(phones ? phonesLabel(*phones) : localized("KOPFHÖRER"), v, v, hm,
                               localized("Kopfhörer einschalten"), localized("Kopfhörer stummschalten"),
                               [patch, h] { patch->toggleOutputMute(h); }));
}

// The caller owns the menu. It is never null; without a patch or a headphone output it is just
// empty.
std::unique_ptr<QMenu> StreamerBar::makePickerMenu() {
    auto menu = std::make_unique<QMenu>();
    const GraphStore* patch = store();
    if (!patch || !shape_.headphone) return menu;
    const auto sinks = hardwareSinks(patch->sinks(), patch->ownDeviceUID());
    for (const PickerEntry& entry : pickerEntries(sinks, *shape_.headphone))
        menu->addAction(qs(entry.title), this, [this, uid = entry.uid] {
            // The choice must be stored before refresh, because shape reads it back from there. A
            // different output then changes the shape and rebuilds the bar; picking the current
            // one only updates it.
            UserDefaults::standard().set(headphoneKey, uid);
            refresh();
        });
    return menu;
}

}  // namespace fw
