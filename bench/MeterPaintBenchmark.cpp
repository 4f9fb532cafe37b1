// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "UI/Meters/HorizontalMeterVolume.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "OffscreenPaint.hpp"

// A window full of meters: 100 two-channel meter strips with labels and a volume line, all levels
// new in every frame, drawn offscreen the way a meter tick redraws them.

namespace fw {
namespace {

void BM_PaintHundredMeterStrips(benchmark::State& state) {
    bench::offscreenApplication();
    QWidget window;
    auto* grid = new QGridLayout(&window);
    std::vector<HorizontalMeterVolumeStack*> strips;
    for (int i = 0; i < 100; ++i) {
        auto* strip = new HorizontalMeterVolumeStack({.levels = {0.1f, 0.1f}, .labels = {"L", "R"}, .lineFracs = {0.7}});
        strip->setFixedWidth(240);
        grid->addWidget(strip, i / 5, i % 5);
        strips.push_back(strip);
    }
    window.resize(window.sizeHint());
    window.show();
    QCoreApplication::processEvents();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (std::size_t i = 0; i < strips.size(); ++i) {
            MeterStripModel model = strips[i]->model();
            const float level = 0.5f + 0.49f * static_cast<float>(std::sin(0.3 * tick + static_cast<double>(i)));
            model.levels = {level, level * 0.8f};
            strips[i]->setModel(std::move(model));
        }
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel("one frame of 100 strips (goal: < 2 ms)");
}
BENCHMARK(BM_PaintHundredMeterStrips)->Unit(benchmark::kMillisecond);

// The menu-bar panel at its tallest, a full-HD screen's height: 25 patch rows' meter-faders with new
// levels in every frame, drawn into a picture of the panel's size as the window's backing store is.
void BM_PaintPanelMeterFaders(benchmark::State& state) {
    bench::offscreenApplication();
    QWidget window;
    window.setFixedSize(340, 1080);
    std::vector<HorizontalMeterVolume*> faders;
    for (int i = 0; i < 25; ++i) {
        auto* fader = new HorizontalMeterVolume({.level = 0.5f, .lineFrac = 0.7}, &window);
        fader->setGeometry(150, 12 + 39 * i, 70, 13);
        faders.push_back(fader);
    }
    window.show();
    QCoreApplication::processEvents();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (std::size_t i = 0; i < faders.size(); ++i) {
            HorizontalMeterVolume::Model model = faders[i]->model();
            model.level = 0.5f + 0.49f * static_cast<float>(std::sin(0.3 * tick + static_cast<double>(i)));
            faders[i]->setModel(std::move(model));
        }
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel("one frame of the panel's 25 meter-faders");
}
BENCHMARK(BM_PaintPanelMeterFaders)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fw
