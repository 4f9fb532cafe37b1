// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {
class UserDefaults;
}

/// The rules of the General settings tab, apart from its widgets: the settings it writes, the steps of
/// its two buffer sliders with their positions and captions, and the entries of its pickers.
/// Thread: main queue.
namespace fw::GeneralSettings {

inline constexpr std::string_view ioBufferFramesKey = "ioBufferFrames";
inline constexpr std::string_view primeFramesKey = "primeFrames";
inline constexpr std::string_view gainTaperLinearKey = "gainTaperLinear";
inline constexpr std::string_view controlRebuildKey = "controlStateRebuildMs";
inline constexpr std::int64_t defaultIOBufferFrames = 256;
inline constexpr std::int64_t defaultPrimeFrames = 0;
inline constexpr std::int64_t defaultControlRebuildMs = 200;

/// Frames per I/O cycle the slider offers; 0 leaves the device's own buffer.
inline constexpr std::array<int, 5> ioSteps{0, 128, 256, 512, 1024};
/// Frames of ring pre-roll the slider offers; 0 derives it from the I/O buffer.
inline constexpr std::array<int, 7> primeSteps{0, 768, 1024, 1536, 2048, 3072, 4096};

/// The I/O slider's position for a stored frame count: its step's index; a count that is no step
/// (such as 384, which other paths may write) stands at 0.
int ioPosition(std::int64_t storedFrames);
/// The pre-roll slider's position: the index of the step nearest to the stored count, the lower one on
/// a tie (896 → the position of 768).
int primePosition(std::int64_t storedFrames);
/// The step a slider position stores: the position rounded to the nearest whole index, within the table.
int stepAt(std::span<const int> steps, double position);

/// "Automatisch — …" for 0; else "<n> Frames ≈ <n/48, one decimal> ms pro Zyklus." (the milliseconds
/// at 48 kHz, whatever rate the devices run at, with a decimal point in every language).
std::string ioCaption(std::int64_t storedFrames);
/// "Automatisch — 4 IO-Zyklen Vorlauf, …" for 0; else "<n> Frames ≈ <ms> ms Grundlatenz — …".
std::string primeCaption(std::int64_t storedFrames);

/// The stored values, their defaults when absent or not whole numbers.
std::int64_t storedIOBufferFrames(const UserDefaults& defaults);
std::int64_t storedPrimeFrames(const UserDefaults& defaults);
std::int64_t storedControlRebuildMs(const UserDefaults& defaults);

/// One entry of a picker: what it shows, what it stores.
template <typename Value>
struct Choice {
    std::string label;
    Value value;
};

/// "Wie das System" (empty: follow the system), "Deutsch", "English", "Español".
std::vector<Choice<std::string>> languageChoices();
/// "alle 50 ms" … "alle 500 ms", then "nur bei Änderungen" (0).
std::vector<Choice<std::int64_t>> controlRebuildChoices();
/// The index of the entry storing `value`; -1 for a value that no entry stores.
template <typename Value, typename Stored>
int indexOf(const std::vector<Choice<Value>>& choices, const Stored& value) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value) return static_cast<int>(i);
    return -1;
}

}  // namespace fw::GeneralSettings
