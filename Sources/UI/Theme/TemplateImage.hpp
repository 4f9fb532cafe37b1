// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QImage>

class QSvgRenderer;

namespace fw {

/// A one-colour picture as a template: `svg` fitted into a `pixels` × `pixels` square (proportions
/// kept, centred), its shape filled with `color`. Transparent when the picture cannot be read.
/// Thread: GUI thread.
QImage templateImage(QSvgRenderer& svg, int pixels, const QColor& color);

}  // namespace fw
