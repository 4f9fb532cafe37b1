// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/GraphWindow/GraphWindowRules.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/SaveFailureText.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::GraphWindow {

// Turns plain values (a running count, stored setting strings, messages, widths, selections) into
// the texts, colours, sizes and states the graph window shows. NoticeBar, TitlebarIconSwitch and
// TransportControls draw the notices, options and looks built here. Nothing is remembered between
// calls except the two option tables, built at first use and handed out by reference. Setting
// strings are matched exactly, and an unknown view mode or density gets a default. The inspector
// functions take the state by value, so a caller has to store what they return.
std::string statusText(int runningCount) {
    if (runningCount == 1) return localized("1 Gerät läuft");
    if (runningCount != 0) return localizedFormat("%lld Geräte laufen", static_cast<long long>(runningCount));
    return localized("Gestoppt");
}

QColor statusDotColor(int runningCount) {
    return runningCount >= 1 ? Color::fwAccent() : QColor::fromRgbF(0.3f, 0.3f, 0.3f);
}

double clampedSidebarWidth(double width) {
    // NaN is caught first because std::clamp compares with < and would hand it back unchanged; it
    // becomes 250. Infinities clamp normally, as 500 becomes 400.
    return std::isnan(width) ? initialSidebarWidth : std::clamp(width, 180.0, 400.0);
}

const std::vector<SwitchOption>& viewModeOptions() {
    // Built once, so the labels keep the language in force at the first call, and the returned
    // reference stays valid.
    static const std::vector<SwitchOption> options = {
        {"vertical", "square.split.1x2", localized("Vertikal")},
        {"horizontal", "square.split.2x1", localized("Horizontal")},
        {"matrix", "square.grid.3x3", localized("Matrix")},
    };
    return options;
}

const std::vector<SwitchOption>& densityOptions() {
    static const std::vector<SwitchOption> options = {
        {"full", "rectangle.expand.vertical", localized("Volle Karten")},
        {"minimal", "rectangle.compress.vertical", localized("Minimale Karten")},
    };
    return options;
}

TransportLook transportLook(bool bypassed, bool running) {
    TransportLook look = bypassed ? TransportLook{"a.circle.fill", localized("Roh"), Color::fwMuted(), running, 1}
                                  : TransportLook{"b.circle.fill", localized("Clean"), Color::fwAccent(), running, 1};
    // Replaces the 1 both branches put in. Bypass picks symbol, text and colour; running alone
    // decides enabled and opacity.
    look.opacity = running ? 1.0 : 0.4;
    return look;
}

std::optional<std::string> migratedViewMode(const std::optional<std::string>& stored) {
    // An empty optional equals no string, so a missing setting yields nothing, just like a current
    // value.
    if (stored == "cables" || stored == "focus") return "vertical";
    return std::nullopt;
}

GraphContent graphContent(const std::optional<std::string>& viewMode) {
    if (viewMode == "matrix") return GraphContent::matrix;
    if (viewMode == "horizontal") return GraphContent::horizontalFlow;
    return GraphContent::verticalFlow;
}

bool isMinimalDensity(bool viewLocked, const std::optional<std::string>& lockDensity,
                      const std::optional<std::string>& density) {
    // Only one of the two settings is consulted: locked without a stored lock density means full,
    // even if the other says "minimal".
    return (viewLocked ? lockDensity : density) == "minimal";
}

std::optional<Notice> notice(const std::optional<std::string>& errorMessage, const std::optional<std::string>& warning,
                             std::optional<double> sampleRateFixTarget) {
    if (errorMessage) return Notice{*errorMessage, "exclamationmark.octagon.fill", Color::fwAlert(), std::nullopt};
    if (!warning) return std::nullopt;
    // The label is added only for a finite target, since casting NaN or infinity to an integer is
    // undefined. A target of 47999.6 reads "47999 Hz".
    Notice bar{*warning, "exclamationmark.triangle.fill", Color::fwAccent(), std::nullopt};
    // The rate as a whole number, its fraction dropped.
    if (sampleRateFixTarget && std::isfinite(*sampleRateFixTarget))
        bar.actionLabel = localizedFormat("Alle auf %lld Hz stellen", static_cast<long long>(*sampleRateFixTarget));
    return bar;
}

std::optional<Notice> saveNotice(const std::map<std::string, std::string>& failures) {
    if (failures.empty()) return std::nullopt;
    return Notice{SaveFailureText::text(failures), "exclamationmark.octagon.fill", Color::fwAlert(), std::nullopt};
}

std::optional<Notice> loadNotice(const std::vector<LoadNotices::Notice>& notices) {
    if (notices.empty()) return std::nullopt;
    return Notice{SaveFailureText::loadText(notices), "exclamationmark.triangle.fill", Color::fwAccent(),
                  localized("Ausblenden"), localized("Diese Hinweise bis zum nächsten Start ausblenden")};
}

double preferredInspectorWidth(ElementRef::Kind kind) {
    using Kind = ElementRef::Kind;
    switch (kind) {
    case Kind::source: return 520;
    case Kind::chain: return 620;
    case Kind::lane: return 480;
    case Kind::output: return 520;
    case Kind::route: return 440;
    case Kind::group: return 480;
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about a kind missing above.
    return 520;
}

double inspectorWidth(const ElementRef& selection, double editorDesiredWidth, bool flowCollapsed,
                      double paneWidth) {
    double width = preferredInspectorWidth(selection.kind);
    // The order of the three steps matters. A chain (620) with an editor wish of 700 and the flow
    // column open gives 923; a pane of 900 caps that at 852. An editor wish of 0 or less is
    // ignored.
    if (editorDesiredWidth > 0) width = std::max(width, editorDesiredWidth + (flowCollapsed ? 103 : 223));
    width = std::min(width, paneWidth - 48);
    // Applied last so that the minimum beats the cap: a pane of 300 allows 252, yet the result is
    // 320.
    return std::max(width, 320.0);
}

// The prefix keeps a source and an output with the same uid apart.
std::string inspectorIdentity(const ElementRef& selection) {
    using Kind = ElementRef::Kind;
    switch (selection.kind) {
    case Kind::source: return "source." + selection.uid;
    case Kind::chain: return "chain." + selection.id.uuidString();
    case Kind::lane: return "channel." + std::to_string(selection.pair);
    case Kind::output: return "output." + selection.uid;
    case Kind::route: return "route." + selection.id.uuidString();
    case Kind::group: return "group." + selection.id.uuidString();
    }
    return {};
}

InspectorState selectInspector(InspectorState state, const ElementRef& selection) {
    if (state.selection == selection) return {std::nullopt, std::nullopt};
    const bool keepsSlot = selection.kind == ElementRef::Kind::chain;
    return {selection, keepsSlot ? state.drawerSlotID : std::nullopt};
}

InspectorState openFromMatrix(InspectorState state, const ElementRef& selection,
                              const std::optional<UUID>& chainFirstSlot) {
    state = selectInspector(std::move(state), selection);
    // selectInspector closes the inspector when this chain was already shown; the second test then
    // fails and the slot stays empty.
    if (selection.kind == ElementRef::Kind::chain && state.selection == selection)
        state.drawerSlotID = chainFirstSlot;
    return state;
}

std::vector<SampleRateItem> sampleRateItems(const std::vector<double>& rates, double currentRate) {
    std::vector<SampleRateItem> items;
    // The match is strictly below 1 Hz: a current rate of 48000.5 marks 48000, while 47999 does
    // not.
    for (double rate : rates)
        items.push_back({rate, localizedFormat("%lld Hz", static_cast<long long>(rate)), std::abs(rate - currentRate) < 1});
    return items;
}

}  // namespace fw::GraphWindow
