// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "Foundation/Localization.hpp"

namespace fw {

/// UTF-8 text of the logic as a Qt string.
inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A user text in the current language (`localized`), as a Qt string.
inline QString uiText(std::string_view germanText) { return qs(localized(germanText)); }

/// A Qt string as UTF-8 text of the logic.
inline std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace fw
