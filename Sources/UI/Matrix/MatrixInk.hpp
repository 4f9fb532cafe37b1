// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QFont>

#include "UI/Theme/Palette.hpp"

/// The matrix bars' shared strokes: white at an opacity, and the spaced capitals of their headings.
namespace fw::MatrixInk {

inline QColor white(double opacity) { return Color::withOpacity(Qt::white, opacity); }

/// `font` with `spacing` logical pixels between its letters.
inline QFont spaced(QFont font, double spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

}  // namespace fw::MatrixInk
