// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Foundation/LoadNotices.hpp"

/// What the graph window's notice strip and the menu-bar panel say while saves fail (SaveHealth) and while
/// stored data could not be taken as stored (LoadNotices), so both say it in the same words.
/// Thread: main queue.
namespace fw::SaveFailureText {

/// "Änderungen werden nicht gespeichert — devices.json: Kein Speicherplatz auf dem Gerät". Files that
/// fail for the same reason share it ("devices.json, scenarios.json: …"); different reasons follow one
/// another, joined by " · ", in the order of their first file's name. Empty while nothing fails.
std::string text(const std::map<std::string, std::string>& failures);

/// What LoadNotices holds, one notice after another, joined by " · "; empty while it holds none.
std::string loadText(const std::vector<LoadNotices::Notice>& notices);

}  // namespace fw::SaveFailureText
