// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

class QMenu;
class QWidget;

namespace fw {

/// Opens the menu below `anchor` without waiting for it (no event loop runs inside the click); the
/// menu goes once it closes.
/// Thread: GUI thread.
void popUpMenu(QWidget& anchor, std::unique_ptr<QMenu> menu);

}  // namespace fw
