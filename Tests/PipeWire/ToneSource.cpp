// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "PipeWire/ToneSource.hpp"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "PipeWire/PipeWireTest.hpp"

namespace fw::test {

struct ToneSource::Impl {
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    std::string name;
    std::string target;
    double step = 0;
    double phase = 0;
    float amplitude = 0;
    bool linked = false;

    static void onProcess(void* data) {
        auto* impl = static_cast<Impl*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(impl->stream);
        if (!buffer) return;
        spa_data& d = buffer->buffer->datas[0];
        auto* out = static_cast<float*>(d.data);
        std::uint32_t frames = d.maxsize / (2 * sizeof(float));
        if (buffer->requested > 0 && buffer->requested < frames) frames = static_cast<std::uint32_t>(buffer->requested);
        for (std::uint32_t i = 0; out && i < frames; ++i) {
            const float v = impl->amplitude * static_cast<float>(std::sin(impl->phase));
            out[2 * i] = out[2 * i + 1] = v;
            impl->phase = std::fmod(impl->phase + impl->step, 2 * std::numbers::pi);
        }
        d.chunk->offset = 0;
        d.chunk->stride = 2 * sizeof(float);
        d.chunk->size = frames * 2 * sizeof(float);
        pw_stream_queue_buffer(impl->stream, buffer);
    }
};

ToneSource::ToneSource(std::string target, double frequency, float amplitude) : impl_(std::make_unique<Impl>()) {
    pw_init(nullptr, nullptr);
    impl_->name = "ferrowave-test-tone";
    impl_->target = std::move(target);
    impl_->step = 2 * std::numbers::pi * frequency / 48000.0;
    impl_->amplitude = amplitude;
    impl_->loop = pw_thread_loop_new("fw-test-tone", nullptr);
    pw_thread_loop_lock(impl_->loop);
    pw_thread_loop_start(impl_->loop);
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = Impl::onProcess;
        return e;
    }();
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                             PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_NAME, impl_->name.c_str(),
                                             PW_KEY_NODE_AUTOCONNECT, "false", nullptr);
    impl_->stream = pw_stream_new_simple(pw_thread_loop_get_loop(impl_->loop), "tone", props, &events, impl_.get());
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = 48000;
    info.channels = 2;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    pw_stream_connect(impl_->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params, 1);
    pw_thread_loop_unlock(impl_->loop);

    // Linked by the session's own tool once the stream's ports are there.
    for (int attempt = 0; attempt < 200 && !impl_->linked; ++attempt) {
        impl_->linked =
            run("pw-link " + impl_->name + ":output_FL " + impl_->target + ":input_FL 2>&1 && pw-link " + impl_->name +
                ":output_FR " + impl_->target + ":input_FR 2>&1 && echo linked")
                .find("linked") != std::string::npos;
        if (!impl_->linked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ToneSource::~ToneSource() {
    pw_thread_loop_lock(impl_->loop);
    pw_stream_destroy(impl_->stream);
    pw_thread_loop_unlock(impl_->loop);
    pw_thread_loop_stop(impl_->loop);
    pw_thread_loop_destroy(impl_->loop);
}

bool ToneSource::isLinked() const { return impl_->linked; }

}  // namespace fw::test
