// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <limits>
#include <memory>

#include "AudioUnits/AudioComponentManager.hpp"
#include "AudioUnits/Effects/EffectUnit.hpp"
#include "Foundation/Subscription.hpp"

namespace fw::test {

/// An effect in the shell of the platform's own effects whose kernel writes NaN while `fault` is set, as
/// a filter whose state ran away would, and counts the resets its shell gives it. Otherwise it passes its
/// input.
class RunawayUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("runa"),
                                                           fourCC("Test"), 0, 0};

    struct Switches {
        std::atomic<bool> fault{false};
        std::atomic<int> resets{0};
    };

    RunawayUnit(const AudioComponentDescription& d = description,
                AudioComponentInstantiationOptions options = AudioComponentInstantiationOptions::none)
        : RunawayUnit(d, options, std::make_shared<Switches>()) {}

    /// Installs the unit as "Test: Ausreißer" until the subscription ends, so that a later test in the same
    /// process does not find it among the installed plug-ins.
    [[nodiscard]] static Subscription install() {
        registerSubclass<RunawayUnit>(description, "Test: Ausreißer", 1);
        return Subscription([] { AudioComponentManager::shared().unregisterComponent(description); });
    }

    const std::shared_ptr<Switches> switches;

private:
    class Kernel final : public EffectKernel {
    public:
        explicit Kernel(std::shared_ptr<Switches> s) : switches_(std::move(s)) {}
        void prepare(const EffectParameters&, double, std::uint32_t, std::uint32_t) override {}
        void reset(const EffectParameters&) noexcept override { switches_->resets.fetch_add(1); }
        void process(const EffectParameters&, float* const* channels, std::uint32_t channelCount,
                     std::uint32_t frames) noexcept override {
            if (!switches_->fault.load()) return;
            for (std::uint32_t c = 0; c < channelCount; ++c)
                for (std::uint32_t i = 0; i < frames; ++i)
                    channels[c][i] = std::numeric_limits<float>::quiet_NaN();
        }

    private:
        std::shared_ptr<Switches> switches_;
    };

    RunawayUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options,
                std::shared_ptr<Switches> s)
        : EffectUnit(d, options, {}, std::make_unique<Kernel>(s)), switches(std::move(s)) {}
};

}  // namespace fw::test
