// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/EchoBlockProcessor.hpp"

#include <algorithm>
#include <cstring>

namespace fw {
namespace {

void copySamples(float* to, const float* from, int count) noexcept {
    std::memmove(to, from, sizeof(float) * static_cast<std::size_t>(count));
}

}  // namespace

std::unique_ptr<EchoBlockProcessor> EchoBlockProcessor::create(int sampleRate, int capacity) {
    if (capacity < 0) return nullptr;
    auto aec = EchoCanceller::create(sampleRate, 2);
    if (!aec) return nullptr;
    return std::unique_ptr<EchoBlockProcessor>(new EchoBlockProcessor(std::move(aec), capacity));
}

EchoBlockProcessor::EchoBlockProcessor(std::unique_ptr<EchoCanceller> aec, int capacity)
    : frameSize_(aec->frameSize()), capacity_(capacity), aec_(std::move(aec)), outFill_(frameSize_) {
    // Room for a full block on top of a partial frame waiting in, and a frame held back out.
    const std::size_t length = static_cast<std::size_t>(capacity_) + 2 * static_cast<std::size_t>(frameSize_);
    micIn_.assign(length, 0.0f);
    refLIn_.assign(length, 0.0f);
    refRIn_.assign(length, 0.0f);
    out_.assign(length, 0.0f);

    // Warm the canceller up on silence; the output FIFO's frame of zeros is the constant latency.
    refPointers_ = {refLIn_.data(), refRIn_.data()};
    aec_->process(micIn_.data(), refPointers_.data());
    std::fill_n(micIn_.begin(), frameSize_, 0.0f);
}

bool EchoBlockProcessor::process(float* mic, const float* refL, const float* refR, int count) noexcept {
    if (count <= 0 || count > capacity_) return false;

    copySamples(micIn_.data() + inFill_, mic, count);
    float* left = refLIn_.data() + inFill_;
    float* right = refRIn_.data() + inFill_;
    if (refL) {
        copySamples(left, refL, count);
    } else {
        std::fill_n(left, count, 0.0f);
    }
    if (refR || refL) {
        copySamples(right, refR ? refR : refL, count);
    } else {
        std::fill_n(right, count, 0.0f);
    }
    inFill_ += count;

    int offset = 0;
    while (inFill_ - offset >= frameSize_) {
        refPointers_ = {refLIn_.data() + offset, refRIn_.data() + offset};
        float* frame = micIn_.data() + offset;
        // A frame the canceller could not clean passes on as it left it; the canceller counts it.
        aec_->process(frame, refPointers_.data());
        copySamples(out_.data() + outFill_, frame, frameSize_);
        outFill_ += frameSize_;
        offset += frameSize_;
    }
    const int remaining = inFill_ - offset;
    if (offset > 0 && remaining > 0) {
        copySamples(micIn_.data(), micIn_.data() + offset, remaining);
        copySamples(refLIn_.data(), refLIn_.data() + offset, remaining);
        copySamples(refRIn_.data(), refRIn_.data() + offset, remaining);
    }
    inFill_ = remaining;

    copySamples(mic, out_.data(), count);
    outFill_ -= count;
    copySamples(out_.data(), out_.data() + count, outFill_);
    return true;
}

}  // namespace fw
