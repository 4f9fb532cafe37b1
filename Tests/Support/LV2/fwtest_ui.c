/* SPDX-FileCopyrightText: 2026 Ferrowave developers
 * SPDX-License-Identifier: LicenseRef-Ferrowave
 *
 * An X11 interface of our own for the tests' gain plug-in, so that hosting plug-in interfaces is tested
 * whatever the machine has installed. It draws the gain as a bar, sets it where it is clicked or
 * dragged, and names its window "gain=<value>" after each change, which the tests read back. */
#include <X11/Xlib.h>
#include <lv2/ui/ui.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FWTEST_UI_URI "urn:ferrowave:test:gain#ui"

enum { gainPort = 0, startWidth = 320, startHeight = 120 };
static const float lowest = -60.0f, highest = 12.0f;

typedef struct {
    Display* display;
    Window window;
    GC gc;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    float gain;
    int width, height;
} Interface;

static void draw(Interface* ui) {
    char text[64];
    const int filled = (int)((ui->gain - lowest) / (highest - lowest) * (float)ui->width);
    XClearWindow(ui->display, ui->window);
    XSetForeground(ui->display, ui->gc, 0x3a7bd5);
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
    float gain = lowest + (highest - lowest) * (float)x / (float)(ui->width > 0 ? ui->width : 1);
    if (gain < lowest) gain = lowest;
    if (gain > highest) gain = highest;
    ui->gain = gain;
    ui->write(ui->controller, gainPort, sizeof(float), 0, &gain);
    draw(ui);
}

static LV2UI_Handle instantiate(const LV2UI_Descriptor* descriptor, const char* plugin, const char* bundle,
                                LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                                const LV2_Feature* const* features) {
    Window parent = 0;
    const LV2UI_Resize* resize = NULL;
    (void)descriptor;
    (void)bundle;
    if (strcmp(plugin, "urn:ferrowave:test:gain") != 0) return NULL;
    for (int i = 0; features && features[i]; ++i) {
        if (!strcmp(features[i]->URI, LV2_UI__parent)) parent = (Window)(uintptr_t)features[i]->data;
        if (!strcmp(features[i]->URI, LV2_UI__resize)) resize = (const LV2UI_Resize*)features[i]->data;
    }
    if (!parent) return NULL;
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
    ui->window = XCreateSimpleWindow(ui->display, parent, 0, 0, startWidth, startHeight, 0, 0, 0xf4f4f4);
    XSelectInput(ui->display, ui->window, ExposureMask | ButtonPressMask | Button1MotionMask | StructureNotifyMask);
    ui->gc = XCreateGC(ui->display, ui->window, 0, NULL);
    XMapWindow(ui->display, ui->window);
    if (resize) resize->ui_resize(resize->handle, startWidth, startHeight);
    draw(ui);
    *widget = (LV2UI_Widget)(uintptr_t)ui->window;
    return ui;
}

static void cleanup(LV2UI_Handle handle) {
    Interface* ui = handle;
    XFreeGC(ui->display, ui->gc);
    XDestroyWindow(ui->display, ui->window);
    XCloseDisplay(ui->display);
    free(ui);
}

static void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    Interface* ui = handle;
    if (port != gainPort || format != 0 || size != sizeof(float)) return;
    memcpy(&ui->gain, buffer, sizeof(float));
    draw(ui);
}

static int idle(LV2UI_Handle handle) {
    Interface* ui = handle;
    while (XPending(ui->display)) {
        XEvent event;
        XNextEvent(ui->display, &event);
        if (event.type == Expose && event.xexpose.count == 0) draw(ui);
        else if (event.type == ButtonPress && event.xbutton.button == Button1) setFromPointer(ui, event.xbutton.x);
        else if (event.type == MotionNotify) setFromPointer(ui, event.xmotion.x);
        else if (event.type == ConfigureNotify) {
            ui->width = event.xconfigure.width;
            ui->height = event.xconfigure.height;
        }
    }
    return 0;
}

static int resizeTo(LV2UI_Feature_Handle handle, int width, int height) {
    Interface* ui = handle;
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

static const LV2UI_Descriptor descriptor = {FWTEST_UI_URI, instantiate, cleanup, portEvent, extensionData};

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : NULL;
}
