/* SPDX-FileCopyrightText: 2026 Ferrowave developers
 * SPDX-License-Identifier: LicenseRef-Ferrowave
 *
 * Interfaces of our own for the tests' gain plug-in, so that hosting plug-in interfaces is tested whatever
 * the machine has installed: an X11 one drawn into the host's window, and an external one that opens a
 * window of its own. Both draw the gain as a bar, set it where they are clicked or dragged, and name their
 * window "gain=<value>" after each change, which the tests read back. A right click makes the X11 one ask
 * the host for a taller size and a middle click closes it; the external one closes with its window. */
#include <X11/Xlib.h>
#include <lv2/ui/ui.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Two LV2 interfaces share one Interface structure, one drawing routine and one event loop. The
   embedded one needs a parent window and is driven through idle; the external one needs the host's
   external-UI feature and is driven through the widget's run, show and hide. Pointer input goes to
   the host through the write function, while host changes come in through portEvent and are just
   drawn. A window of 0 marks a closed interface, which the drawing and window calls check before
   they touch X. */
#define FWTEST_UI_URI "urn:ferrowave:test:gain#ui"
#define FWTEST_EXTERNAL_UI_URI "urn:ferrowave:test:gain#external"
#define EXTERNAL_HOST_URI "http://kxstudio.sf.net/ns/lv2ext/external-ui#Host"

enum { gainPort = 0, startWidth = 320, startHeight = 120, tallHeight = 200 };
static const float lowest = -60.0f, highest = 12.0f;

/* The external-window interface's structures: the widget handed to the host, and the host's side. */
typedef struct ExternalWidget {
    void (*run)(struct ExternalWidget*);
    void (*show)(struct ExternalWidget*);
    void (*hide)(struct ExternalWidget*);
} ExternalWidget;

typedef struct {
    void (*closed)(LV2UI_Controller);
    const char* pluginHumanID;
} ExternalHost;

/* A null host marks the embedded interface; handleEvents decides by it which way of closing
   applies. */
typedef struct {
    ExternalWidget external; /* first: the widget the host holds is the interface */
    const ExternalHost* host;
    Display* display;
    Window window;
    GC gc;
    Atom deleteWindow;
    const LV2UI_Resize* resize;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    float gain;
    int width, height;
    int closed;
} Interface;

static void draw(Interface* ui) {
    char text[64];
    /* The bar maps -60 to 12 dB onto the width: 0 dB in a 320 pixel window fills 60/72 of it, 266
       pixels. */
    const int filled = (int)((ui->gain - lowest) / (highest - lowest) * (float)ui->width);
    if (!ui->window) return;
    XClearWindow(ui->display, ui->window);
    XSetForeground(ui->display, ui->gc, 0x3a7bd5);
    /* portEvent stores values unclamped, so a gain below -60 dB makes the length negative; cast to
       unsigned it would become huge. */
    XFillRectangle(ui->display, ui->window, ui->gc, 0, ui->height / 2, (unsigned)(filled > 0 ? filled : 0),
                   (unsigned)(ui->height / 2));
    XSetForeground(ui->display, ui->gc, 0x202020);
    snprintf(text, sizeof text, "Testverstaerker  %.1f dB", ui->gain);
    XDrawString(ui->display, ui->window, ui->gc, 12, 24, text, (int)strlen(text));
    snprintf(text, sizeof text, "gain=%.1f", ui->gain);
    XStoreName(ui->display, ui->window, text);
    XFlush(ui->display);
}

static void setFromPointer(Interface* ui, int x) {
    /* The inverse of the bar in draw: x 160 of 320 gives -24 dB. The width guard avoids a division
       by zero. */
    float gain = lowest + (highest - lowest) * (float)x / (float)(ui->width > 0 ? ui->width : 1);
    /* A drag goes on reporting positions outside the window, so the result can leave the range. */
    if (gain < lowest) gain = lowest;
    if (gain > highest) gain = highest;
    ui->gain = gain;
    /* Format 0 means a plain float. The gain is already stored above, so the display does not wait
       for the host to send the value back. */
    ui->write(ui->controller, gainPort, sizeof(float), 0, &gain);
    draw(ui);
}

/* Can be called twice: cleanup calls it again after a close by the user. The display stays open,
   since cleanup still has to close it. */
static void closeWindow(Interface* ui) {
    if (!ui->window) return;
    XFreeGC(ui->display, ui->gc);
    XDestroyWindow(ui->display, ui->window);
    XFlush(ui->display);
    ui->window = 0;
}

static void handleEvents(Interface* ui) {
    /* The window is tested on every turn because a close handled in the loop sets it to 0 while
       events may still be queued. */
    while (ui->window && XPending(ui->display)) {
        XEvent event;
        XNextEvent(ui->display, &event);
        /* Expose events come in series; a count of 0 marks the last, so one series costs one
           redraw. */
        if (event.type == Expose && event.xexpose.count == 0) draw(ui);
        else if (event.type == ButtonPress && event.xbutton.button == Button1) setFromPointer(ui, event.xbutton.x);
        else if (event.type == MotionNotify) setFromPointer(ui, event.xmotion.x);
        else if (event.type == ButtonPress && event.xbutton.button == Button3 && ui->resize) {
            /* The host is asked to make room and the interface resizes its own window too; the new
               size reaches width and height through ConfigureNotify. */
            ui->resize->ui_resize(ui->resize->handle, startWidth, tallHeight);
            XResizeWindow(ui->display, ui->window, startWidth, tallHeight);
        } else if (event.type == ButtonPress && event.xbutton.button == Button2 && !ui->host) {
            closeWindow(ui);
            ui->closed = 1;
        } else if (event.type == ClientMessage && ui->host && (Atom)event.xclient.data.l[0] == ui->deleteWindow) {
            /* The window manager's close: the interface is finished, as the host is told. */
            closeWindow(ui);
            ui->closed = 1;
            /* The loop reads the interface again after this call, so the host must not clean it up
               from inside the callback. */
            ui->host->closed(ui->controller);
        } else if (event.type == ConfigureNotify) {
            /* draw and setFromPointer both scale by this width, so bar and pointer still agree
               after a resize. */
            ui->width = event.xconfigure.width;
            ui->height = event.xconfigure.height;
        }
    }
}

/* Opens a display connection of its own, so its events never mix with the host's. The window is
   left unmapped for the caller to show, and the zeroed gain reads 0 dB until the first port event. */
static Interface* makeInterface(LV2UI_Write_Function write, LV2UI_Controller controller, Window parent) {
    Interface* ui = calloc(1, sizeof(Interface));
    if (!ui) return NULL;
    ui->display = XOpenDisplay(NULL);
    if (!ui->display) {
        free(ui);
        return NULL;
    }
    ui->write = write;
    ui->controller = controller;
    ui->width = startWidth;
    ui->height = startHeight;
    /* Without a parent the window becomes a top-level one, as the external interface needs. */
    if (!parent) parent = DefaultRootWindow(ui->display);
    ui->window = XCreateSimpleWindow(ui->display, parent, 0, 0, startWidth, startHeight, 0, 0, 0xf4f4f4);
    /* Motion is selected with button 1 held only, which is why handleEvents can treat each motion
       event as a drag. */
    XSelectInput(ui->display, ui->window, ExposureMask | ButtonPressMask | Button1MotionMask | StructureNotifyMask);
    ui->gc = XCreateGC(ui->display, ui->window, 0, NULL);
    return ui;
}

/* A feature that is absent and one whose data is null both give NULL, so callers treat them alike. */
static const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features && features[i]; ++i)
        if (!strcmp(features[i]->URI, uri)) return features[i]->data;
    return NULL;
}

static LV2UI_Handle instantiate(const LV2UI_Descriptor* descriptor, const char* plugin, const char* bundle,
                                LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                                const LV2_Feature* const* features) {
    /* The parent feature carries the window's ID in the pointer itself, so it is converted and not
       dereferenced. */
    const Window parent = (Window)(uintptr_t)featureData(features, LV2_UI__parent);
    (void)descriptor;
    (void)bundle;
    if (strcmp(plugin, "urn:ferrowave:test:gain") != 0 || !parent) return NULL;
    Interface* ui = makeInterface(write, controller, parent);
    if (!ui) return NULL;
    /* Optional: without it the first size is not announced and a right click does nothing. */
    ui->resize = featureData(features, LV2_UI__resize);
    XMapWindow(ui->display, ui->window);
    if (ui->resize) ui->resize->ui_resize(ui->resize->handle, startWidth, startHeight);
    draw(ui);
    *widget = (LV2UI_Widget)(uintptr_t)ui->window;
    return ui;
}

static void runExternal(ExternalWidget* widget) { handleEvents((Interface*)widget); }

/* Once the window is closed this does nothing, so a closed interface cannot be shown again. */
static void showExternal(ExternalWidget* widget) {
    Interface* ui = (Interface*)widget;
    if (!ui->window) return;
    XMapRaised(ui->display, ui->window);
    draw(ui);
}

static void hideExternal(ExternalWidget* widget) {
    Interface* ui = (Interface*)widget;
    if (!ui->window) return;
    XUnmapWindow(ui->display, ui->window);
    XFlush(ui->display);
}

static LV2UI_Handle instantiateExternal(const LV2UI_Descriptor* descriptor, const char* plugin, const char* bundle,
                                        LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                                        const LV2_Feature* const* features) {
    const ExternalHost* host = featureData(features, EXTERNAL_HOST_URI);
    (void)descriptor;
    (void)bundle;
    if (strcmp(plugin, "urn:ferrowave:test:gain") != 0 || !host) return NULL;
    Interface* ui = makeInterface(write, controller, 0);
    if (!ui) return NULL;
    ui->host = host;
    ui->external.run = runExternal;
    ui->external.show = showExternal;
    ui->external.hide = hideExternal;
    /* With this protocol the window manager sends a ClientMessage on close, instead of cutting the
       X connection. */
    ui->deleteWindow = XInternAtom(ui->display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(ui->display, ui->window, &ui->deleteWindow, 1);
    /* The window is not mapped yet, but this already sets its name. */
    draw(ui);
    *widget = (LV2UI_Widget)&ui->external;
    return ui;
}

/* The window goes first because destroying it needs the open display. */
static void cleanup(LV2UI_Handle handle) {
    Interface* ui = handle;
    closeWindow(ui);
    XCloseDisplay(ui->display);
    free(ui);
}

/* Takes just a plain float for the gain port. It does not call write, so a change from the host is
   not echoed to it. */
static void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    Interface* ui = handle;
    if (port != gainPort || format != 0 || size != sizeof(float)) return;
    memcpy(&ui->gain, buffer, sizeof(float));
    draw(ui);
}

static int idle(LV2UI_Handle handle) {
    Interface* ui = handle;
    handleEvents(ui);
    /* A nonzero result tells the host that the interface has closed. */
    return ui->closed;
}

/* The static structure in extensionData holds a null handle, so the host must pass the interface's
   own. Returns nonzero when the window is gone. */
static int resizeTo(LV2UI_Feature_Handle handle, int width, int height) {
    Interface* ui = handle;
    if (!ui->window) return 1;
    XResizeWindow(ui->display, ui->window, (unsigned)width, (unsigned)height);
    XFlush(ui->display);
    return 0;
}

static const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface = {idle};
    static LV2UI_Resize resizeInterface = {NULL, resizeTo};
    if (!strcmp(uri, LV2_UI__idleInterface)) return &idleInterface;
    if (!strcmp(uri, LV2_UI__resize)) return &resizeInterface;
    return NULL;
}

/* The external interface offers no extension data, so its events are handled only when the host
   calls run. */
static const LV2UI_Descriptor descriptors[] = {
    {FWTEST_UI_URI, instantiate, cleanup, portEvent, extensionData},
    {FWTEST_EXTERNAL_UI_URI, instantiateExternal, cleanup, portEvent, NULL},
};

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index < sizeof descriptors / sizeof descriptors[0] ? &descriptors[index] : NULL;
}
