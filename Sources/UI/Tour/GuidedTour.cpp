// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Tour/GuidedTour.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "Foundation/Localization.hpp"

namespace fw {
namespace {

// Keeps the guided tour's steps and the index of the one showing, and works out where its card
// goes; it draws nothing itself. Starting, moving and ending the tour all pass through
// setStepIndex, which signals stepChanged, and a listener then reads the step with current(). The
// placing functions hold no state, so the overlay can call them again whenever its size or a
// target changes. The table below pairs the targets with their text names for lookups both ways.
constexpr std::array<std::pair<TourTarget, std::string_view>, 8> rawTargets{{
    {TourTarget::deviceList, "deviceList"},
    {TourTarget::driverBadge, "driverBadge"},
    {TourTarget::viewMode, "viewMode"},
    {TourTarget::refresh, "refresh"},
    {TourTarget::transportAB, "transportAB"},
    {TourTarget::addSource, "addSource"},
    {TourTarget::addChain, "addChain"},
    {TourTarget::addOutput, "addOutput"},
}};

// Half the card's width and the room it needs above or below a spotlight.
constexpr double halfCard = 170;
constexpr double cardGap = 28;

}  // namespace

// A value that is not in the table gives an empty view. The names are string literals, so the
// returned view never dangles.
std::string_view toRaw(TourTarget target) {
    for (const auto& [value, raw] : rawTargets)
        if (value == target) return raw;
    return {};
}

std::optional<TourTarget> tourTargetFromRaw(std::string_view raw) {
    for (const auto& [value, name] : rawTargets)
        if (name == raw) return value;
    return std::nullopt;
}

// Made on the first call, which is also when its texts are localised; a language chosen later does
// not reach them.
GuidedTour& GuidedTour::shared() {
    static GuidedTour tour;
    return tour;
}

GuidedTour::GuidedTour() {
    const auto step = [](TourTarget target, std::string_view title, std::string_view text) {
        return TourStep{target, localized(title), localized(text)};
    };
    // The order here is the order of the tour, and the length of this list sets where it ends and
    // the total in the counter.
    steps_ = {
        step(TourTarget::deviceList, "Deine virtuellen Geräte",
             "Hier leben deine Signalwege. Der Power-Knopf startet und stoppt ein Gerät, + legt ein neues an. Jedes "
             "Gerät erscheint in OBS, Zoom & Co. als eigenes Audio-Gerät."),
        step(TourTarget::driverBadge, "Treiber-Status",
             "Grün heißt: der Audiotreiber läuft. Gelb oder rot? Ein Klick lädt ihn neu oder installiert ihn — mehr "
             "musst du nie tun."),
        step(TourTarget::viewMode, "Drei Ansichten",
             "Vertikaler Flow, horizontaler Flow oder Matrix — immer dieselben Karten, Kabel und Routen, nur der "
             "Blickwinkel wechselt."),
        step(TourTarget::refresh, "Geräte neu einlesen",
             "Liest die Audio-Geräteliste neu ein — zum Beispiel, nachdem du ein USB-Gerät angesteckt hast."),
        step(TourTarget::transportAB, "A/B-Vergleich",
             "B = Clean, das Signal läuft durch deine Filter. Ein Klick schaltet auf A = Roh (Bypass) — so hörst du "
             "sofort, was deine Ketten bringen."),
        step(TourTarget::addSource, "Quellen hinzufügen",
             "Mit + kommt eine Quelle dazu: dein Mikrofon, ein Interface oder das Audio einer einzelnen App. Jede "
             "Quelle hat Regler, Mute und eigene Kette."),
        step(TourTarget::addChain, "Filter-Ketten",
             "Hier legst du Filter-Ketten an: kuratierte Ein-Regler-Filter wie Ausgleich oder Wärme — oder jedes "
             "installierte Plug-in."),
        step(TourTarget::addOutput, "Ausgänge",
             "Mit + hört ein Ziel mit: Kopfhörer, Boxen — auch mehrere gleichzeitig. Kanal-Paare liefern getrennte "
             "Spuren für OBS oder deine DAW."),
    };
}

// The index is stored before the signal, so listeners already see the new step. It is not
// range-checked here: current() answers null for an index outside the list.
void GuidedTour::setStepIndex(std::optional<int> index) {
    if (index == stepIndex_) return;
    stepIndex_ = index;
    stepChanged();
}

// The pointer leads into steps_, which is filled only in the constructor, so it holds as long as
// the tour does.
const TourStep* GuidedTour::current() const {
    if (!stepIndex_ || *stepIndex_ < 0 || *stepIndex_ >= static_cast<int>(steps_.size())) return nullptr;
    return &steps_[static_cast<std::size_t>(*stepIndex_)];
}

// With eight steps, index 6 goes to 7, and index 7 goes to none because 8 is not below 8.
void GuidedTour::next() {
    if (!stepIndex_) return;
    setStepIndex(*stepIndex_ + 1 < static_cast<int>(steps_.size()) ? std::optional<int>(*stepIndex_ + 1)
                                                                   : std::nullopt);
}

void GuidedTour::back() {
    if (!stepIndex_ || *stepIndex_ < 1) return;
    setStepIndex(*stepIndex_ - 1);
}

QRectF GuidedTour::spotlight(const QRectF& target) { return target.adjusted(-7, -7, 7, 7); }

// Below needs more than 150 free under the spotlight, above more than 150 over it. A spotlight
// from 0 to 240 across and 0 to 700 down in a 1000 × 700 overlay has neither, so the card goes
// right: its centre is 240 + 170 + 28 = 438, its left edge 268.
QPointF GuidedTour::cardCentre(QSizeF overlay, std::optional<QRectF> spotlight) {
    const double width = overlay.width(), height = overlay.height();
    QPointF centre(width / 2, height / 2);
    if (spotlight) {
        const QRectF& s = *spotlight;
        if (height > s.bottom() + 150) centre = {s.center().x(), s.bottom() + 108};
        else if (s.top() - 150 > 0) centre = {s.center().x(), s.top() - 108};
        else if (width > s.right() + halfCard + cardGap) centre = {s.right() + halfCard + cardGap, height / 2};
        else centre = {s.left() - halfCard - cardGap, height / 2};
    }
    // 186 is half the card plus a margin of 16. The upper limit is applied last, so it wins when
    // the overlay is too small for both.
    return {std::min(width - halfCard - 16, std::max(centre.x(), 186.0)), std::min(height - 110, std::max(centre.y(), 110.0))};
}

std::string GuidedTour::counter(int index, int count) {
    return std::to_string(index + 1) + "/" + std::to_string(count);
}

}  // namespace fw
