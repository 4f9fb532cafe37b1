// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/DuckingRuleEditorRules.hpp"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw::DuckingRuleEditorRules {
// An unknown uid counts as no device source, so the sections that ask here hide when their source
// leaves the patch.
bool isDeviceSource(const PatchSnapshot& patch, std::string_view uid) {
    const PatchEndpoint* source = patch.source(uid);
    return source && source->kind == PatchEndpoint::Kind::device;
}

// Two calls never give equal rules because of the id, so don't compare a rule with a fresh default
// to see whether it was edited.
DuckRule defaultRule() {
    return DuckRule{.id = UUID::random(),
                    .enabled = false,
                    .targets = {},
                    .thresholdDb = -32,
                    .amountDb = -18,
                    .attackMs = 20,
                    .releaseMs = 400};
}

// Returns a copy, which the caller may change freely. A missing source and a source without a rule
// both give the default, which is off.
DuckRule rule(const PatchSnapshot& patch, std::string_view uid) {
    const PatchEndpoint* source = patch.source(uid);
    return source && source->duckRule ? *source->duckRule : defaultRule();
}

// The array is static because the editor keeps pointers to its rows, and its widgets are matched
// to them by index. Each row names its field by member pointer, so one handler serves all four.
const std::array<ValueRow, 4>& valueRows() {
    static const std::array<ValueRow, 4> rows = {{
        {"Schwelle", "dB", &DuckRule::thresholdDb, -70, -10},
        {"Absenkung", "dB", &DuckRule::amountDb, -30, 0},
        {"Attack", "ms", &DuckRule::attackMs, 1, 200},
        {"Release", "ms", &DuckRule::releaseMs, 50, 2000},
    }};
    return rows;
}

// For "Schwelle", -80 gives -70 and 5 gives -10. The bounds are applied as double, so a huge
// number is cut before it is narrowed to float. NaN would pass through both comparisons;
// parseNumber() keeps it out.
float clampToRow(const ValueRow& row, double typed) {
    const double low = std::max(typed, static_cast<double>(row.lower));
    return static_cast<float>(std::min(low, static_cast<double>(row.upper)));
}

// Grouping follows the locale: 2000 reads "2.000" in German. parseNumber() must get the same
// locale to read it back as 2000.
std::string numberText(double value, const QLocale& locale) { return utf8(locale.toString(value, 'f', 0)); }

// Empty text fails the conversion. The finite check is needed as well, since QLocale accepts words
// such as "inf" and "nan" as numbers.
std::optional<double> parseNumber(const std::string& text, const QLocale& locale) {
    bool ok = false;
    const double value = locale.toDouble(qs(text).trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Leaving out the rule's targets is what keeps a target from being added twice, as withTarget()
// does not check.
std::vector<MenuSection> addMenu(const std::vector<DuckCoordinator::CatalogEntry>& catalog, const DuckRule& rule) {
    std::vector<MenuSection> sections;
    for (const auto group : DuckCoordinator::allGroups) {
        MenuSection section{DuckCoordinator::title(group), {}};
        for (const auto& entry : catalog)
            if (entry.group == group && std::find(rule.targets.begin(), rule.targets.end(), entry.id) == rule.targets.end())
                section.entries.push_back(entry);
        if (!section.entries.empty()) sections.push_back(std::move(section));
    }
    return sections;
}

std::string itemTitle(const DuckCoordinator::CatalogEntry& entry) { return entry.label + " — " + entry.detail; }

// Gives one row per target in the rule's order. A target without a catalogue entry keeps its row,
// so the user can still remove it.
std::vector<TargetRow> targetRows(const std::vector<DuckCoordinator::CatalogEntry>& catalog, const DuckRule& rule) {
    std::vector<TargetRow> rows;
    for (const auto& target : rule.targets) {
        const auto found = std::find_if(catalog.begin(), catalog.end(),
                                        [&](const DuckCoordinator::CatalogEntry& e) { return e.id == target; });
        rows.push_back({target, found == catalog.end() ? std::nullopt : std::optional(*found)});
    }
    return rows;
}

DuckRule withEnabled(DuckRule rule, bool enabled) {
    rule.enabled = enabled;
    return rule;
}

DuckRule withTarget(DuckRule rule, const DuckTarget& target) {
    rule.targets.push_back(target);
    return rule;
}

DuckRule withoutTarget(DuckRule rule, const DuckTarget& target) {
    std::erase(rule.targets, target);
    return rule;
}

// Stores the value unchecked. Callers keep it in range: the slider through its limits, the text
// field through clampToRow().
DuckRule withValue(DuckRule rule, const ValueRow& row, float value) {
    rule.*row.field = value;
    return rule;
}

}  // namespace fw::DuckingRuleEditorRules
