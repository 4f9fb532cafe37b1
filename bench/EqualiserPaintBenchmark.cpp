// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "OffscreenPaint.hpp"
#include "Support/UI/VoicedEqualiser.hpp"
#include "UI/EffectEditors/EqualiserCanvas.hpp"
#include "UI/EffectEditors/EqualiserEditor.hpp"

// The equaliser's canvas at the editor's width (720 × 440) with eight bands over the spectrum of a voice,
// rendered offscreen on one thread: the frame of a spectrum tick (what repaints while the editor is
// open), and the frame of one step of a handle drag, whose curves are made anew.

namespace fw {
namespace {

std::vector<EQBand> eightBands() {
    auto bands = test::voiceBands();
    bands.push_back({EQBand::Kind::lowShelf, 150, 2, 0.7f, true});
    bands.push_back({EQBand::Kind::peak, 1200, -2, 2.0f, true});
    bands.push_back({EQBand::Kind::lowPass, 16000, 0, 0.7f, true});
    return bands;
}

struct EqualiserFrame {
    std::shared_ptr<EqualizerAU> eq = test::allocatedEqualiser(eightBands());
    std::unique_ptr<EQEditorView> view;
    std::vector<float> spectra[2];
    QImage frame;

    EqualiserFrame() {
        test::VoiceFeed voice(eq);
        voice.play(48000);
        eq->spectrum(spectra[0]);
        voice.play(4800);
        eq->spectrum(spectra[1]);
        view = std::make_unique<EQEditorView>(eq);
        view->resize(720, 474);
        view->show();
        QCoreApplication::processEvents();
        view->editing().select(2);
        view->canvas()->bandsChanged();
        frame = QImage(view->canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void render() {
        view->canvas()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
};

void BM_PaintEqualiserSpectrumTick(benchmark::State& state) {
    bench::offscreenApplication();
    EqualiserFrame equaliser;
    int tick = 0;
    for (auto _ : state) {
        equaliser.view->canvas()->setSpectrum(equaliser.spectra[++tick % 2]);
        equaliser.render();
    }
    state.SetLabel("8 bands over a voice, a new spectrum, the whole canvas (goal: < 2 ms)");
}
BENCHMARK(BM_PaintEqualiserSpectrumTick)->Unit(benchmark::kMillisecond);

void BM_PaintEqualiserDragStep(benchmark::State& state) {
    bench::offscreenApplication();
    EqualiserFrame equaliser;
    const QSize size = equaliser.view->canvas()->size();
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 200;
        equaliser.view->editing().drag(2, {300.0 + step, 100.0 + step}, size.width(), size.height());
        equaliser.view->canvas()->bandsChanged();
        equaliser.render();
    }
    state.SetLabel("8 bands over a voice, one handle moved, the whole canvas with its curves made anew");
}
BENCHMARK(BM_PaintEqualiserDragStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fw
