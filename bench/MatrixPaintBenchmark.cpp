// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsView>
#include <QImage>

#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Program/ProgramServices.hpp"
#include "App/Support/GraphStoreInternals.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "OffscreenPaint.hpp"
#include "Support/UI/WideMatrixPatch.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/Matrix/MatrixView.hpp"

// The matrix of 24 sources × 12 outputs, every crosspoint routed, in a view of the main window's size
// (1620 × 780) fitted to its width, rendered offscreen on one thread: a whole frame with the meters
// moving at every tick, and the frame after one step of a gain drag.

namespace fw {
namespace {

// Builds a patch store on simulated devices, a feed over the store and a matrix view over the
// feed, then times frames of that view painted into an image. Each timed pass changes the store,
// drains the main dispatch queue and then runs Qt's events, so that the change can reach the view
// before it is painted. The simulated hardware is shared by the whole process: the constructor and
// the destructor both reset it, so two instances must not live at once.
struct WideMatrix {
    std::unique_ptr<GraphStore> store;
    std::unique_ptr<PatchViewFeed> feed;
    std::unique_ptr<MatrixView> matrix;
    QImage frame{1620, 780, QImage::Format_ARGB32_Premultiplied};
    int tick = 0;

    WideMatrix() {
        SimulatedHardware::shared().reset();
        test::WideMatrixPatch::addDevices(SimulatedHardware::shared());
        store = std::make_unique<GraphStore>(test::WideMatrixPatch::config(), ProgramServices::devicesStore().patches);
        std::vector<AudioDevice> inputs, outputs;
        // A device with both inputs and outputs goes into both lists.
        for (const auto& device : AudioDeviceLister::allDevices()) {
            if (device.isInput()) inputs.push_back(device);
            if (device.isOutput()) outputs.push_back(device);
        }
        test::internals(*store).setInputs(std::move(inputs));
        test::internals(*store).setOutputs(std::move(outputs));
        test::internals(*store).setIsRunning(true);
        feed = std::make_unique<PatchViewFeed>(*store);
        UserDefaults::standard().set(Matrix::autoFitKey, true);
        matrix = std::make_unique<MatrixView>(*feed);
        matrix->resize(frame.size());
        matrix->show();
        QCoreApplication::processEvents();
        // Work drained from the queue can post further Qt events, hence the second pass after it.
        DispatchQueue::main().drain();
        QCoreApplication::processEvents();
        // With updates off, processEvents() no longer paints the viewport by itself, so a timed
        // pass holds just the one paint that render() makes.
        matrix->view().viewport()->setUpdatesEnabled(false);
    }
    ~WideMatrix() {
        matrix.reset();
        store.reset();
        SimulatedHardware::shared().reset();
    }

    void meterTick() {
        store->levels().update(test::WideMatrixPatch::levels(++tick), {}, 0, {}, {});
        DispatchQueue::main().drain();
        QCoreApplication::processEvents();
    }

    void render() {
        matrix->view().viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
};

void BM_PaintMatrixFrameWithMeters(benchmark::State& state) {
    bench::offscreenApplication();
    // Needs the application made above, as Qt allows no widget without one; built outside the
    // loop, so the setup is not timed.
    WideMatrix wide;
    for (auto _ : state) {
        wide.meterTick();
        wide.render();
    }
    state.SetLabel("24 × 12 routed, a meter tick, then the whole window (goal: < 8 ms)");
}
BENCHMARK(BM_PaintMatrixFrameWithMeters)->Unit(benchmark::kMillisecond);

void BM_PaintMatrixAfterGainDragStep(benchmark::State& state) {
    bench::offscreenApplication();
    WideMatrix wide;
    const UUID route = wide.store->routes().front().id;
    float gain = 1;
    for (auto _ : state) {
        // Falls from 1 by 0.01 a pass (0.99, 0.98 and so on) to about 0.5, then jumps back to 1,
        // so every pass sets a gain different from the last.
        gain = gain > 0.5f ? gain - 0.01f : 1.0f;
        wide.store->updateRoute(route, std::nullopt, std::nullopt, gain, std::nullopt);
        DispatchQueue::main().drain();
        QCoreApplication::processEvents();
        wide.render();
    }
    state.SetLabel("one route's gain moved, then the whole window");
}
BENCHMARK(BM_PaintMatrixAfterGainDragStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fw
