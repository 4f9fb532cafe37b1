// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Ducking/SinkDuckApplier.hpp"

#include <algorithm>
#include <cmath>

#include "FerrowaveCore/Ducking/DuckBus.hpp"

namespace fw {
namespace {
// Lowers individual sinks in the matrix output after it has been rendered. The main queue hands
// over one slot mask per sink; the render notification calls process, which picks up new masks,
// reads the lowest bus gain for each and glides the sink's own gain toward it. That gain persists
// between renders, so the glide continues across block borders.
constexpr std::uint32_t kPostRender = 1u << 3;
}  // namespace

// The factor is the share of the old gain kept per sample: at 48000 Hz, exp(-1/240), about 0.9958.
SinkDuckApplier::SinkDuckApplier(std::vector<int> offsets, std::vector<int> counts, double sampleRate, DuckBus& bus)
    : offsets_(std::move(offsets)),
      counts_(std::move(counts)),
      bus_(bus),
      smooth_(static_cast<float>(std::exp(-1.0 / (sampleRate * 0.005)))),
      masks_(offsets_.size(), 0, 0),
      maskScratch_(offsets_.size(), 0),
      current_(offsets_.size(), 1.0f) {}

void SinkDuckApplier::setMasks(const std::vector<std::uint64_t>& masks) { masks_.assign(masks); }

void SinkDuckApplier::process(AudioBufferList& buffers, std::uint32_t frames) noexcept {
    // Entries past the delivered count are zeroed, or sinks without a new mask would keep ducking
    // by an old one.
    if (std::size_t count = 0; masks_.refresh(maskScratch_, count))
        std::fill(maskScratch_.begin() + static_cast<std::ptrdiff_t>(count), maskScratch_.end(), 0);
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
        const float target = maskScratch_[i] == 0 ? 1.0f : bus_.minGain(maskScratch_[i]);
        // Both must be 1: a sink whose target has recovered still needs processing until its gain
        // has glided back.
        if (target == 1.0f && current_[i] == 1.0f) continue;
        const int first = std::max(offsets_[i], 0);
        // Clips the sink to the buffers present: offset 2 with count 2 and three buffers touches
        // channel 2 only.
        const int end = std::min(offsets_[i] + counts_[i], static_cast<int>(buffers.numberBuffers));
        if (first >= end) continue;
        float gain = current_[i];
        for (std::uint32_t j = 0; j < frames; ++j) {
            // Stepped once per sample, outside the channel loop, so all channels of a sink share
            // one gain. From 1.0 toward 0.5 at 48000 Hz, it reaches about 0.684 after 240 samples.
            gain = target * (1.0f - smooth_) + smooth_ * gain;
            for (int c = first; c < end; ++c)
                if (auto* data = static_cast<float*>(buffers.buffers[c].data)) data[j] *= gain;
        }
        // Snapping to exactly 1 lets later cycles skip the sink.
        current_[i] = target == 1.0f && gain > 0.9999f ? 1.0f : gain;
    }
}

OSStatus SinkDuckApplier::renderNotify(void* applier, std::uint32_t* actionFlags, const AudioTimeStamp*,
                                       std::uint32_t busNumber, std::uint32_t frames, AudioBufferList* data) noexcept {
    if (actionFlags && (*actionFlags & kPostRender) && busNumber == 0 && data && applier)
        static_cast<SinkDuckApplier*>(applier)->process(*data, frames);
    return 0;
}

}  // namespace fw
