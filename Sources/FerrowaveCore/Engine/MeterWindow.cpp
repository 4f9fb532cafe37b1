// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/MeterWindow.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "FerrowaveCore/Engine/MeterBuffer.hpp"

namespace fw {

MeterWindow::MeterWindow(std::shared_ptr<MeterBuffer> meter, std::uint32_t channels, std::uint32_t windowFrames)
    : meter_(std::move(meter)),
      windowFrames_(std::max(windowFrames, 1u)),
      sums_(std::min<std::size_t>(channels, meter_->capacity()), 0.0f),
      levels_(sums_.size(), 0.0f) {}

void MeterWindow::add(const AudioBufferList& data, std::uint32_t frames) noexcept {
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, windowFrames_ - filled_);
        // Frame by frame in order, as the meter sums a whole buffer, so that the levels come out the same.
        for (std::size_t c = 0; c < sums_.size(); ++c) {
            const auto* samples = c < data.numberBuffers ? static_cast<const float*>(data.buffers[c].data) : nullptr;
            if (!samples) continue;
            // A silent stretch adds nothing: the check vectorises where the ordered sum cannot.
            std::uint32_t bits = 0;
            for (std::uint32_t i = done; i < done + n; ++i) bits |= std::bit_cast<std::uint32_t>(samples[i]);
            if ((bits & 0x7fffffffu) == 0) continue;
            float sum = sums_[c];
            for (std::uint32_t i = done; i < done + n; ++i) sum += samples[i] * samples[i];
            sums_[c] = sum;
        }
        done += n;
        filled_ += n;
        if (filled_ < windowFrames_) continue;
        for (std::size_t c = 0; c < sums_.size(); ++c) {
            levels_[c] = std::sqrt(sums_[c] / static_cast<float>(windowFrames_));
            sums_[c] = 0.0f;
        }
        meter_->update(std::span<const float>(levels_));
        filled_ = 0;
    }
}

}  // namespace fw
