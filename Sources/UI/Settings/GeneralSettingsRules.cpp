// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/GeneralSettingsRules.hpp"

#include <cmath>
#include <cstdlib>

#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw::GeneralSettings {
namespace {

// Frames as milliseconds at 48 kHz; fmt formats without the locale, so the point stays a point.
double milliseconds(std::int64_t frames) { return static_cast<double>(frames) / 48.0; }

}  // namespace

// Looks for an exact match, unlike primePosition: 256 is found at index 2, while 384 matches no
// step and leaves the loop.
int ioPosition(std::int64_t storedFrames) {
    for (std::size_t i = 0; i < ioSteps.size(); ++i)
        if (ioSteps[i] == storedFrames) return static_cast<int>(i);
    // Position 0 is also that of the step 0, so only the caption, which gets the stored count
    // itself, tells an unlisted count from the automatic setting.
    return 0;
}

int primePosition(std::int64_t storedFrames) {
    std::size_t best = 0;
    // Step 0 starts as the best so far. For 896 the distances begin 896, 128, 128, so index 1
    // (768) wins and the equal distance of 1024 leaves it in place.
    std::int64_t bestDistance = std::llabs(storedFrames - primeSteps[0]);
    for (std::size_t i = 1; i < primeSteps.size(); ++i) {
        // Strictly nearer only: a tie keeps the lower step.
        if (const std::int64_t distance = std::llabs(storedFrames - primeSteps[i]); distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<int>(best);
}

int stepAt(std::span<const int> steps, double position) {
    // NaN and the infinities become 0 here, because converting them to an index would be
    // undefined.
    const double rounded = std::isfinite(position) ? std::round(position) : 0.0;
    const double last = static_cast<double>(steps.size() - 1);
    // Clamped while still a double, so the cast sees only valid indexes: with ioSteps, 2.6 rounds
    // to 3 and gives 512, and 9 is held at 4 and gives 1024. The table must not be empty.
    return steps[static_cast<std::size_t>(rounded < 0 ? 0 : rounded > last ? last : rounded)];
}

std::string ioCaption(std::int64_t storedFrames) {
    if (storedFrames == 0) return localized("Automatisch — System-Default bleibt unangetastet.");
    return localizedFormat("%lld Frames ≈ %.1f ms pro Zyklus.", static_cast<long long>(storedFrames),
                           milliseconds(storedFrames));
}

std::string primeCaption(std::int64_t storedFrames) {
    if (storedFrames == 0) return localized("Automatisch — 4 IO-Zyklen Vorlauf, gekoppelt an die IO-Puffergröße.");
    return localizedFormat(
        "%lld Frames ≈ %.1f ms Grundlatenz — weniger = niedrigere Latenz, mehr = robuster gegen Aussetzer.",
        static_cast<long long>(storedFrames), milliseconds(storedFrames));
}

std::int64_t storedIOBufferFrames(const UserDefaults& defaults) {
    return defaults.integerValue(ioBufferFramesKey).value_or(defaultIOBufferFrames);
}

std::int64_t storedPrimeFrames(const UserDefaults& defaults) {
    return defaults.integerValue(primeFramesKey).value_or(defaultPrimeFrames);
}

std::int64_t storedControlRebuildMs(const UserDefaults& defaults) {
    return defaults.integerValue(controlRebuildKey).value_or(defaultControlRebuildMs);
}

std::vector<Choice<std::string>> languageChoices() {
    // The languages' own names stay as they are in every language.
    return {{localized("Wie das System"), ""}, {"Deutsch", "de"}, {"English", "en"}, {"Español", "es"}};
}

// The tab fills its picker in this order and later looks the chosen index up in a fresh copy of
// the list, so the order must not vary between calls.
std::vector<Choice<std::int64_t>> controlRebuildChoices() {
    return {{localized("alle 50 ms"), 50},
            {localized("alle 100 ms"), 100},
            {localized("alle 200 ms"), 200},
            {localized("alle 500 ms"), 500},
            {localized("nur bei Änderungen"), 0}};
}

}  // namespace fw::GeneralSettings
