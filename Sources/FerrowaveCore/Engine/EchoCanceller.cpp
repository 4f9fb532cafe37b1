// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/EchoCanceller.hpp"

#include <new>

#include "CEchoCanceller/EchoCancellerC.h"

namespace fw {

// Wraps the C canceller's handle in an object that owns it. The handle is made first, since the
// constructor reads the frame size from it, so a rate or channel count the canceller refuses ends
// here as null. Every later call passes straight to that handle, and the destructor gives it back.
std::unique_ptr<EchoCanceller> EchoCanceller::create(int sampleRate, int referenceChannels) {
    fw_aec3* handle = fw_aec3_create(sampleRate, referenceChannels);
    if (!handle) return nullptr;
    std::unique_ptr<EchoCanceller> canceller(new (std::nothrow)
                                                 EchoCanceller(sampleRate, referenceChannels, handle));
    // The nothrow allocation came back null, so no destructor will run for the handle; it is
    // released here.
    if (!canceller) fw_aec3_destroy(handle);
    return canceller;
}

EchoCanceller::EchoCanceller(int sampleRate, int referenceChannels, fw_aec3* handle)
    : sampleRate_(sampleRate),
      referenceChannels_(referenceChannels),
      frameSize_(fw_aec3_frame_size(handle)),
      handle_(handle) {}

EchoCanceller::~EchoCanceller() {
    fw_aec3_destroy(handle_);
}

bool EchoCanceller::process(float* mic, const float* const* reference) noexcept {
    return fw_aec3_process(handle_, reference, mic) == FW_AEC3_OK;
}

std::uint64_t EchoCanceller::rejectedFrames() const noexcept {
    return fw_aec3_rejected_frames(handle_);
}

int EchoCanceller::echoPathDelayMs() const noexcept {
    return fw_aec3_echo_path_delay_ms(handle_);
}

}  // namespace fw
