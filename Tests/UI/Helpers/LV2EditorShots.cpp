// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// LV2EditorShots <screenshot folder> [plug-in URI]: opens the program's editor windows for two of the tests' LV2
// plug-ins on a real X server — the gain with its own X11 interface embedded, the mono gain (whose
// interface is of another toolkit) with the generic sliders — and saves a picture of each. It checks
// that the embedded interface is on screen and follows the unit: the bar it draws grows when the gain
// is raised. A further plug-in named by its URI (an installed one, to look at by hand) is opened and
// pictured as well. Exits 0 when all held; every wait ends on its condition or after a time-out.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/LV2/LV2Unit.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "UI/EffectEditors/EditorWindows.hpp"
#include "UI/Foundation/MainQueuePump.hpp"

namespace {

using namespace fw;

std::shared_ptr<AudioUnitNode> node(const std::string& uri) {
    for (auto& info : LV2PlugIns::scan())
        if (info.uri == uri) {
            auto unit = std::make_shared<LV2Unit>(LV2PlugIns::componentDescription(uri),
                                                  AudioComponentInstantiationOptions::none,
                                                  std::make_shared<LV2PlugInInfo>(std::move(info)));
            return std::make_shared<AudioUnitNode>(std::move(unit));
        }
    std::fprintf(stderr, "LV2EditorShots: %s is not on LV2_PATH\n", uri.c_str());
    std::exit(2);
}

// Runs the event loop until `done` holds or 20 s passed.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > 20000) return false;
        QTimer tick;
        tick.setSingleShot(true);
        QEventLoop loop;
        QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
        tick.start(50);
        loop.exec();
    }
    return true;
}

EditorWindow* windowOf(const std::shared_ptr<AudioUnitNode>& unit) {
    for (EditorWindow* window : EditorWindows::shared().windows())
        if (window->unit() == unit && window->windowHandle() && window->windowHandle()->isExposed()) return window;
    return nullptr;
}

// What is on screen where the window is, embedded native windows included.
QImage shot(QWidget& window) {
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
}

// Pixels of the colour the tests' interface draws its bar in.
int barPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xffffff) == 0x3a7bd5;
    return count;
}

// How many colours a picture has, up to a few hundred.
int colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < 300; y += 3)
        for (int x = 0; x < image.width(); x += 3) seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: LV2EditorShots <screenshot folder> [plug-in URI]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QApplication app(argc, argv);
    MainQueuePump mainQueue(DispatchQueue::main());

    const auto gain = node("urn:ferrowave:test:gain");
    const auto mono = node("urn:ferrowave:test:monogain");
    gain->audioUnit()->parameterTree()->parameterWithAddress(0)->setValue(-24);
    EditorWindows::shared().open(gain, "Ferrowave Prüfstand: Testverstärker");
    EditorWindows::shared().open(mono, "Ferrowave Testwerk: Monoverstärker");

    int failures = 0;
    const auto check = [&](bool held, const char* what) {
        if (!held) std::fprintf(stderr, "LV2EditorShots: %s\n", what);
        failures += !held;
    };
    check(waitFor([&] { return windowOf(gain) && windowOf(mono); }), "the editor windows did not open");
    if (failures) return 1;
    // Side by side: a picture of a window is what the screen shows there.
    windowOf(gain)->move(40, 40);
    windowOf(mono)->move(700, 40);

    int before = 0;
    check(waitFor([&] { return (before = barPixels(shot(*windowOf(gain)))) > 0; }),
          "the plug-in's own interface is not seen in its editor window");
    shot(*windowOf(gain)).save(folder + QStringLiteral("/lv2-own-interface.png"));
    gain->audioUnit()->parameterTree()->parameterWithAddress(0)->setValue(6);
    check(waitFor([&] { return barPixels(shot(*windowOf(gain))) > before * 3 / 2; }),
          "the interface did not follow the gain set on the unit");
    shot(*windowOf(gain)).save(folder + QStringLiteral("/lv2-own-interface-raised.png"));

    check(waitFor([&] { return !shot(*windowOf(mono)).isNull(); }), "no picture of the generic sliders");
    shot(*windowOf(mono)).save(folder + QStringLiteral("/lv2-generic-sliders.png"));

    if (argc == 3) {
        const auto other = node(argv[2]);
        EditorWindows::shared().open(other, argv[2]);
        check(waitFor([&] { return windowOf(other) != nullptr; }), "the further plug-in's window did not open");
        if (windowOf(other)) windowOf(other)->move(40, 300);
        // Its interface draws when it likes: the picture is taken once the window shows many colours.
        check(waitFor([&] { return windowOf(other) && colours(shot(*windowOf(other))) > 64; }),
              "the further plug-in's interface did not draw");
        if (windowOf(other)) shot(*windowOf(other)).save(folder + QStringLiteral("/lv2-own-interface-installed.png"));
    }
    return failures ? 1 : 0;
}
