// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "PipeWire/ToneSource.hpp"

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "PipeWire/TestStream.hpp"
#include "Support/ShellCommand.hpp"

namespace fw::test {

// Feeds a test node with a stereo sine from a playback stream of its own. The constructor fills
// the shared state, creates the stream with that state as callback data, then retries the port
// links until they hold or the attempts run out. From then on the stream's callback writes the
// tone buffer by buffer, carrying the phase from one to the next. The state must therefore be
// complete before the stream exists and must outlive it.
struct ToneSource::Impl {
    std::string name;
    std::string target;
    double step = 0;
    double phase = 0;
    float amplitude = 0;
    bool linked = false;
    std::unique_ptr<TestStream> stream;

    static void onProcess(pw_stream* stream, void* data) {
        auto* impl = static_cast<Impl*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
        if (!buffer) return;
        spa_data& d = buffer->buffer->datas[0];
        auto* out = static_cast<float*>(d.data);
        // A stereo frame of floats takes 8 bytes, so a 8192-byte buffer holds 1024 frames; a
        // smaller non-zero request shortens that, and a request of 0 means the whole buffer is
        // filled.
        std::uint32_t frames = d.maxsize / (2 * sizeof(float));
        if (buffer->requested > 0 && buffer->requested < frames) frames = static_cast<std::uint32_t>(buffer->requested);
        for (std::uint32_t i = 0; out && i < frames; ++i) {
            const float v = impl->amplitude * static_cast<float>(std::sin(impl->phase));
            out[2 * i] = out[2 * i + 1] = v;
            // Wrapping at one full turn keeps the phase small, so its precision does not fade
            // however long the tone plays.
            impl->phase = std::fmod(impl->phase + impl->step, 2 * std::numbers::pi);
        }
        d.chunk->offset = 0;
        d.chunk->stride = 2 * sizeof(float);
        d.chunk->size = frames * 2 * sizeof(float);
        pw_stream_queue_buffer(stream, buffer);
    }
};

ToneSource::ToneSource(std::string target, double frequency, float amplitude) : impl_(std::make_unique<Impl>()) {
    impl_->name = "ferrowave-test-tone";
    impl_->target = std::move(target);
    impl_->step = 2 * std::numbers::pi * frequency / 48000.0;
    impl_->amplitude = amplitude;
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                             PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_NAME, impl_->name.c_str(),
                                             PW_KEY_NODE_AUTOCONNECT, "false", nullptr);
    impl_->stream = std::make_unique<TestStream>(props, PW_DIRECTION_OUTPUT, 2, false, Impl::onProcess, impl_.get());

    // Linked by the session's own tool once the stream's ports are there.
    for (int attempt = 0; attempt < 200 && !impl_->linked; ++attempt) {
        // The echo runs after both links have succeeded, so its word in the output stands for the
        // left and right channels together.
        impl_->linked =
            runCommand("pw-link " + impl_->name + ":output_FL " + impl_->target + ":input_FL 2>&1 && pw-link " +
                       impl_->name + ":output_FR " + impl_->target + ":input_FR 2>&1 && echo linked")
                .find("linked") != std::string::npos;
        if (!impl_->linked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Ends the callbacks while the state they read through the raw pointer still exists.
ToneSource::~ToneSource() { impl_->stream.reset(); }

bool ToneSource::isLinked() const { return impl_->linked; }

}  // namespace fw::test
