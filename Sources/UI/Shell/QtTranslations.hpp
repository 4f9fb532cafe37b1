// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string_view>

namespace fw::QtTranslations {

/// Gives Qt's own texts — the file dialogs' labels and buttons, the standard buttons — the program's
/// language, from Qt's translations installed on the system. English needs none; a missing catalogue
/// leaves Qt's English texts. Returns whether a catalogue was installed.
/// Thread: main queue, after the application object exists.
bool install(std::string_view language);

}  // namespace fw::QtTranslations
