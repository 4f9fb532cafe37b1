// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>

/// What the graph window's notice strip and the menu-bar panel say while saves fail (SaveHealth), so
/// both say it in the same words.
/// Thread: main queue.
namespace fw::SaveFailureText {

/// "Änderungen werden nicht gespeichert — devices.json: Kein Speicherplatz auf dem Gerät". Files that
/// fail for the same reason share it ("devices.json, scenarios.json: …"); different reasons follow one
/// another, joined by " · ", in the order of their first file's name. Empty while nothing fails.
std::string text(const std::map<std::string, std::string>& failures);

}  // namespace fw::SaveFailureText
