// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "PipeWire/MonitorRecorder.hpp"

#include "PipeWire/ToneMeasure.hpp"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cmath>
#include <mutex>

namespace fw::test {

struct MonitorRecorder::Impl {
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    std::uint32_t channels = 0;
    mutable std::mutex mutex;
    std::vector<float> samples;  // interleaved

    static void onProcess(void* data) {
        auto* impl = static_cast<Impl*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(impl->stream);
        if (!buffer) return;
        const spa_data& d = buffer->buffer->datas[0];
        if (d.data && d.chunk) {
            const auto* begin = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(d.data) + d.chunk->offset);
            const std::size_t count = d.chunk->size / sizeof(float);
            std::lock_guard lock(impl->mutex);
            impl->samples.insert(impl->samples.end(), begin, begin + count);
        }
        pw_stream_queue_buffer(impl->stream, buffer);
    }
};

MonitorRecorder::MonitorRecorder(std::string target, std::uint32_t channels, bool isSink)
    : impl_(std::make_unique<Impl>()) {
    pw_init(nullptr, nullptr);
    impl_->channels = channels;
    impl_->samples.reserve(48000 * channels * 30);
    impl_->loop = pw_thread_loop_new("fw-test-recorder", nullptr);
    pw_thread_loop_lock(impl_->loop);
    pw_thread_loop_start(impl_->loop);
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = Impl::onProcess;
        return e;
    }();
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production",
                          PW_KEY_NODE_NAME, "ferrowave-test-recorder", PW_KEY_TARGET_OBJECT, target.c_str(),
                          PW_KEY_STREAM_CAPTURE_SINK, isSink ? "true" : "false", PW_KEY_NODE_DONT_RECONNECT, "true",
                          nullptr);
    impl_->stream = pw_stream_new_simple(pw_thread_loop_get_loop(impl_->loop), "recorder", props, &events, impl_.get());
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = 48000;
    info.channels = channels;
    const spa_pod* params[] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    pw_stream_connect(impl_->stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                   PW_STREAM_FLAG_RT_PROCESS),
                      params, 1);
    pw_thread_loop_unlock(impl_->loop);
}

MonitorRecorder::~MonitorRecorder() {
    pw_thread_loop_lock(impl_->loop);
    pw_stream_destroy(impl_->stream);
    pw_thread_loop_unlock(impl_->loop);
    pw_thread_loop_stop(impl_->loop);
    pw_thread_loop_destroy(impl_->loop);
}

std::size_t MonitorRecorder::frames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->samples.size() / impl_->channels;
}

std::vector<float> MonitorRecorder::last(std::uint32_t channel, std::size_t frames) const {
    std::lock_guard lock(impl_->mutex);
    const std::size_t have = impl_->samples.size() / impl_->channels;
    const std::size_t n = std::min(frames, have);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = impl_->samples[(have - n + i) * impl_->channels + channel];
    return out;
}

float MonitorRecorder::level(std::uint32_t channel, std::size_t frames) const { return rms(last(channel, frames)); }

double MonitorRecorder::toneShare(std::uint32_t channel, double frequency, std::size_t frames) const {
    return test::toneShare(last(channel, frames), frequency);
}

}  // namespace fw::test
