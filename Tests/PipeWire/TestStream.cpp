// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "PipeWire/TestStream.hpp"

#include <spa/param/audio/format-utils.h>

namespace fw::test {

// Opens a 48 kHz float stream on a PipeWire thread loop of its own and passes each process event
// to the caller's function, with the stream and the caller's data. The loop is locked before it
// starts and until the stream is connected, so its thread handles nothing while the object is half
// built. When no daemon answers, the constructor returns early without a stream, and the
// destructor takes down only what exists.
TestStream::TestStream(pw_properties* properties, pw_direction direction, std::uint32_t channels, bool autoconnect,
                       Process process, void* data)
    : process_(process), data_(data) {
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("fw-test-stream", nullptr);
    pw_thread_loop_lock(loop_);
    pw_thread_loop_start(loop_);
    events_.version = PW_VERSION_STREAM_EVENTS;
    events_.process = [](void* self) {
        auto* stream = static_cast<TestStream*>(self);
        stream->process_(stream->stream_, stream->data_);
    };
    // A real-time data thread, as the program's own client has: on a busy machine a starved test client
    // would break the tone it plays or records, and the test would measure the client instead of the patch.
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                              pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    core_ = context_ ? pw_context_connect(context_, nullptr, 0) : nullptr;
    if (!core_) {
        // pw_stream_new would have taken the properties over; on this early return they have to be
        // freed here.
        pw_properties_free(properties);
        pw_thread_loop_unlock(loop_);
        return;
    }
    stream_ = pw_stream_new(core_, "ferrowave-test", properties);
    pw_stream_add_listener(stream_, &listener_, &events_, this);
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = 48000;
    info.channels = channels;
    if (channels == 2) {
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
    }
    // The format is built inside the local buffer, which therefore has to last until
    // pw_stream_connect has read it.
    const spa_pod* params[] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    // Without this flag the session manager does not link the stream by itself.
    if (autoconnect) flags = static_cast<pw_stream_flags>(flags | PW_STREAM_FLAG_AUTOCONNECT);
    pw_stream_connect(stream_, direction, PW_ID_ANY, flags, params, 1);
    pw_thread_loop_unlock(loop_);
}

TestStream::~TestStream() {
    pw_thread_loop_lock(loop_);
    if (stream_) pw_stream_destroy(stream_);
    if (core_) pw_core_disconnect(core_);
    // The lock has to be released before the stop, which waits for the loop's thread and would
    // otherwise deadlock. The context goes once that thread has ended, and the loop it uses goes
    // last.
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_) pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}

}  // namespace fw::test
