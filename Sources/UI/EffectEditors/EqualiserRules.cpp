// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/EqualiserRules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "Foundation/Localization.hpp"

namespace fw::EqualiserRules {
namespace {

// Turns bands into places on the canvas and back, and carries out the edits of the unit's band
// list. Frequency maps to x on a logarithmic axis and gain to y around a middle line; handles, hit
// tests and drags build on these two pairs of functions. Editing keeps a copy of the unit's bands
// and a selection. An edit first refreshes that copy through follow(), then changes it and hands
// the whole list back.
const float logMin = std::log10(fMin);
const float logMax = std::log10(fMax);

}  // namespace

double xOfFrequency(float frequency, double width) {
    // Nothing sensible lies at or below 0 Hz: such a band stands far left.
    if (!(frequency > 0)) return -width;
    // The axis spans three decades: on a width of 720, 200 Hz stands at 240 and 2 kHz at 480.
    return width * (std::log10(frequency) - logMin) / (logMax - logMin);
}

float frequencyAtX(double x, double width) {
    const double t = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    // The edges are exact, whatever the rounding of the logarithms.
    if (t <= 0) return fMin;
    if (t >= 1) return fMax;
    const float f = std::pow(10.0f, logMin + (logMax - logMin) * static_cast<float>(t));
    // Near the ends the power can round to just outside the range, hence the second clamp.
    return std::clamp(f, fMin, fMax);
}

double yOfGain(float gain, double height) {
    // With a height of 360, +9 dB lies at y = 90 and -18 dB at y = 360.
    return height / 2 - (height / 2) * (gain / dbRange);
}

float gainAtY(double y, double height) {
    if (!(height > 0)) return 0;
    const double half = height / 2;
    return std::clamp(static_cast<float>(dbRange * (half - y) / half), -dbRange, dbRange);
}

bool usesGain(EQBand::Kind kind) {
    return kind != EQBand::Kind::highPass && kind != EQBand::Kind::lowPass;
}

Point handleCentre(const EQBand& band, double width, double height) {
    const double x = xOfFrequency(band.frequency, width);
    const double y = usesGain(band.kind) ? yOfGain(band.gainDB, height) : height / 2;
    // A value that is not finite puts the handle in the middle. The upper bound is raised to at
    // least 0 because std::clamp needs its bounds in order. A band at 10 Hz on a width of 720
    // comes out near -72 and is held at 0.
    const auto inside = [](double value, double extent) {
        return std::isfinite(value) ? std::clamp(value, 0.0, std::max(extent, 0.0)) : extent / 2;
    };
    return {inside(x, width), inside(y, height)};
}

double handleHitRadius(bool selected) { return selected ? 15 : 8; }

std::optional<int> hitHandle(const std::vector<EQBand>& bands, std::optional<int> selected, Point point,
                             double width, double height) {
    // The selected band has the wider radius but no precedence: a later band whose disc holds the
    // point wins even inside the selected one's halo.
    for (int i = static_cast<int>(bands.size()) - 1; i >= 0; --i) {
        const Point centre = handleCentre(bands[static_cast<std::size_t>(i)], width, height);
        const double radius = handleHitRadius(selected == i);
        if (std::hypot(point.x - centre.x, point.y - centre.y) <= radius) return i;
    }
    return std::nullopt;
}

EQBand dragged(EQBand band, Point point, double width, double height) {
    if (usesGain(band.kind)) band.gainDB = gainAtY(point.y, height);
    band.frequency = frequencyAtX(point.x, width);
    return band;
}

float wheelQ(float q, double dy, bool precise) {
    // The step scales with Q itself: dy = 1 by line takes Q 1 to 1.12 and Q 2 to 2.24, while dy =
    // -10 makes the factor -0.2 and ends at the lower limit.
    const double k = precise ? 0.02 : 0.12;
    const double next = static_cast<double>(q) * (k * dy + 1);
    // The upper limit first, so a factor at or below zero (or a value that is not finite) ends at 0.2.
    return std::max(std::min(static_cast<float>(next), qMax), qMin);
}

std::string freqLabel(float frequency) {
    if (frequency >= 1000) return fmt::format("{:.1f}k", frequency / 1000);
    return fmt::format("{:.0f}", frequency);
}

std::string gainText(float gain) { return fmt::format("{:+.1f} dB", gain); }

const std::vector<EQBand::Kind>& kinds() {
    using Kind = EQBand::Kind;
    static const std::vector<Kind> order{Kind::peak, Kind::lowShelf, Kind::highShelf, Kind::highPass, Kind::lowPass};
    return order;
}

std::string kindLabel(EQBand::Kind kind) {
    switch (kind) {
        case EQBand::Kind::peak: return localized("Glocke");
        case EQBand::Kind::lowShelf: return localized("Bass");
        case EQBand::Kind::highShelf: return localized("Höhen");
        case EQBand::Kind::highPass: return localized("Hochpass");
        case EQBand::Kind::lowPass: return localized("Tiefpass");
    }
    return {};
}

std::string hint() { return localized("Punkt wählen — Ziehen = Frequenz/Pegel, Scrollen = Güte."); }

// --- Editing -----------------------------------------------------------------------------------------

void Editing::appear() {
    selected_.reset();
    const auto eq = eq_.lock();
    if (!eq) return;
    bands_ = eq->bands();
    if (bands_.empty()) {
        bands_ = EQBand::defaults();
        // The defaults must reach the unit too, or the next follow() would find its empty list and
        // take them away again.
        eq->setBands(bands_);
    }
}

bool Editing::follow() {
    const auto eq = eq_.lock();
    if (!eq) return false;
    bool changed = false;
    if (auto current = eq->bands(); current != bands_) {
        bands_ = std::move(current);
        changed = true;
    }
    // The selection is a position, not a band. When a preset cuts three bands to two, a selection
    // of 2 is cleared, while a selection of 1 stays and names whatever band stands there now.
    if (selected_ && (*selected_ < 0 || static_cast<std::size_t>(*selected_) >= bands_.size())) {
        selected_.reset();
        changed = true;
    }
    return changed;
}

// select() stores any index unchecked, so the range is tested here.
std::optional<int> Editing::selectedBand() const noexcept {
    if (selected_ && *selected_ >= 0 && static_cast<std::size_t>(*selected_) < bands_.size()) return selected_;
    return std::nullopt;
}

float Editing::sampleRate() const {
    const auto eq = eq_.lock();
    const float rate = eq ? eq->eqSampleRate() : 0.0f;
    // Stands in 48 kHz when the unit is gone or reports no rate, so callers always get a positive
    // one.
    return rate > 0 ? rate : 48000.0f;
}

void Editing::write() {
    if (const auto eq = eq_.lock()) eq->setBands(bands_);
}

template <typename Change>
bool Editing::edit(int index, Change change) {
    // Tested separately because follow() returns false both for a missing unit and for an
    // unchanged list. The index is checked only after follow(), as the unit's list may have become
    // shorter.
    if (eq_.expired()) return false;
    follow();
    if (index < 0 || static_cast<std::size_t>(index) >= bands_.size()) return false;
    change(bands_[static_cast<std::size_t>(index)]);
    write();
    return true;
}

void Editing::drag(int index, Point point, double width, double height) {
    if (edit(index, [&](EQBand& band) { band = dragged(band, point, width, height); })) selected_ = index;
}

bool Editing::addBand(float frequency, float gain) {
    if (eq_.expired()) return false;
    follow();
    // Asked after follow(), so the limit counts the unit's present bands and not an older copy.
    if (!canAdd()) return false;
    bands_.push_back({EQBand::Kind::peak, frequency, gain, 1.0f, true});
    // Set before write(), so whatever runs during setBands() already finds the new band selected.
    selected_ = static_cast<int>(bands_.size()) - 1;
    write();
    return true;
}

bool Editing::addBandAt(Point point, double width, double height) {
    return addBand(frequencyAtX(point.x, width), gainAtY(point.y, height));
}

bool Editing::removeBand(int index) {
    if (eq_.expired()) return false;
    follow();
    if (!canRemove() || index < 0 || static_cast<std::size_t>(index) >= bands_.size()) return false;
    bands_.erase(bands_.begin() + index);
    // Removing 1 of four bands keeps 1, now the former third band; removing 3 leaves three bands
    // and selects 2.
    selected_ = std::min(static_cast<int>(bands_.size()) - 1, index);
    write();
    return true;
}

bool Editing::scrollQ(double dy, bool precise) {
    if (eq_.expired()) return false;
    follow();
    // Read after follow(), which may have cleared the selection.
    const auto index = selectedBand();
    return index && edit(*index, [&](EQBand& band) { band.q = wheelQ(band.q, dy, precise); });
}

void Editing::setKind(int index, EQBand::Kind kind) {
    edit(index, [&](EQBand& band) { band.kind = kind; });
}

void Editing::setQ(int index, float q) {
    edit(index, [&](EQBand& band) { band.q = std::clamp(q, qMin, qMax); });
}

void Editing::setEnabled(int index, bool enabled) {
    edit(index, [&](EQBand& band) { band.enabled = enabled; });
}

}  // namespace fw::EqualiserRules
