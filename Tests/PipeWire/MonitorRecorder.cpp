// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "PipeWire/MonitorRecorder.hpp"

#include "PipeWire/TestStream.hpp"
#include "PipeWire/ToneMeasure.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include "Support/ShellCommand.hpp"

namespace fw::test {

// Captures a node's sound into one growing interleaved buffer that tests can measure while the
// recording goes on. The stream calls onProcess, which appends samples under the mutex; the
// readers take the same mutex, and level and toneShare work on the copy that last returns. A
// recorder is linked either through its target property or, in linkedByHand, by running pw-link.
// The stream holds a raw pointer to Impl, so Impl has to be filled in before the stream is made
// and must outlive it.
struct MonitorRecorder::Impl {
    // Must not be zero, since frame counts are found by dividing by it.
    std::uint32_t channels = 0;
    mutable std::mutex mutex;
    std::vector<float> samples;  // interleaved
    // Zero until the first buffer with data arrives.
    std::size_t cycleFrames = 0;
    // Declared last so that it is destroyed first, while the mutex and samples its callback uses
    // still exist.
    std::unique_ptr<TestStream> stream;

    static void onProcess(pw_stream* stream, void* data) {
        auto* impl = static_cast<Impl*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
        if (!buffer) return;
        const spa_data& d = buffer->buffer->datas[0];
        if (d.data && d.chunk) {
            // The chunk's offset is in bytes, so it is added before the cast to float.
            const auto* begin = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(d.data) + d.chunk->offset);
            // Counts samples of all channels: 8192 bytes are 2048 floats, or 1024 stereo frames.
            const std::size_t count = d.chunk->size / sizeof(float);
            std::lock_guard lock(impl->mutex);
            impl->samples.insert(impl->samples.end(), begin, begin + count);
            impl->cycleFrames = count / impl->channels;
        }
        // The buffer goes back even when it held no data; otherwise the stream would run out of
        // buffers.
        pw_stream_queue_buffer(stream, buffer);
    }
};

MonitorRecorder::MonitorRecorder(std::string target, std::uint32_t channels, bool isSink, std::chrono::seconds span)
    : impl_(std::make_unique<Impl>()) {
    impl_->channels = channels;
    impl_->samples.reserve(static_cast<std::size_t>(48000 * span.count()) * channels);
    // Capturing a sink means taking its monitor, and without reconnecting the recording does not
    // move to another node when its target goes away.
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production",
                          PW_KEY_NODE_NAME, "ferrowave-test-recorder", PW_KEY_TARGET_OBJECT, target.c_str(),
                          PW_KEY_STREAM_CAPTURE_SINK, isSink ? "true" : "false", PW_KEY_NODE_DONT_RECONNECT, "true",
                          nullptr);
    impl_->stream = std::make_unique<TestStream>(props, PW_DIRECTION_INPUT, channels, true, Impl::onProcess, impl_.get());
}

std::unique_ptr<MonitorRecorder> MonitorRecorder::linkedByHand(const std::string& sink) {
    static std::atomic<int> made{0};
    // pw-link finds ports by node name, so each recorder needs a name of its own.
    const std::string name = "ferrowave-test-hand-recorder-" + std::to_string(++made);
    // make_unique cannot reach the private constructor.
    std::unique_ptr<MonitorRecorder> recorder(new MonitorRecorder());
    Impl& impl = *(recorder->impl_ = std::make_unique<Impl>());
    impl.channels = 2;
    impl.samples.reserve(static_cast<std::size_t>(48000 * 30) * 2);
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_NAME, name.c_str(),
                                             PW_KEY_NODE_AUTOCONNECT, "false", nullptr);
    impl.stream = std::make_unique<TestStream>(props, PW_DIRECTION_INPUT, 2, false, Impl::onProcess, &impl);
    // The ports may not exist yet, so linking is tried up to 200 times, 10 ms apart. "linked" is
    // echoed only if both channels were linked.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (runCommand("pw-link " + sink + ":monitor_FL " + name + ":input_FL 2>&1 && pw-link " + sink + ":monitor_FR " +
                       name + ":input_FR 2>&1 && echo linked")
                .find("linked") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return recorder;
}

MonitorRecorder::~MonitorRecorder() {
    // Ending the stream first keeps its callback off an Impl being destroyed.
    if (impl_) impl_->stream.reset();
}

std::size_t MonitorRecorder::frames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->samples.size() / impl_->channels;
}

std::size_t MonitorRecorder::cycleFrames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cycleFrames;
}

std::vector<float> MonitorRecorder::last(std::uint32_t channel, std::size_t frames) const {
    std::lock_guard lock(impl_->mutex);
    const std::size_t have = impl_->samples.size() / impl_->channels;
    const std::size_t n = std::min(frames, have);
    std::vector<float> out(n);
    // With 5 stereo frames held and 2 wanted, channel 1 is read at indexes 7 and 9. The channel
    // must be below the channel count.
    for (std::size_t i = 0; i < n; ++i) out[i] = impl_->samples[(have - n + i) * impl_->channels + channel];
    return out;
}

float MonitorRecorder::level(std::uint32_t channel, std::size_t frames) const { return rms(last(channel, frames)); }

double MonitorRecorder::toneShare(std::uint32_t channel, double frequency, std::size_t frames) const {
    // Qualified because the plain name would find this member instead of the free function.
    return test::toneShare(last(channel, frames), frequency);
}

}  // namespace fw::test
