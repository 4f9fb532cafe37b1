// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QApplication>

#include "UI/Theme/FerrowaveBrand.hpp"

namespace fw::bench {

/// The one application of the paint benchmarks, on the offscreen platform unless one is set, with the
/// program's fonts. Qt's raster engine may hand large fills to its global thread pool, as in the program.
inline QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "FerrowaveBenchmarks";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    FerrowaveBrand::registerFonts();
    return *app;
}

}  // namespace fw::bench
