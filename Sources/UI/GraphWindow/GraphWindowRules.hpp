// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/UUID.hpp"
#include "UI/SceneKit/Viewport/GraphZoom.hpp"

/// The graph window's rules without a screen: the title bar's status, switches and A/B control, the
/// sidebar's width, and the pane's settings, notice strip, inspector width and selection, and
/// sample-rate menu.
/// Thread: main queue.
namespace fw::GraphWindow {

// --- Title bar ------------------------------------------------------------------------------------

/// "Gestoppt", "1 Gerät läuft", "3 Geräte laufen".
std::string statusText(int runningCount);
/// The status dot: the accent while a patch runs, grey (white 0.3) otherwise.
QColor statusDotColor(int runningCount);

inline constexpr double initialSidebarWidth = 250;
/// A dragged sidebar width, 180…400.
double clampedSidebarWidth(double width);

/// One button of a title-bar switch: the value it sets, its symbol and its name.
struct SwitchOption {
    std::string value;
    std::string symbol;
    std::string label;
};
const std::vector<SwitchOption>& viewModeOptions();
const std::vector<SwitchOption>& densityOptions();

/// The A/B control: "Roh" (raw) while the patch is bypassed, "Clean" otherwise; usable only while the
/// patch runs, else drawn at 40 %.
struct TransportLook {
    std::string symbol;
    std::string text;
    QColor color;
    bool enabled;
    double opacity;
};
TransportLook transportLook(bool bypassed, bool running);

// --- The pane's settings --------------------------------------------------------------------------

inline constexpr std::string_view viewModeKey = "graphViewMode";
using GraphZoom::densityKey;
using GraphZoom::lockDensityKey;
using GraphZoom::viewLockedKey;
inline constexpr std::string_view drawerFlowCollapsedKey = "drawerFlowCollapsed";
inline constexpr std::string_view drawerHeightKey = "drawerHeight";

/// The value the view mode is rewritten to when the pane is shown: "vertical" for the legacy "cables"
/// and "focus"; nothing for any other value.
std::optional<std::string> migratedViewMode(const std::optional<std::string>& stored);

enum class GraphContent { verticalFlow, horizontalFlow, matrix };
/// Exactly "matrix" and "horizontal" choose those; anything else (also "Matrix") the vertical flow.
GraphContent graphContent(const std::optional<std::string>& viewMode);

/// The cards' density the flow graph uses: the lock's density while the view is locked, else the
/// chosen one; exactly "minimal" is minimal, anything else full.
bool isMinimalDensity(bool viewLocked, const std::optional<std::string>& lockDensity,
                      const std::optional<std::string>& density);

// --- Notice strip ---------------------------------------------------------------------------------

struct Notice {
    std::string text;
    std::string symbol;
    QColor color;
    /// "Alle auf 48000 Hz stellen": aligns the sample rates.
    std::optional<std::string> actionLabel;
    /// The button's tooltip; none: the one of the rate alignment.
    std::optional<std::string> actionTooltip;
};
/// The patch's error (red, never a button), else its warning (accent, with the fix while the store
/// offers a target rate), else nothing.
std::optional<Notice> notice(const std::optional<std::string>& errorMessage, const std::optional<std::string>& warning,
                             std::optional<double> sampleRateFixTarget);
/// While saves fail (file name → why): which files and why, in red with the error's symbol and no
/// button, from the failed save until a save of each succeeds; nothing while every file is stored.
std::optional<Notice> saveNotice(const std::map<std::string, std::string>& failures);
/// While stored data could not be taken as stored (LoadNotices): what happened, in the accent colour with
/// the warning's symbol and the button "Ausblenden", which takes them away; nothing otherwise.
std::optional<Notice> loadNotice(const std::vector<LoadNotices::Notice>& notices);
inline constexpr std::string_view noticeActionTooltip =
    "Hardware-Rate aller Patch-Geräte angleichen";

// --- Inspector ------------------------------------------------------------------------------------

/// The width the selection's kind prefers.
double preferredInspectorWidth(ElementRef::Kind kind);
/// The inspector's width: the preferred one, widened for a plug-in editor's wish (+103 with the flow
/// column collapsed, +223 otherwise), at most the pane's width − 48 and never below 320.
double inspectorWidth(const ElementRef& selection, double editorDesiredWidth, bool flowCollapsed,
                      double paneWidth);
/// "source.<uid>", "chain.<UUID>", "channel.<pair>", "output.<uid>", "route.<UUID>", "group.<UUID>".
std::string inspectorIdentity(const ElementRef& selection);

/// The pane's inspector state: what it shows (none: closed) and the chain drawer's slot.
struct InspectorState {
    std::optional<ElementRef> selection;
    std::optional<UUID> drawerSlotID;
    friend bool operator==(const InspectorState&, const InspectorState&) = default;
};
/// Asking for what is shown closes the inspector and clears the slot; another selection shows it and
/// clears the slot, except that a chain keeps the drawer's slot.
InspectorState selectInspector(InspectorState state, const ElementRef& selection);
/// The matrix opens a chain at its first slot (none without slots or without such a chain).
InspectorState openFromMatrix(InspectorState state, const ElementRef& selection,
                              const std::optional<UUID>& chainFirstSlot);

// --- Sample-rate menu -----------------------------------------------------------------------------

struct SampleRateItem {
    double rate;
    std::string text;
    bool current;
};
/// One item per rate ("48000 Hz"), the one within 1 Hz of `currentRate` marked; empty: no submenu.
std::vector<SampleRateItem> sampleRateItems(const std::vector<double>& rates, double currentRate);

}  // namespace fw::GraphWindow
