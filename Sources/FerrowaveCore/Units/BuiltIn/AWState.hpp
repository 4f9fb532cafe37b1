// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <vector>

#include "AudioUnits/AURenderTypes.hpp"
#include "CoreAudio/AudioFormat.hpp"
#include "FerrowaveCore/Units/BuiltIn/AWKind.hpp"
#include "FerrowaveCore/Units/BuiltIn/UnitShell.hpp"

namespace fw {

/// The render state of a dynamics-kernel unit, shared by the unit and its render block: the kernel
/// row, the parameter values, the live kernel instance (between allocation and deallocation) and the
/// shell's buffers. Everything but render() runs on the main queue, never during a render call.
class AWState {
public:
    /// The kernels have at most this many parameters.
    static constexpr std::size_t maxParams = 4;
    /// A parameter change reaches its new value over this many frames, in steps of paramRampStep.
    static constexpr std::uint32_t paramRampFrames = 128;
    static constexpr std::uint32_t paramRampStep = 16;

    AWState() = default;
    ~AWState();
    AWState(const AWState&) = delete;
    AWState& operator=(const AWState&) = delete;

    /// Chooses the kernel and starts its parameters at their defaults. Thread: main queue.
    void setKind(const AWKind& kind);
    const std::optional<AWKind>& kind() const noexcept { return kind_; }

    /// Stores the value of parameter `index` and hands it to the render thread, which glides the live
    /// kernel to it over the next paramRampFrames frames, so a change does not click. A non-finite value
    /// is ignored: the kernels would carry it into their state. Thread: main queue.
    void setParam(int index, float value);
    const std::vector<float>& paramValues() const noexcept { return paramValues_; }

    /// Creates a fresh kernel instance with the stored parameters and sizes the shell's buffers.
    /// Thread: main queue, while the unit does not render.
    void allocate(std::uint32_t maxFrames, const AudioFormat& format, double sampleRate);
    void allocate(std::uint32_t maxFrames, const AudioFormat& format) {
        allocate(maxFrames, format, format.sampleRate);
    }
    /// Destroys the kernel instance and frees the buffers; the parameter values stay.
    void deallocate() noexcept;

    UnitShell& shell() noexcept { return shell_; }

    /// One render call: the shell's checks and pull, then the kernel over the whole buffer (in short
    /// steps while a parameter glides), also while bypassed, blended with the input by the shell's bypass
    /// crossfade. Hot or non-finite input that runs the kernel's state away resets it and silences that
    /// buffer. Statuses as UnitShell::begin (also −10867 without a kernel).
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    OSStatus render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                    AUAudioFrameCount frameCount, AudioBufferList* outputData,
                    const AURenderPullInputBlock* pullInput) noexcept;

private:
    float rampValue(std::size_t index) const noexcept;

    std::optional<AWKind> kind_;
    std::vector<float> paramValues_;                       // main queue
    std::array<std::atomic<float>, maxParams> targets_{};  // main queue → render thread
    std::array<float, maxParams> rampFrom_{}, rampTo_{};   // render thread
    std::uint32_t rampDone_ = paramRampFrames;
    AWKind::Handle handle_ = nullptr;
    double sampleRate_ = 48000;
    UnitShell shell_;
};

}  // namespace fw
