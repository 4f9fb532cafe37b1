// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>

#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Program/ProgramServices.hpp"
#include "App/Support/GraphStoreInternals.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/UI/DenseFlowPatch.hpp"
#include "UI/Graph/Pane/GraphFlowView.hpp"
#include "UI/SceneKit/Viewport/GraphZoom.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "OffscreenPaint.hpp"

// The flow graph of a busy patch — 12 sources, 3 chains, 6 outputs, 4 lanes with their real cards and
// cables — in a view of the main window's size (1620 × 780) at zoom 0.5, rendered offscreen on one
// thread: a whole frame, and the frame after one source's gain moved (a fader drag).

namespace fw {
namespace {

struct DenseFlowGraph {
    std::unique_ptr<GraphStore> store;
    std::unique_ptr<PatchViewFeed> feed;
    std::unique_ptr<GraphFlowView> flow;
    QImage frame{1620, 780, QImage::Format_ARGB32_Premultiplied};

    DenseFlowGraph() {
        SimulatedHardware::shared().reset();
        test::DenseFlowPatch::addDevices(SimulatedHardware::shared());
        store = std::make_unique<GraphStore>(test::DenseFlowPatch::config(), ProgramServices::devicesStore().patches);
        std::vector<AudioDevice> inputs, outputs;
        for (const auto& device : AudioDeviceLister::allDevices()) {
            if (device.isInput()) inputs.push_back(device);
            if (device.isOutput()) outputs.push_back(device);
        }
        test::internals(*store).setInputs(std::move(inputs));
        test::internals(*store).setOutputs(std::move(outputs));
        feed = std::make_unique<PatchViewFeed>(*store);
        UserDefaults::standard().set(GraphZoom::autoFitKey, false);
        UserDefaults::standard().set(GraphZoom::uiZoomKey, 0.5);
        flow = std::make_unique<GraphFlowView>(*feed, false);
        flow->resize(frame.size());
        flow->show();
        QCoreApplication::processEvents();
        flow->layOutNow();
        QCoreApplication::processEvents();
        // From here on only `render()` paints: the shown window would otherwise paint what changed once
        // more by itself in `processEvents`. The scene still takes every item's update.
        flow->view().viewport()->setUpdatesEnabled(false);
    }
    ~DenseFlowGraph() {
        flow.reset();
        store.reset();
        SimulatedHardware::shared().reset();
    }

    void render() {
        flow->view().viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
};

void BM_PaintFlowGraphFrame(benchmark::State& state) {
    bench::offscreenApplication();
    DenseFlowGraph graph;
    for (auto _ : state) graph.render();
    state.SetLabel("whole window (goal: < 8 ms)");
}
BENCHMARK(BM_PaintFlowGraphFrame)->Unit(benchmark::kMillisecond);

void BM_PaintFlowGraphAfterFaderMove(benchmark::State& state) {
    bench::offscreenApplication();
    DenseFlowGraph graph;
    float gain = 1;
    for (auto _ : state) {
        gain = gain > 0.5f ? gain - 0.01f : 1.0f;
        graph.store->setSourceGain(test::DenseFlowPatch::input(0), gain);
        // The card reads its new value at the main queue's next turn, as in the program.
        DispatchQueue::main().drain();
        QCoreApplication::processEvents();
        graph.render();
    }
    state.SetLabel("one source's gain moved, then the whole window");
}
BENCHMARK(BM_PaintFlowGraphAfterFaderMove)->Unit(benchmark::kMillisecond);

// A zoom step with Ctrl and the wheel on the shown graph, and every turn of the event loop that follows
// it until the window has drawn it: the longest of those turns.
void BM_ZoomStepTurns(benchmark::State& state) {
    bench::offscreenApplication();
    DenseFlowGraph graph;
    graph.flow->view().viewport()->setUpdatesEnabled(true);
    QWidget& viewport = *graph.flow->view().viewport();
    int step = 0;
    double longest = 0;
    for (auto _ : state) {
        // Up to the largest step and back down, as the stall benchmark's user does.
        const int notch = (step++ / 12) % 2 == 0 ? 120 : -120;
        const QPointF at(viewport.width() * 2 / 3.0, viewport.height() / 2.0);
        QWheelEvent wheel(at, viewport.mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&viewport, &wheel);
        for (int turn = 0; turn < 4; ++turn) {
            const auto began = std::chrono::steady_clock::now();
            DispatchQueue::main().drain();
            QCoreApplication::processEvents();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
        }
    }
    state.counters["longest_turn_ms"] = longest;
    state.SetLabel("a zoom step and the turns that draw it");
}
BENCHMARK(BM_ZoomStepTurns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fw
