// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// ferrowave-lv2-host <shared-memory fd> <plug-in URI> <sample rate> <channels>
// Runs one LV2 plug-in for the program in a process of its own, so that a plug-in that crashes or hangs
// takes only this process with it. Audio and controls arrive in the shared memory the program made.
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "AudioUnits/LV2/LV2HostChannel.hpp"
#include "AudioUnits/LV2/LV2Unit.hpp"
#include "Foundation/DescriptorLimit.hpp"

namespace {

using fw::LV2HostChannel;

/// Sleeps while `word` holds `value`: without a timeout, or at most `timeout` when one is given.
void waitWhileEqual(std::atomic<std::uint32_t>& word, std::uint32_t value, std::optional<std::chrono::nanoseconds> timeout) {
    timespec t{};
    if (timeout) {
        t.tv_sec = static_cast<time_t>(timeout->count() / 1'000'000'000);
        t.tv_nsec = static_cast<long>(timeout->count() % 1'000'000'000);
    }
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, value, timeout ? &t : nullptr, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: ferrowave-lv2-host <fd> <uri> <rate> <channels>\n");
        return 2;
    }
    // The host goes when the program goes, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The plug-ins and their windows get the descriptor limit the program found, not the one it raised.
    fw::DescriptorLimit::lowerToInherited();
    const int fd = std::atoi(argv[1]);
    const std::string uri = argv[2];
    const double rate = std::atof(argv[3]);
    const std::uint32_t channels = static_cast<std::uint32_t>(std::atoi(argv[4]));
    void* memory = mmap(nullptr, sizeof(LV2HostChannel), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) return 3;
    auto& channel = *static_cast<LV2HostChannel*>(memory);

    std::shared_ptr<const fw::LV2PlugInInfo> plugIn;
    for (auto& info : fw::LV2PlugIns::scan())
        if (info.uri == uri && info.usable()) plugIn = std::make_shared<fw::LV2PlugInInfo>(std::move(info));
    if (!plugIn) return 4;
    std::shared_ptr<fw::LV2Unit> unit;
    try {
        unit = std::make_shared<fw::LV2Unit>(fw::LV2PlugIns::componentDescription(uri),
                                             fw::AudioComponentInstantiationOptions::none, plugIn);
        const auto format = fw::AudioFormat::standard(rate, channels);
        unit->inputBusses()[0].setFormat(format);
        unit->outputBusses()[0].setFormat(format);
        unit->setMaximumFramesToRender(LV2HostChannel::maximumFrames);
        unit->allocateRenderResources();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ferrowave-lv2-host: %s: %s\n", uri.c_str(), error.what());
        return 5;
    }
    const auto tree = unit->parameterTree();
    channel.hostReady.store(1, std::memory_order_release);

    // The plug-in may change its own state as it runs: the host saves it a second after blocks ran, where the
    // program reads it without asking, and at once after taking a state from the program.
    const auto takeControls = [&] {
        for (const auto& parameter : tree->allParameters())
            parameter->setValue(channel.ports[parameter->address()].load(std::memory_order_relaxed));
    };
    auto lastSaved = std::chrono::steady_clock::now();
    const auto publishState = [&] {
        lastSaved = std::chrono::steady_clock::now();
        if (!plugIn->hasState) return;
        takeControls();
        const auto state = unit->fullState();
        const auto saved = state ? state->find(fw::LV2Unit::statePlugInStateKey) : fw::PlistDictionary::const_iterator{};
        if (!state || saved == state->end() || !saved->second.string()) return;
        const std::string text = *saved->second.string();
        if (text.size() > LV2HostChannel::stateCapacity) return;
        channel.savedVersion.fetch_add(1, std::memory_order_acq_rel);  // odd: being written
        std::atomic_thread_fence(std::memory_order_release);
        std::memcpy(channel.savedText, text.data(), text.size());
        channel.savedLength.store(static_cast<std::uint32_t>(text.size()), std::memory_order_relaxed);
        channel.savedAfter.store(channel.stateApplied.load(std::memory_order_relaxed), std::memory_order_relaxed);
        channel.savedVersion.fetch_add(1, std::memory_order_release);
    };

    // Cycles count from 1 and none is handed over before hostReady: reading `requested` here instead would
    // take a first block the program sent meanwhile (a host slow to get here) as answered, and never answer it.
    std::uint32_t handled = 0;
    bool ran = false;  // blocks ran since the state was last saved
    for (;;) {
        // Read first: whatever is handed over after this rings the bell anew and wakes the wait below.
        const std::uint32_t bell = channel.doorbell.load(std::memory_order_acquire);
        const auto sinceSaved = std::chrono::steady_clock::now() - lastSaved;
        if (ran && sinceSaved >= std::chrono::seconds(1)) {
            publishState();
            ran = false;
        }
        // A new state is taken between blocks, also while no audio flows.
        if (const std::uint32_t wanted = channel.stateRequested.load(std::memory_order_acquire);
            wanted != channel.stateApplied.load(std::memory_order_relaxed)) {
            const std::uint32_t length = std::min(channel.stateLength.load(), LV2HostChannel::stateCapacity);
            fw::PlistDictionary state{
                {fw::LV2Unit::stateURIKey, fw::PlistValue(uri)},
                {fw::LV2Unit::statePlugInStateKey, fw::PlistValue(std::string(channel.stateText, length))}};
            unit->setFullState(state);
            channel.stateApplied.store(wanted, std::memory_order_release);
            publishState();
        }
        const std::uint32_t cycle = channel.requested.load(std::memory_order_acquire);
        if (cycle == handled) {
            // Asleep while nothing is asked of it (a slot that is off costs nothing), and awake for the
            // save that is due.
            waitWhileEqual(channel.doorbell, bell,
                           ran ? std::optional(std::chrono::seconds(1) - sinceSaved) : std::nullopt);
            continue;
        }
        ran = true;
        takeControls();

        const std::uint32_t slot = cycle % 2;
        const std::uint32_t frames = std::min(channel.frames[slot], LV2HostChannel::maximumFrames);
        fw::AURenderPullInputBlock pull = [&](fw::AudioUnitRenderActionFlags*, const fw::AudioTimeStamp*,
                                              fw::AUAudioFrameCount n, std::int64_t, fw::AudioBufferList* list) {
            for (std::uint32_t c = 0; c < list->numberBuffers; ++c)
                std::memcpy(list->buffers[c].data, channel.input[slot][std::min(c, channels - 1)], n * sizeof(float));
            return fw::AUStatus::noErr;
        };
        fw::AudioBuffer buffers[LV2HostChannel::maximumChannels];
        for (std::uint32_t c = 0; c < channels; ++c) buffers[c] = {1, frames * 4u, channel.output[slot][c]};
        fw::AudioBufferList list{channels, buffers};
        fw::AudioUnitRenderActionFlags flags = 0;
        if (frames > 0 && unit->render(&flags, nullptr, frames, 0, &list, &pull) != fw::AUStatus::noErr)
            for (std::uint32_t c = 0; c < channels; ++c) std::memset(channel.output[slot][c], 0, frames * sizeof(float));
        // What the plug-in reports reaches the program's interface and latency through the shared values.
        for (const fw::LV2Port& port : plugIn->ports)
            if (port.kind == fw::LV2Port::Kind::controlOutput)
                channel.ports[port.index].store(unit->portValue(port.index), std::memory_order_relaxed);
        if (plugIn->latencyPort)
            channel.ports[*plugIn->latencyPort].store(static_cast<float>(unit->latency() * rate),
                                                      std::memory_order_relaxed);
        handled = cycle;
        channel.answered.store(cycle, std::memory_order_release);
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&channel.answered), FUTEX_WAKE, 1, nullptr, nullptr, 0);
    }
}
