// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// The equaliser editor in a window of its own ("Equalizer"), five bands over a voice that plays through
// the unit at its own pace, the third band selected. It prints "ready <x> <y>" once the voice shows in
// the spectrum, with the screen position of the fourth band's handle, and "band <i> <frequency> <gain>"
// for every band whenever the bands change, until it is killed.
#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "Foundation/DispatchQueue.hpp"
#include "Support/UI/VoicedEqualiser.hpp"
#include "UI/EffectEditors/EqualiserBandRow.hpp"
#include "UI/EffectEditors/EqualiserCanvas.hpp"
#include "UI/EffectEditors/EqualiserEditor.hpp"
#include "UI/Foundation/MainQueuePump.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    fw::MainQueuePump mainQueue(fw::DispatchQueue::main());
    fw::FerrowaveBrand::registerFonts();
    fw::applyApplicationPalette();

    auto eq = fw::test::allocatedEqualiser(fw::test::voiceBands());
    fw::test::VoiceFeed voice(eq);
    QElapsedTimer clock;
    clock.start();
    std::int64_t played = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const std::int64_t due = clock.elapsed() * 48;
        voice.play(static_cast<std::size_t>(std::max<std::int64_t>(0, due - played)));
        played = std::max(played, due);
    });
    pace.start(10);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Equalizer"));
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, fw::Color::fwInk2());
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* editor = new fw::EQEditorView(eq, std::nullopt, [](bool) {}, &window);
    layout->addWidget(editor);
    window.resize(752, 532);
    window.show();
    editor->editing().select(2);
    editor->canvas()->bandsChanged();
    editor->bandRow()->refresh();

    std::vector<fw::EQBand> told;
    QTimer report;
    bool ready = false;
    QObject::connect(&report, &QTimer::timeout, [&] {
        const auto& spectrum = editor->canvas()->spectrum();
        if (!ready && std::any_of(spectrum.begin(), spectrum.end(), [](float v) { return v > 0.3f; })) {
            ready = true;
            const auto size = editor->canvas()->size();
            const auto centre = fw::EqualiserRules::handleCentre(eq->bands()[3], size.width(), size.height());
            const QPoint at = editor->canvas()->mapToGlobal(QPoint(int(centre.x), int(centre.y)));
            std::printf("ready %d %d\n", at.x(), at.y());
        }
        if (eq->bands() != told) {
            told = eq->bands();
            for (std::size_t i = 0; i < told.size(); ++i)
                std::printf("band %zu %.1f %.2f\n", i, double(told[i].frequency), double(told[i].gainDB));
        }
        std::fflush(stdout);
    });
    report.start(100);
    return QApplication::exec();
}
