// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/Ducking/DuckCoordinator.hpp"
#include "App/PatchModel/DuckRule.hpp"

class QLocale;

namespace fw {

struct PatchSnapshot;

/// The rules of a microphone's ducking editor without a screen: which rule it edits, what its menu
/// and rows show, and the one change each control makes to the rule. Nothing here writes the store.
/// Thread: main queue.
namespace DuckingRuleEditorRules {

/// The ducking and echo sections belong to a source of the patch that is a hardware input.
bool isDeviceSource(const PatchSnapshot& patch, std::string_view uid);

/// A rule as the editor starts it: off, no targets, −32 dB, −18 dB, 20 ms, 400 ms, a new id each time.
DuckRule defaultRule();
/// The rule stored on the first source with the uid; the default rule when there is none.
DuckRule rule(const PatchSnapshot& patch, std::string_view uid);

/// One of the four value rows: its label, unit and the rule's field it edits, within its range.
struct ValueRow {
    std::string_view label;
    std::string_view unit;
    float DuckRule::*field;
    float lower;
    float upper;
};
/// "Schwelle", "Absenkung", "Attack", "Release", in that order.
const std::array<ValueRow, 4>& valueRows();
/// A typed number held to the row's range, the lower bound first.
float clampToRow(const ValueRow& row, double typed);
/// The field's text: the value without fraction digits, in the locale.
std::string numberText(double value, const QLocale& locale);
/// The number a committed text stands for in the locale; none when it is no number.
std::optional<double> parseNumber(const std::string& text, const QLocale& locale);

/// One section of the add menu: a group's title and its entries not yet among the targets.
struct MenuSection {
    std::string title;
    std::vector<DuckCoordinator::CatalogEntry> entries;
};
/// The add menu: one section per group with an entry left, in the groups' order, the catalogue's order
/// within.
std::vector<MenuSection> addMenu(const std::vector<DuckCoordinator::CatalogEntry>& catalog, const DuckRule& rule);
/// A menu item's title: label, " — ", detail.
std::string itemTitle(const DuckCoordinator::CatalogEntry& entry);

/// One row of the target list: the first catalogue entry that is the target, or none ("Nicht
/// verfügbar").
struct TargetRow {
    DuckTarget target;
    std::optional<DuckCoordinator::CatalogEntry> entry;
};
std::vector<TargetRow> targetRows(const std::vector<DuckCoordinator::CatalogEntry>& catalog, const DuckRule& rule);

// --- The change each control makes ---------------------------------------------------------------------

DuckRule withEnabled(DuckRule rule, bool enabled);
DuckRule withTarget(DuckRule rule, const DuckTarget& target);
/// Every target equal to `target` taken out, the rest in order.
DuckRule withoutTarget(DuckRule rule, const DuckTarget& target);
DuckRule withValue(DuckRule rule, const ValueRow& row, float value);

}  // namespace DuckingRuleEditorRules
}  // namespace fw
