// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QApplication>
#include <QThreadPool>

#include "UI/Theme/FerrowaveBrand.hpp"

namespace fw::bench {

/// The one application of the paint benchmarks, on the offscreen platform unless one is set, with the
/// program's fonts.
inline QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "FerrowaveBenchmarks";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    FerrowaveBrand::registerFonts();
    return *app;
}

/// Qt rasterises large fills in bands on its thread pool; on a shared machine the hand-overs swamp the
/// work, so frames are measured on one thread while this lives.
struct OneRasterThread {
    int threads = QThreadPool::globalInstance()->maxThreadCount();
    OneRasterThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
    ~OneRasterThread() { QThreadPool::globalInstance()->setMaxThreadCount(threads); }
};

}  // namespace fw::bench
