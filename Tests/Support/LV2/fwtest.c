// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// Plug-ins the tests host: a stereo gain with a delay that it reports as latency and a trim kept only in
// its saved state (halved by the plug-in itself at the longest delay), a mono gain, and two that no slot
// can take (four channels; a feature no host here offers).
#include <math.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

// Four LV2 descriptors share one instance type and nearly all callbacks: instantiate picks the
// mono or stereo path by URI, and run branches on it. Buffers arrive through connect_port,
// activate empties the delay line, and run reads the controls once per block and the audio per
// sample. The trim lives outside the ports; run may change it, and the gain descriptor alone gives
// the host save and restore for it.
#define FWTEST_URI "urn:ferrowave:test:"
#define MAX_DELAY 64

// The values are the port indexes the host connects. Left and right must stay adjacent, because
// run reaches the right channel as the left index plus one.
enum { GAIN_DB, GAIN_DELAY, GAIN_LATENCY, GAIN_IN_L, GAIN_IN_R, GAIN_OUT_L, GAIN_OUT_R, GAIN_PORTS };
enum { MONO_DB, MONO_IN, MONO_OUT, MONO_PORTS };

typedef struct {
    const float* ports[GAIN_PORTS];
    float* outputs[GAIN_PORTS];
    float history[2][MAX_DELAY];
    uint32_t cursor;
    float trim;
    LV2_URID trimKey;
    LV2_URID floatType;
    bool mono;
} Gain;

static LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundle,
                              const LV2_Feature* const* features) {
    (void)rate, (void)bundle;
    // Zeroed memory leaves the ports null and both keys 0, the URID that stands for no mapping.
    Gain* self = (Gain*)calloc(1, sizeof(Gain));
    if (!self) return NULL;
    self->trim = 1.0f;
    self->mono = strcmp(descriptor->URI, FWTEST_URI "monogain") == 0;
    for (int i = 0; features && features[i]; ++i) {
        if (strcmp(features[i]->URI, LV2_URID__map) == 0) {
            const LV2_URID_Map* map = (const LV2_URID_Map*)features[i]->data;
            self->trimKey = map->map(map->handle, FWTEST_URI "gain#trim");
            self->floatType = map->map(map->handle, LV2_ATOM__Float);
        }
    }
    // The trim cannot be saved without a key, so all but the mono gain refuse a host that gives no
    // URID map.
    if (!self->mono && !self->trimKey) {
        free(self);
        return NULL;
    }
    return self;
}

// The direction of a port is not known here, so the pointer goes into both arrays and run uses the
// fitting one. Indexes from 7 up are ignored.
static void connect_port(LV2_Handle instance, uint32_t port, void* data) {
    Gain* self = (Gain*)instance;
    if (port < GAIN_PORTS) {
        self->ports[port] = (const float*)data;
        self->outputs[port] = (float*)data;
    }
}

// The trim is left alone: it is saved state, and must survive a restart of the audio.
static void activate(LV2_Handle instance) {
    Gain* self = (Gain*)instance;
    memset(self->history, 0, sizeof self->history);
    self->cursor = 0;
}

// -60 dB and below is full silence; above it, 0 dB gives 1 and -20 dB gives 0.1.
static float gainOf(float db) {
    return db <= -60.0f ? 0.0f : powf(10.0f, db / 20.0f);
}

static void run(LV2_Handle instance, uint32_t frames) {
    Gain* self = (Gain*)instance;
    if (self->mono) {
        const float g = gainOf(*self->ports[MONO_DB]);
        for (uint32_t i = 0; i < frames; ++i) self->outputs[MONO_OUT][i] = self->ports[MONO_IN][i] * g;
        return;
    }
    // The trim is set to 0.5, not multiplied, so further blocks at this delay don't lower it
    // again. It stays there after the delay is shortened, until a restore replaces it.
    float d = *self->ports[GAIN_DELAY];
    // At the longest delay it halves its trim of its own accord: a plug-in whose state changes as it runs.
    if (d >= MAX_DELAY - 1) self->trim = 0.5f;
    const float g = gainOf(*self->ports[GAIN_DB]) * self->trim;
    const uint32_t delay = d < 0 ? 0 : d > MAX_DELAY - 1 ? MAX_DELAY - 1 : (uint32_t)d;
    // Written before the loop, so a run of 0 frames still reports the latency.
    if (self->outputs[GAIN_LATENCY]) *self->outputs[GAIN_LATENCY] = (float)delay;
    for (uint32_t i = 0; i < frames; ++i) {
        // Adding MAX_DELAY keeps the unsigned subtraction from wrapping: cursor 3 and delay 10
        // read slot 57. The limit of 63 matters, as a delay of 64 would land on the cursor itself.
        const uint32_t read = (self->cursor + MAX_DELAY - delay) % MAX_DELAY;
        for (int c = 0; c < 2; ++c) {
            // The input is stored before the read, so a delay of 0 returns the current sample, and
            // a channel may use one buffer for input and output.
            self->history[c][self->cursor] = self->ports[GAIN_IN_L + c][i];
            self->outputs[GAIN_OUT_L + c][i] = self->history[c][read] * g;
        }
        self->cursor = (self->cursor + 1) % MAX_DELAY;
    }
}

static void cleanup(LV2_Handle instance) {
    free(instance);
}

static LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                             uint32_t flags, const LV2_Feature* const* features) {
    (void)flags, (void)features;
    Gain* self = (Gain*)instance;
    return store(handle, self->trimKey, &self->trim, sizeof(float), self->floatType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

static LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                uint32_t flags, const LV2_Feature* const* features) {
    (void)flags, (void)features;
    Gain* self = (Gain*)instance;
    size_t size = 0;
    uint32_t type = 0;
    uint32_t valueFlags = 0;
    const void* value = retrieve(handle, self->trimKey, &size, &type, &valueFlags);
    // A missing value, or one of another size or type, leaves the trim as it was, and the restore
    // still counts as a success.
    if (value && size == sizeof(float) && type == self->floatType) self->trim = *(const float*)value;
    return LV2_STATE_SUCCESS;
}

static const void* extension_data(const char* uri) {
    static const LV2_State_Interface state = {save, restore};
    return strcmp(uri, LV2_STATE__interface) == 0 ? &state : NULL;
}

static const void* no_extension_data(const char* uri) {
    (void)uri;
    return NULL;
}

static const LV2_Descriptor descriptors[] = {
    {FWTEST_URI "gain", instantiate, connect_port, activate, run, NULL, cleanup, extension_data},
    {FWTEST_URI "monogain", instantiate, connect_port, activate, run, NULL, cleanup, no_extension_data},
    {FWTEST_URI "quad", instantiate, connect_port, activate, run, NULL, cleanup, no_extension_data},
    {FWTEST_URI "worker", instantiate, connect_port, activate, run, NULL, cleanup, no_extension_data},
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    // Indexes 0 to 3 give a descriptor; NULL from 4 on ends the host's enumeration.
    return index < sizeof descriptors / sizeof descriptors[0] ? &descriptors[index] : NULL;
}
