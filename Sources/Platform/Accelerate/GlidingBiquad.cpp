// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Accelerate/GlidingBiquad.hpp"

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

// Coefficients are redesigned every 16 samples while a control moves: steps that small do not click.
constexpr std::size_t controlInterval = 16;
// Controls reach their targets within about 50 ms (time constant 10 ms); a fade takes 10 ms.
constexpr float glideTimeConstant = 0.010f;
constexpr float fadeTime = 0.010f;

bool isLevelShape(BiquadShape shape) {
    return shape == BiquadShape::peak || shape == BiquadShape::lowShelf || shape == BiquadShape::highShelf;
}

// Moves `value` a share of the way to `target`, snapping when it is close enough to be inaudible.
bool glide(float& value, float target, float coefficient, float closeEnough) {
    if (value == target) return false;
    const float next = value + (target - value) * coefficient;
    value = std::abs(target - next) < closeEnough ? target : next;
    return true;
}

}  // namespace

void GlidingBiquad::prepare(float sampleRate, const Settings& settings) noexcept {
    sampleRate_ = std::isfinite(sampleRate) && sampleRate > 0.0f ? sampleRate : 48000.0f;
    glideCoefficient_ = 1.0f - std::exp(-static_cast<float>(controlInterval) / (glideTimeConstant * sampleRate_));
    fadeStep_ = 1.0f / (fadeTime * sampleRate_);
    reset(settings);
}

void GlidingBiquad::setTarget(const Settings& settings) noexcept {
    if (settings == target_) return;
    const Settings previous = target_;
    target_ = settings;
    if (!(std::isfinite(settings.frequency) && settings.frequency > 0.0f)) target_.frequency = previous.frequency;
    if (!(std::isfinite(settings.q) && settings.q > 0.0f)) target_.q = previous.q;
    if (!std::isfinite(settings.gainDB)) target_.gainDB = previous.gainDB;
    targetLogFrequency_ = std::log(target_.frequency);
    targetLogQ_ = std::log(target_.q);
}

void GlidingBiquad::reset(const Settings& settings) noexcept {
    target_ = Settings{};
    targetLogFrequency_ = std::log(target_.frequency);
    targetLogQ_ = std::log(target_.q);
    setTarget(settings);
    snapToTarget();
    wet_ = target_.enabled ? 1.0f : 0.0f;
}

void GlidingBiquad::snapToTarget() noexcept {
    shape_ = target_.shape;
    logFrequency_ = targetLogFrequency_;
    logQ_ = targetLogQ_;
    gainDB_ = target_.gainDB;
    redesign();
    clearState();
}

void GlidingBiquad::redesign() noexcept {
    design_ = Biquad::design(shape_, std::exp(logFrequency_), gainDB_, std::exp(logQ_), sampleRate_);
    for (Biquad& section : sections_) section.takeCoefficients(design_);
}

void GlidingBiquad::clearState() noexcept {
    for (Biquad& section : sections_) section.reset();
}

bool GlidingBiquad::isTransparent() const noexcept {
    return wet_ == 0.0f || (wet_ == 1.0f && isLevelShape(shape_) && gainDB_ == 0.0f);
}

bool GlidingBiquad::glideOneStep() noexcept {
    // Nobody hears a section that is faded out: it takes its new settings at once.
    if (wet_ == 0.0f) {
        if (shape_ != target_.shape || gainDB_ != target_.gainDB || logFrequency_ != targetLogFrequency_ ||
            logQ_ != targetLogQ_)
            snapToTarget();
        return false;
    }
    bool moved = glide(logFrequency_, targetLogFrequency_, glideCoefficient_, 1e-4f);
    moved |= glide(logQ_, targetLogQ_, glideCoefficient_, 1e-4f);
    moved |= glide(gainDB_, target_.gainDB, glideCoefficient_, 1e-3f);
    if (!moved) return false;
    design_ = Biquad::design(shape_, std::exp(logFrequency_), gainDB_, std::exp(logQ_), sampleRate_);
    return true;
}

void GlidingBiquad::processPair(float* left, float* right, std::size_t frames) noexcept {
    // Each section's samples depend on the one before; running two channels side by side lets the
    // processor work on both chains at once. Local copies keep the states in registers.
    Biquad l = sections_[0], r = sections_[1];
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = l.process(left[i]);
        right[i] = r.process(right[i]);
    }
    sections_[0] = l, sections_[1] = r;
    for (Biquad& section : sections_)
        if (!std::isfinite(section.z1) || !std::isfinite(section.z2)) section.reset();
}

void GlidingBiquad::process(float* const* channels, std::size_t channelCount, std::size_t frames) noexcept {
    channelCount = std::min(channelCount, maximumChannels);
    for (std::size_t done = 0; done < frames;) {
        std::size_t n = std::min(controlInterval, frames - done);
        const Biquad previous = design_;
        const bool moved = glideOneStep();
        // Another shape is reached through silence of the filter: fade out, switch, fade in.
        const float wetTarget = target_.enabled && target_.shape == shape_ ? 1.0f : 0.0f;
        if (wet_ == wetTarget && !moved) {
            // Settled: targets change only between calls, so nothing moves for the rest of this one.
            n = frames - done;
            if (isTransparent()) {
                clearState();
            } else if (channelCount == 2) {
                processPair(channels[0] + done, channels[1] + done, n);
            } else {
                for (std::size_t c = 0; c < channelCount; ++c) sections_[c].process(channels[c] + done, channels[c] + done, n);
            }
        } else {
            // The coefficients move sample by sample from the last design to the new one, the fade likewise.
            const float step = wetTarget > wet_ ? fadeStep_ : wetTarget < wet_ ? -fadeStep_ : 0.0f;
            float wet = wet_;
            for (std::size_t c = 0; c < channelCount; ++c) {
                Biquad& section = sections_[c];
                float* samples = channels[c] + done;
                wet = wet_;
                for (std::size_t i = 0; i < n; ++i) {
                    if (moved) section.takeCoefficients(Biquad::interpolate(previous, design_, static_cast<float>(i + 1) / static_cast<float>(n)));
                    wet = std::clamp(wet + step, 0.0f, 1.0f);
                    const float x = samples[i];
                    samples[i] = x + wet * (section.process(x) - x);
                }
                if (!std::isfinite(section.z1) || !std::isfinite(section.z2)) section.reset();
            }
            wet_ = wet;
        }
        done += n;
    }
}

}  // namespace fw
