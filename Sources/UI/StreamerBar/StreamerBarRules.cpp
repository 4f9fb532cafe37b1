// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/StreamerBar/StreamerBarRules.hpp"

#include <fmt/printf.h>

#include <QTextBoundaryFinder>
#include <cmath>

#include "App/PatchModel/GainTaper.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw::StreamerBarRules {
namespace {

// Holds the stream bar's decisions as functions of their arguments, without widgets or stored
// state. Outputs pass through in stages: hardwareSinks drops the patch's own device, headphoneSink
// picks one of the rest, and phonesLabel and pickerEntries name them. streamPosition and
// streamGain convert between gain and fader through GainTaper.
std::string nameOf(const PatchEndpoint& sink) { return sink.displayName.value_or(sink.uid); }

// The finder returns -1 past the end, so empty text counts 0. A letter followed by a combining
// accent counts as one.
int graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

}  // namespace

std::optional<std::size_t> chosenPatch(std::optional<std::size_t> selected, const std::vector<bool>& running) {
    // An index beyond the list is treated as no selection: index 3 with two patches falls through
    // to the running ones.
    if (selected && *selected < running.size()) return selected;
    for (std::size_t i = 0; i < running.size(); ++i)
        if (running[i]) return i;
    if (running.empty()) return std::nullopt;
    return 0;
}

std::vector<PatchEndpoint> hardwareSinks(const std::vector<PatchEndpoint>& sinks, std::string_view ownDeviceUID) {
    std::vector<PatchEndpoint> result;
    for (const PatchEndpoint& sink : sinks)
        if (sink.uid != ownDeviceUID) result.push_back(sink);
    return result;
}

std::optional<PatchEndpoint> headphoneSink(const std::vector<PatchEndpoint>& sinks, std::string_view storedUID) {
    for (const PatchEndpoint& sink : sinks)
        if (sink.uid == storedUID) return sink;
    if (sinks.empty()) return std::nullopt;
    return sinks.front();
}

double streamPosition(float gain, bool linear) { return GainTaper::position(gain, linear); }

float streamGain(double fraction, float gainScale, bool linear) {
    const double q = fraction * GainTaper::faderRange(gainScale);
    // Negative and NaN positions both fail the comparison and give the taper a plain 0.
    return GainTaper::gain(q > 0 ? static_cast<float>(q) : 0.0f, linear);
}

std::string phonesLabel(const PatchEndpoint& sink) {
    const QString name = qs(nameOf(sink));
    // The length is measured before capitalising, which can lengthen the text, as "ß" becomes
    // "SS". Fourteen characters still fit; fifteen do not.
    return graphemes(name) < 15 ? utf8(name.toUpper()) : localized("KOPFHÖRER");
}

std::string percentText(double value) {
    const double percent = std::round(value * 100);  // halves away from zero
    // Infinity and NaN have no integer value, so they show as "0 %".
    return fmt::format("{} %", std::isfinite(percent) ? static_cast<long long>(percent) : 0LL);
}

std::string decibelText(double value) {
    // Written as a negated comparison so that NaN also lands here and never reaches the logarithm.
    if (!(value > 0.0005)) return "−∞ dB";
    return fmt::sprintf("%+.1f dB", 20 * std::log10(value));
}

std::vector<PickerEntry> pickerEntries(const std::vector<PatchEndpoint>& sinks, std::string_view headphoneUID) {
    std::vector<PickerEntry> entries;
    if (sinks.size() < 2) return entries;
    for (const PatchEndpoint& sink : sinks)
        entries.push_back({sink.uid, (sink.uid == headphoneUID ? "✓ " : "") + nameOf(sink)});
    return entries;
}

QRect defaultFrame(QSize size, const QRect& area) {
    // The share applies to the free space left beside the window: a width of 720 in an area of
    // 1920 leaves 1200, so x is 1020 from the left edge.
    const int x = area.left() + static_cast<int>(std::lround((area.width() - size.width()) * 0.85));
    const int y = area.top() + static_cast<int>(std::lround((area.height() - size.height()) * 0.9));
    // A window larger than the area would get a negative offset; the maximum keeps its top left
    // corner inside.
    return {QPoint(std::max(area.left(), x), std::max(area.top(), y)), size};
}

}  // namespace fw::StreamerBarRules
