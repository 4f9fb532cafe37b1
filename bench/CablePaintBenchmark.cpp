// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>

#include "App/PatchModel/CableSoundGate.hpp"
#include "Support/UI/CableFixtureScene.hpp"
#include "OffscreenPaint.hpp"

// The graph of a busy patch — 12 sources, 3 chains, 6 outputs, 4 lanes and 25 cables over placeholder
// cards — in a view of the main window's size (1620 × 780) fitted to the whole graph, rendered
// offscreen on one thread: a frame after the cable list changed (strokes, LEDs and marks drawn afresh),
// and a frame with nothing changed but the LEDs (the cables come from their cached pictures).

namespace fw {
namespace {

struct DenseGraphView {
    test::CableFixtureScene fixture;
    CableSoundGate sound;
    PortsAndCablesOverlay* overlay;
    QGraphicsView view{&fixture.scene};
    QImage frame{1620, 780, QImage::Format_ARGB32_Premultiplied};

    DenseGraphView() {
        sound.setHasSound(true);
        overlay = fixture.addOverlay({}, sound);
        view.setRenderHint(QPainter::Antialiasing);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(frame.size());
        view.show();
        view.fitInView(fixture.scene.sceneRect(), Qt::KeepAspectRatio);
        QCoreApplication::processEvents();
    }

    void render() {
        view.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
};

void BM_PaintDenseGraphAfterChange(benchmark::State& state) {
    bench::offscreenApplication();
    DenseGraphView graph;
    auto inputs = graph.fixture.inputs();
    bool flip = false;
    for (auto _ : state) {
        // One cable's signal toggles: a new cable list, so strokes, LEDs and marks are drawn afresh.
        inputs.cables[5].active = flip = !flip;
        graph.overlay->setInputs(inputs);
        graph.render();
    }
    state.SetLabel("whole window after a change (goal: < 8 ms)");
}
BENCHMARK(BM_PaintDenseGraphAfterChange)->Unit(benchmark::kMillisecond);

void BM_PaintDenseGraphSteadyFrame(benchmark::State& state) {
    bench::offscreenApplication();
    DenseGraphView graph;
    graph.render();
    for (auto _ : state) graph.render();
    state.SetLabel("whole window, cables from their cache (goal: < 8 ms)");
}
BENCHMARK(BM_PaintDenseGraphSteadyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fw
