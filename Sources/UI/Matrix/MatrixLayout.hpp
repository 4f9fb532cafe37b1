// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UI/Matrix/MatrixModel.hpp"

namespace fw {
class UserDefaults;
}

/// The matrix's frame without a screen: its persisted zoom, density and lock, the zoom fitted to the
/// window's width, and where each head and crosspoint stands in the grid at natural size (the grid is
/// scaled as a whole).
/// Thread: main queue.
namespace fw::Matrix {

inline constexpr std::string_view uiZoomKey = "uiZoomV2";
inline constexpr std::string_view densityKey = "graphCardDensity";
inline constexpr std::string_view coachDismissedKey = "matrixCoachDismissed";
inline constexpr std::string_view viewLockedKey = "matrixViewLocked";
inline constexpr std::string_view lockZoomKey = "matrixLockZoom";
inline constexpr std::string_view lockDensityKey = "matrixLockDensity";
inline constexpr std::string_view autoFitKey = "matrixAutoFit";

/// The matrix's persisted settings; zoom and density are shared with the flow graph unless locked.
struct Settings {
    double uiZoom = 1.0;
    std::string density = "full";
    bool viewLocked = false;
    double lockZoom = 1.0;
    std::string lockDensity = "full";
    bool autoFit = true;
    bool coachDismissed = false;

    static Settings read(const UserDefaults& defaults);
    /// Writes what differs from `before`.
    void write(UserDefaults& defaults, const Settings& before) const;
    friend bool operator==(const Settings&, const Settings&) = default;
};

/// The lock's density while locked, else the shared one; only "minimal" is minimal.
bool isMinimal(const Settings& settings);

/// Sizes of the grid's pieces at a density.
struct Sizes {
    double cardWidth;
    double cardHeight;
    double mixWidth;
    double headerHeight = 46;
    double collapsedHeight = 42;
};
Sizes sizes(bool minimal);

/// The zoom that fits the grid (and the lane mixes' bar) into `width`: 0.35…1; 1 while a width is unknown.
double pureFit(const Settings& settings, int columnCount, int pairCount, double width);
/// The fitted zoom while auto-fit is on, else the lock's zoom while locked, else the shared one.
double effectiveZoom(const Settings& settings, int columnCount, int pairCount, double width);
/// One 0.1 step from the zoom shown now (the stored one while no width is known), within 0.5…1.5;
/// ends auto-fit and stores into the lock's zoom while locked, else into the shared one.
Settings stepZoom(Settings settings, int direction, int columnCount, int pairCount, double width);
/// Unlocking keeps the lock's values; locking copies the shared zoom and density into them.
Settings toggledLock(Settings settings);
/// "53%".
std::string zoomText(double zoom);

/// Where the grid's pieces stand at natural size (points, top-left of the scene).
struct Grid {
    struct Line {
        RowItem item;
        double y = 0;
        double height = 0;
    };
    Sizes size;
    std::vector<Column> columns;
    std::vector<Line> lines;
    double labelY = 0;
    double headsY = 0;
    double addSourceY = 0;
    /// The output-group strip's label and cards; absent without output groups.
    std::optional<double> stripY;
    std::vector<LinkGroup> outputGroups;
    double width = 0;
    double height = 0;

    /// x of the head column (0), an output column (1…n) or the add column (n + 1).
    double columnX(int gridColumn) const;
    /// The crosspoint of a line and an output column, if that line has crosspoints.
    std::optional<std::pair<double, double>> cellOrigin(std::size_t line, std::size_t column) const;
    /// The aggregate crosspoint of a collapsed group's line and an output column.
    std::optional<std::pair<double, double>> aggregateOrigin(std::size_t line, std::size_t column) const;
    /// Where an output group's card stands in the strip.
    std::optional<std::pair<double, double>> stripCardOrigin(std::size_t index) const;
};
Grid grid(const PatchSnapshot& patch, bool minimal);

/// A rectangle in a line's own points (from its head's top-left corner), each corner with its own radius.
struct MarkRect {
    double x = 0, y = 0, width = 0, height = 0;
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    friend bool operator==(const MarkRect&, const MarkRect&) = default;
};
/// What makes an unfolded source group read as one block in the head column, for one of its lines: a
/// piece of the faint block in the group's colour behind its bar or a member's head, reaching past the
/// head on both sides and rounded at the group's top and bottom, and over a member head's leading edge a
/// stripe in the full colour. The pieces of neighbouring lines meet halfway across the gap between them.
struct GroupMarks {
    MarkRect block;
    std::optional<MarkRect> stripe;
    friend bool operator==(const GroupMarks&, const GroupMarks&) = default;
};
/// The marks of a line: none for a line outside an unfolded source group.
std::optional<GroupMarks> groupMarks(const Grid& grid, std::size_t line);
inline constexpr double groupBlockOpacity = 0.1;

/// How a piece of the grid moves while a source group folds or unfolds: it starts `fromDY` from where it
/// now stands and comes to rest there, or fades in when its line is new. A group's bar keeps its line
/// folded or not; what stands below the lines follows their change of height.
struct FoldMotion {
    double fromDY = 0;
    bool fadesIn = false;
    friend bool operator==(const FoldMotion&, const FoldMotion&) = default;
};
/// The motion of the piece at height `y` of the grid `after`, laid out before as `before`.
FoldMotion foldMotion(const Grid& before, const Grid& after, double y);
/// A group folding or unfolding, and the master bar doing so, ease out over these times.
inline constexpr int groupFoldMilliseconds = 160;
inline constexpr int masterFoldMilliseconds = 180;
/// The crosspoints' look following the hovered one, the heads dimming by it, and an add head's face
/// showing under the pointer ease out over these times.
inline constexpr int cellHoverMilliseconds = 140;
inline constexpr int headDimMilliseconds = 160;
inline constexpr int addHeadFadeMilliseconds = 140;

inline constexpr double gap = 6;
inline constexpr double padLeft = 26;
inline constexpr double padTop = 34;
inline constexpr double padBottom = 26;
inline constexpr double labelHeight = 22;
/// The group bar in its line, and a card of the output-group strip.
inline constexpr double groupBarHeight = 42;
inline constexpr double stripCardHeight = 150;
inline constexpr double stripCardGap = 12;

}  // namespace fw::Matrix
