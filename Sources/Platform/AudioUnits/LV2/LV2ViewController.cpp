// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/LV2/LV2ViewController.hpp"

#include <dlfcn.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "AudioUnits/LV2/LV2World.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/LogBackend.hpp"

namespace fw {
namespace {

constexpr int defaultWidth = 400;
constexpr int defaultHeight = 240;

struct Geometry {
    int width = 0;
    int height = 0;
};

Geometry geometryOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!reply) return {};
    const Geometry geometry{reply->width, reply->height};
    std::free(reply);
    return geometry;
}

xcb_void_cookie_t resizeWindow(xcb_connection_t* connection, xcb_window_t window, int width, int height) {
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    return xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
}

// The external-window interface's two structures, as plug-ins and hosts share them: the widget an
// interface hands back from instantiate, and what the host gives it as the feature.
struct ExternalWidget {
    void (*run)(ExternalWidget* self);
    void (*show)(ExternalWidget* self);
    void (*hide)(ExternalWidget* self);
};

struct ExternalHost {
    void (*closed)(LV2UI_Controller controller);
    const char* pluginHumanID;
};

}  // namespace

// The loaded interface binary, its instance and the window of ours it draws in.
struct LV2ViewController::Loaded {
    LV2ViewController* owner = nullptr;
    bool running = false;  // instantiate returned: what the interface asks from now on is announced
    bool sizeAsked = false;
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    Geometry size;
    std::uint32_t ownResize = 0;  // the request that last resized our window, as the server numbers it
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    xcb_window_t widget = 0;
    const LV2UI_Idle_Interface* idle = nullptr;
    const LV2UI_Resize* resize = nullptr;
    LV2UI_Resize hostResize{};
    ExternalWidget* external = nullptr;
    ExternalHost externalHost{};
    bool visible = false;
    LV2World::Features options;  // the options array some interfaces require (the rate, block lengths)
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;

    ~Loaded() {
        if (external && visible && external->hide) external->hide(external);
        if (handle && descriptor->cleanup) descriptor->cleanup(handle);
        if (connection) {
            if (window) xcb_destroy_window(connection, window);
            xcb_flush(connection);
            xcb_disconnect(connection);
        }
        if (library) dlclose(library);
    }

    // The interface asks for a size: our window takes it, and the embedding reads it as the view's size.
    static int requestSize(LV2UI_Feature_Handle self, int width, int height) {
        auto* loaded = static_cast<Loaded*>(self);
        if (width <= 0 || height <= 0 || !loaded->connection) return 1;
        loaded->size = {width, height};
        loaded->ownResize = resizeWindow(loaded->connection, loaded->window, width, height).sequence;
        xcb_flush(loaded->connection);
        if (loaded->running) {
            loaded->owner->setPreferredContentSize({static_cast<double>(width), static_cast<double>(height)});
            loaded->sizeAsked = true;
        }
        return 0;
    }

    // The newest size the server told of our window since the last look, read without waiting. A notice
    // older than our own latest resize is stale: that resize's own notice follows it.
    std::optional<Geometry> toldSize() {
        std::optional<Geometry> newest;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY && configure->window == window &&
                static_cast<std::int32_t>(event->full_sequence - ownResize) >= 0)
                newest = Geometry{configure->width, configure->height};
            // Anything else (errors of a window gone, the embedding's reparenting) is dropped.
            std::free(event);
        }
        return newest;
    }

    // The user closed an external interface's window: it is finished, and only cleanup may follow.
    static void externalClosed(LV2UI_Controller controller) {
        auto* self = static_cast<LV2ViewController*>(controller);
        self->closeAsked_ = true;
        if (self->loaded_) self->loaded_->visible = false;
    }
};

bool LV2ViewController::canShow(const LV2PlugInInfo& plugIn) {
    const char* display = std::getenv("DISPLAY");
    return plugIn.ownInterface && display && *display;
}

std::shared_ptr<LV2ViewController> LV2ViewController::make(Unit unit) {
    if (!unit.plugIn || !unit.ports || !unit.tree || !canShow(*unit.plugIn)) return nullptr;
    std::shared_ptr<LV2ViewController> controller(new LV2ViewController(std::move(unit)));
    if (!controller->load()) return nullptr;
    controller->timer_ = std::make_unique<RepeatingTimer>(
        DispatchQueue::main(), std::chrono::milliseconds(33), [raw = controller.get()] { raw->idle(); });
    return controller;
}

LV2ViewController::LV2ViewController(Unit unit)
    : AUViewController((unit.plugIn->ownInterface->external ? "LV2 extern " : "LV2 X11 ") + unit.plugIn->ownInterface->uri),
      unit_(std::move(unit)),
      sent_(unit_.plugIn->ports.size(), std::nanf("")) {}

LV2ViewController::~LV2ViewController() {
    timer_.reset();
    loaded_.reset();
}

bool LV2ViewController::load() {
    const LV2UserInterface& ui = *unit_.plugIn->ownInterface;
    auto loaded = std::make_unique<Loaded>();
    loaded->owner = this;
    const auto refuse = [&](const std::string& why) {
        LogBackend::write("design.kelvane.Ferrowave", "engine", LogBackend::Type::error,
                          "Plugin-Oberfläche " + ui.uri + ": " + why);
        return false;
    };

    if (!ui.external && !makeWindow(*loaded)) return refuse("kein Fenster auf dem X-Server");

    loaded->library = dlopen(ui.binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!loaded->library) return refuse(std::string("nicht ladbar: ") + dlerror());
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(loaded->library, "lv2ui_descriptor"));
    if (!entry) return refuse("kein lv2ui_descriptor");
    for (std::uint32_t i = 0; const LV2UI_Descriptor* d = entry(i); ++i)
        if (d->URI && ui.uri == d->URI) {
            loaded->descriptor = d;
            break;
        }
    if (!loaded->descriptor || !loaded->descriptor->instantiate) return refuse("nicht in der Bibliothek");

    LV2World& lv2 = LV2World::shared();
    loaded->hostResize = {loaded.get(), &Loaded::requestSize};
    lv2.makeFeatures(loaded->options, unit_.sampleRate, 4096);
    loaded->features = {
        {LV2_OPTIONS__options, loaded->options.options.data()},
        {LV2_URID__map, lv2.mapFeature()},
        {LV2_URID__unmap, lv2.unmapFeature()},
    };
    if (ui.external) {
        loaded->externalHost = {&Loaded::externalClosed, unit_.plugIn->name.c_str()};
        loaded->features.push_back({LV2World::externalInterfaceHost, &loaded->externalHost});
        loaded->features.push_back({LV2World::externalInterfaceClassOld, &loaded->externalHost});
    } else {
        loaded->features.push_back({LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(loaded->window))});
        loaded->features.push_back({LV2_UI__resize, &loaded->hostResize});
        loaded->features.push_back({LV2_UI__idleInterface, nullptr});
    }
    for (const LV2_Feature& feature : loaded->features) loaded->featureList.push_back(&feature);
    loaded->featureList.push_back(nullptr);

    const auto write = [](LV2UI_Controller self, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                          const void* buffer) {
        auto* controller = static_cast<LV2ViewController*>(self);
        const auto& ports = controller->unit_.plugIn->ports;
        // Only control values cross: the interface has no way into the plug-in's instance.
        if (format != 0 || size != sizeof(float) || port >= ports.size() ||
            ports[port].kind != LV2Port::Kind::controlInput)
            return;
        float value = 0;
        std::memcpy(&value, buffer, sizeof value);
        if (!std::isfinite(value)) return;
        if (AUParameter* parameter = controller->unit_.tree->parameterWithAddress(port)) parameter->setValue(value);
        // What the interface shows now; a value the unit clamped goes back to it on the next tick.
        controller->sent_[port] = value;
    };
    LV2UI_Widget widget = nullptr;
    loaded->handle = loaded->descriptor->instantiate(loaded->descriptor, unit_.plugIn->uri.c_str(),
                                                     ui.bundlePath.c_str(), write, this, &widget,
                                                     loaded->featureList.data());
    if (!loaded->handle) return refuse("hat sich nicht gestartet");
    if (ui.external) {
        loaded->external = static_cast<ExternalWidget*>(widget);
        if (!loaded->external || !loaded->external->run || !loaded->external->show) {
            loaded->external = nullptr;
            return refuse("hat kein Fenster geliefert");
        }
        loaded->running = true;
        loaded_ = std::move(loaded);
        sendChangedPorts(true);
        return true;
    }
    loaded->widget = static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(widget));
    if (loaded->descriptor->extension_data) {
        loaded->idle = static_cast<const LV2UI_Idle_Interface*>(loaded->descriptor->extension_data(LV2_UI__idleInterface));
        loaded->resize = static_cast<const LV2UI_Resize*>(loaded->descriptor->extension_data(LV2_UI__resize));
    }
    // An interface that did not ask for a size gets our window sized to what it made.
    if (loaded->widget && loaded->size.width == defaultWidth && loaded->size.height == defaultHeight)
        if (const Geometry made = geometryOf(loaded->connection, loaded->widget); made.width > 0 && made.height > 0)
            Loaded::requestSize(loaded.get(), made.width, made.height);
    xcb_flush(loaded->connection);
    setPreferredContentSize({static_cast<double>(loaded->size.width), static_cast<double>(loaded->size.height)});
    loaded->running = true;
    loaded_ = std::move(loaded);
    sendChangedPorts(true);
    return true;
}

bool LV2ViewController::makeWindow(Loaded& loaded) {
    loaded.connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(loaded.connection)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(loaded.connection)).data;
    if (!screen) return false;
    loaded.window = xcb_generate_id(loaded.connection);
    // The server tells us when the embedding resizes our window, so that no idle tick has to ask.
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(loaded.connection, XCB_COPY_FROM_PARENT, loaded.window, screen->root, 0, 0, defaultWidth,
                      defaultHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    loaded.size = {defaultWidth, defaultHeight};
    // The interface makes its window in ours over a connection of its own: ours must exist by then.
    return geometryOf(loaded.connection, loaded.window).width != 0;
}

bool LV2ViewController::showsOwnWindow() const {
    return unit_.plugIn->ownInterface->external;
}

void LV2ViewController::show() {
    if (!loaded_ || !loaded_->external || closeAsked_) return;
    loaded_->external->show(loaded_->external);
    loaded_->visible = true;
}

void LV2ViewController::hide() {
    if (!loaded_ || !loaded_->external || !loaded_->visible || closeAsked_) return;
    if (loaded_->external->hide) loaded_->external->hide(loaded_->external);
    loaded_->visible = false;
}

std::uint64_t LV2ViewController::nativeWindow() const {
    return loaded_ ? loaded_->window : 0;
}

AUViewController::Size LV2ViewController::viewFrameSize() const {
    if (!loaded_) return {};
    return {static_cast<double>(loaded_->size.width), static_cast<double>(loaded_->size.height)};
}

void LV2ViewController::sendChangedPorts(bool all) {
    if (!loaded_ || !loaded_->descriptor->port_event) return;
    for (const LV2Port& port : unit_.plugIn->ports) {
        if (port.kind != LV2Port::Kind::controlInput && port.kind != LV2Port::Kind::controlOutput) continue;
        const float value = unit_.ports[port.index].load(std::memory_order_relaxed);
        if (!all && value == sent_[port.index]) continue;
        sent_[port.index] = value;
        loaded_->descriptor->port_event(loaded_->handle, port.index, sizeof(float), 0, &value);
    }
}

void LV2ViewController::idle() {
    if (!loaded_ || closing_) return;
    Loaded& l = *loaded_;
    if (!closeAsked_) {
        sendChangedPorts(false);
        if (l.external) l.external->run(l.external);
        else idleEmbedded(l);
    }
    if (closeAsked_) {
        // The rest runs in a task of its own: whoever hears of it may let go of this controller.
        closing_ = true;
        if (timer_) timer_->cancel();
        announce(true);
    } else if (l.sizeAsked) {
        l.sizeAsked = false;
        announce(false);
    }
}

void LV2ViewController::announce(bool close) {
    DispatchQueue::main().async([weak = weak_from_this(), close] {
        const auto self = weak.lock();
        if (!self) return;
        if (!close) {
            if (self->loaded_) self->resized()(self->viewFrameSize());
            return;
        }
        // Told first, so that an embedding lets go of our window before it goes.
        self->closed()();
        self->timer_.reset();
        self->loaded_.reset();
    });
}

void LV2ViewController::idleEmbedded(Loaded& l) {
    // The embedding resized our window: the interface follows.
    if (const auto told = l.toldSize();
        told && told->width > 0 && (told->width != l.size.width || told->height != l.size.height)) {
        const Geometry now = l.size = *told;
        // A resize the interface offers takes its own instance, not the interface's handle field.
        if (l.resize && l.resize->ui_resize) l.resize->ui_resize(l.handle, now.width, now.height);
        else if (l.widget) resizeWindow(l.connection, l.widget, now.width, now.height);
    }
    // An interface whose idle says it was closed is called no more.
    if (l.idle && l.idle->idle && l.idle->idle(l.handle) != 0) closeAsked_ = true;
    xcb_flush(l.connection);
}

}  // namespace fw
