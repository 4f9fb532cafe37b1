// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// LV2EditorShots <screenshot folder> [plug-in URI]: opens the program's editor windows for two of the tests' LV2
// plug-ins on a real X server — the gain with its own X11 interface embedded, the mono gain (whose
// interface is of another toolkit) with the generic sliders — and saves a picture of each. It checks
// that the embedded interface is on screen and follows the unit: the bar it draws grows when the gain
// is raised; it asks for a taller size and the window takes it; it closes itself and the window closes,
// and opening it again shows it anew. The gain's interface that opens a window of its own is shown in
// that window, follows the unit, and is gone once its window is closed, until it is opened again. A
// further plug-in named by its URI (an installed one, to look at by hand) is opened and pictured as
// well. Exits 0 when all held; every wait ends on its condition or after a time-out.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "App/EffectEditors/AUViewCache.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/LV2/LV2Unit.hpp"
#include "AudioUnits/LV2/LV2ViewController.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "UI/EffectEditors/EditorWindows.hpp"
#include "UI/Foundation/MainQueuePump.hpp"

namespace {

using namespace fw;

// `external` chooses the plug-in's interface that opens a window of its own.
std::shared_ptr<AudioUnitNode> node(const std::string& uri, bool external = false) {
    for (auto& info : LV2PlugIns::scan())
        if (info.uri == uri) {
            if (external && info.ownInterface) {
                info.ownInterface->uri = uri + "#external";
                info.ownInterface->external = true;
            }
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

// The X server as the plug-ins' interfaces see it, over a connection of the helper's own.
struct X {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~X() { xcb_disconnect(c); }

    std::vector<xcb_window_t> children(xcb_window_t window) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        std::vector<xcb_window_t> found;
        if (tree) found.assign(xcb_query_tree_children(tree), xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
        std::free(tree);
        return found;
    }

    std::string nameOf(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr);
        std::string name;
        if (reply) name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return name;
    }

    // A mapped top-level window whose name starts with `prefix`.
    xcb_window_t shownTopLevel(const std::string& prefix) {
        for (xcb_window_t window : children(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root)) {
            auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (mapped && nameOf(window).starts_with(prefix)) return window;
        }
        return 0;
    }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    void send(xcb_window_t window, const void* event) {
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, static_cast<const char*>(event));
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    void click(xcb_window_t window, std::uint8_t button) {
        xcb_button_press_event_t press{};
        press.response_type = XCB_BUTTON_PRESS;
        press.detail = button;
        press.event = window;
        press.event_x = 10;
        press.event_y = 60;
        press.same_screen = 1;
        send(window, &press);
    }

    // What a window manager sends when the user closes a window.
    void closeByWindowManager(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        send(window, &message);
    }
};

// The plug-in's own interface the unit's editor shows now (cached: handed over at once).
std::shared_ptr<LV2ViewController> interfaceOf(const std::shared_ptr<AudioUnitNode>& unit) {
    std::shared_ptr<LV2ViewController> found;
    AUViewCache::viewController(unit, "", [&](std::shared_ptr<AUViewController> c) {
        found = std::dynamic_pointer_cast<LV2ViewController>(std::move(c));
    });
    return found;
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

    // The embedded interface asks for a taller size later, then closes itself; opened again, it is back.
    std::vector<AudioUnitNode*> closedUnits;
    QObject::connect(&EditorWindows::shared(), &EditorWindows::windowDidClose,
                     [&](AudioUnitNode* unit) { closedUnits.push_back(unit); });
    X x;
    const auto embedded = interfaceOf(gain);
    const auto children = embedded ? x.children(static_cast<xcb_window_t>(embedded->nativeWindow())) : std::vector<xcb_window_t>{};
    check(!children.empty(), "the embedded interface's window is not found");
    if (!children.empty()) {
        x.click(children.front(), 3);
        check(waitFor([&] { return windowOf(gain) && windowOf(gain)->size() == QSize(320, 200); }),
              "the editor window did not take the size the interface asked for");
        if (windowOf(gain)) shot(*windowOf(gain)).save(folder + QStringLiteral("/lv2-own-interface-resized.png"));
        x.click(children.front(), 2);
        check(waitFor([&] { return !windowOf(gain) && closedUnits == std::vector{gain.get()}; }),
              "the editor window did not close with its interface");
        EditorWindows::shared().open(gain, "Ferrowave Prüfstand: Testverstärker");
        check(waitFor([&] { return windowOf(gain) && barPixels(shot(*windowOf(gain))) > 0; }),
              "the interface is not shown again once it closed");
    }

    // An interface with a window of its own: shown in that one, following the unit, gone once it is closed.
    const auto external = node("urn:ferrowave:test:gain", true);
    external->audioUnit()->parameterTree()->parameterWithAddress(0)->setValue(-6);
    EditorWindows::shared().open(external, "Ferrowave Prüfstand: Testverstärker (eigenes Fenster)");
    xcb_window_t own = 0;
    check(waitFor([&] { return (own = x.shownTopLevel("gain=-6.0")) != 0; }), "the interface's own window is not shown");
    check(!windowOf(external), "an editor window was made for an interface with a window of its own");
    if (own) {
        QGuiApplication::primaryScreen()->grabWindow(own).save(folder + QStringLiteral("/lv2-external-interface.png"));
        external->audioUnit()->parameterTree()->parameterWithAddress(0)->setValue(3);
        check(waitFor([&] { return x.shownTopLevel("gain=3.0") == own; }), "the own window did not follow the unit");
        x.closeByWindowManager(own);
        check(waitFor([&] { return !x.shownTopLevel("gain=") && closedUnits.size() == 2 && closedUnits[1] == external.get(); }),
              "closing the own window was not heard");
        EditorWindows::shared().open(external, "Ferrowave Prüfstand: Testverstärker (eigenes Fenster)");
        check(waitFor([&] { return x.shownTopLevel("gain=3.0") != 0; }), "the own window did not open again");
    }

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
