// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/Signal.hpp"

namespace fw {
class AudioUnitNode;
class AUViewController;
}  // namespace fw

/// Asks each effect unit for its editor once and keeps the answer while the unit lives, so that the
/// drawer and the unit's editor window share one editor. Requests for a unit whose answer is still
/// outstanding join the one request. Thread: main queue.
namespace fw::AUViewCache {

using Completion = std::function<void(std::shared_ptr<AUViewController>)>;
/// The program's own editor of a unit it draws an editor for itself (the built-in equaliser), none for
/// any other unit.
using OwnEditor = std::function<std::shared_ptr<AUViewController>(const std::shared_ptr<AudioUnitNode>&)>;

/// Installs the maker of the program's own editors, asked before a unit is asked for its editor; the
/// user interface installs it once, as its editors come into use.
void setOwnEditors(OwnEditor make);

/// Hands the unit's editor, or none, to `completion` on the main queue: at once when it is cached, else
/// once the unit answers. A plug-in's own interface that closed itself is forgotten before its closed()
/// is heard elsewhere, so that reopening asks the unit for a new one. `title` names the unit in log lines. A foreign plug-in loaded in process that
/// promises an editor and delivers none is forced out of process from then on and announced through
/// needsOutOfProcessReload(), once per kind of unit.
void viewController(const std::shared_ptr<AudioUnitNode>& unit, const std::string& title, Completion completion);

/// Emitted with a unit that is to be loaded again out of process.
Signal<AudioUnitNode*>& needsOutOfProcessReload();

}  // namespace fw::AUViewCache
