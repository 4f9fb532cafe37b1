// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FerrowaveCore/Units/BuiltIn/EQBand.hpp"

namespace fw {
class EqualizerAU;
}

/// The rules of the equaliser editor, without a screen: its axes (log frequency 20 Hz … 20 kHz, gain
/// ±18 dB), where handles stand and which one a point hits, what a drag and the wheel make of a band,
/// and the band row's texts. The canvas and the row paint what these say.
namespace fw::EqualiserRules {

inline constexpr float fMin = 20.0f;
inline constexpr float fMax = 20000.0f;
inline constexpr float dbRange = EQBand::maxGainDB;
inline constexpr std::size_t maxBands = 8;
inline constexpr float qMin = 0.2f;
inline constexpr float qMax = 12.0f;
/// The width the editor asks of its panel.
inline constexpr double desiredCanvasWidth = 720;
/// The spectrum is read at the rate the patch publishes its meters, never faster.
inline constexpr std::chrono::milliseconds spectrumInterval{100};

struct Point {
    double x = 0;
    double y = 0;
};

// --- Axes --------------------------------------------------------------------------------------------

/// x of `frequency` on an area `width` wide (not clamped: below 20 Hz it lies left of the area).
double xOfFrequency(float frequency, double width);
/// The frequency at `x`, within 20 Hz … 20 kHz.
float frequencyAtX(double x, double width);
/// y of `gain`: 0 dB on the middle line, +18 dB at the top edge (not clamped).
double yOfGain(float gain, double height);
/// The gain at `y`, within ±18 dB.
float gainAtY(double y, double height);

// --- Handles and gestures ----------------------------------------------------------------------------

/// Whether the band's kind uses its gain (the passes do not).
bool usesGain(EQBand::Kind kind);
/// Where the band's handle stands in an area of `width` × `height`: at its frequency and gain (a pass
/// on the 0 dB line), kept inside the area so that a band beyond the axes can still be taken.
Point handleCentre(const EQBand& band, double width, double height);
/// How far from its centre a handle answers: its halo when selected, else its disc.
double handleHitRadius(bool selected);
/// The band whose handle `point` hits, the topmost (the last in band order) first.
std::optional<int> hitHandle(const std::vector<EQBand>& bands, std::optional<int> selected, Point point,
                             double width, double height);
/// The band moved to the pointer at `point`: frequency from x, gain from y (a pass keeps its gain); kind,
/// Q and enabled stay.
EQBand dragged(EQBand band, Point point, double width, double height);
/// Q after a wheel step `dy` (lines of a wheel, or a touchpad's points when `precise`): Q · (k · dy + 1)
/// with k 0.12 per line or 0.02 per point, then within 0.2 … 12.
float wheelQ(float q, double dy, bool precise);

// --- Band row texts ----------------------------------------------------------------------------------

/// "1.0k" from 1000 Hz on (one decimal, then k), else whole hertz ("440").
std::string freqLabel(float frequency);
/// The gain readout: sign, one decimal, " dB" ("+0.0 dB", "-18.0 dB").
std::string gainText(float gain);
/// The kinds in the picker's order, and their labels ("Glocke", "Bass", "Höhen", "Hochpass", "Tiefpass").
const std::vector<EQBand::Kind>& kinds();
std::string kindLabel(EQBand::Kind kind);
/// The hint of the row while no band is selected.
std::string hint();

// --- Editing -----------------------------------------------------------------------------------------

/// The editing of one equaliser's bands. The unit's band list is the one truth: every edit starts from
/// the unit's bands as they are now and hands the whole list back, so a change made elsewhere while the
/// editor is open (a scene, a preset) is never overwritten by an older copy; follow() shows such a
/// change. The unit is only watched: a unit that has gone makes every call do nothing.
/// Thread: main queue.
class Editing {
public:
    explicit Editing(std::weak_ptr<EqualizerAU> eq) : eq_(std::move(eq)) {}

    /// Coming on screen: the unit's bands (a unit without bands gets the defaults), nothing selected.
    void appear();
    /// Takes the unit's bands when they differ from those shown; a selection past the end goes. True when
    /// anything changed.
    bool follow();

    const std::vector<EQBand>& bands() const noexcept { return bands_; }
    std::optional<int> selected() const noexcept { return selected_; }
    /// The selected band's index when it names a band.
    std::optional<int> selectedBand() const noexcept;
    void select(std::optional<int> index) { selected_ = index; }
    bool canAdd() const noexcept { return bands_.size() < maxBands; }
    bool canRemove() const noexcept { return bands_.size() >= 2; }
    float sampleRate() const;

    /// Band `index` to the pointer, and selected.
    void drag(int index, Point point, double width, double height);
    /// A peak band of Q 1 appended at the frequency and gain, and selected; false with eight bands already.
    bool addBand(float frequency, float gain);
    /// addBand() at the frequency and gain of `point`.
    bool addBandAt(Point point, double width, double height);
    /// Removes band `index` and selects the band that took its place (or the new last one); false for
    /// the last band or an index past the end.
    bool removeBand(int index);
    /// The wheel's Q step on the selected band; false without a selected band.
    bool scrollQ(double dy, bool precise);
    void setKind(int index, EQBand::Kind kind);
    /// Q within 0.2 … 12.
    void setQ(int index, float q);
    void setEnabled(int index, bool enabled);

private:
    template <typename Change>
    bool edit(int index, Change change);
    void write();

    std::weak_ptr<EqualizerAU> eq_;
    std::vector<EQBand> bands_;
    std::optional<int> selected_;
};

}  // namespace fw::EqualiserRules
