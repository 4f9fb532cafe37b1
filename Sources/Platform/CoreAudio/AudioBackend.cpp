// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/AudioBackend.hpp"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "CoreAudio/AudioServer.hpp"
#include "CoreAudio/PrivacyAccess.hpp"
#include "CoreAudio/SimulatedHardwareImpl.hpp"

namespace fw {
namespace {

// Holds the one installed back end and forwards the audio server, application and privacy calls to
// it. `owned` keeps the object alive, while `active` is the pointer that `current` reads without
// taking the mutex; null there means the simulated hardware serves. `install` publishes the new
// pointer before it retires the old object, and the mutex keeps two installs from mixing their
// steps. `current` returns a plain reference that does not extend the back end's life, so it must
// not be kept across an `install`.
struct Installed {
    std::mutex mutex;
    std::unique_ptr<AudioBackend> owned;
    std::atomic<AudioBackend*> active{nullptr};
};

Installed& installed() {
    static Installed instance;
    return instance;
}

}  // namespace

namespace AudioBackends {

AudioBackend& current() {
    AudioBackend* backend = installed().active.load(std::memory_order_acquire);
    return backend ? *backend : simulatedBackend();
}

void install(std::unique_ptr<AudioBackend> backend) {
    auto& state = installed();
    std::unique_ptr<AudioBackend> retired;
    {
        std::lock_guard lock(state.mutex);
        // Must come before the move below, which leaves `backend` null; the release store pairs
        // with the acquire loads, so readers see a fully built object.
        state.active.store(backend.get(), std::memory_order_release);
        retired = std::exchange(state.owned, std::move(backend));
    }
    // Destroyed outside the lock: a back end stops its threads on the way out.
    retired.reset();
}

bool isSimulated() { return installed().active.load(std::memory_order_acquire) == nullptr; }

}  // namespace AudioBackends

namespace AudioServer {

void restart() { AudioBackends::current().restartAudioServer(); }

std::filesystem::path plugInFolder() { return AudioBackends::current().plugInFolder(); }

}  // namespace AudioServer

namespace RunningApplications {

std::optional<Application> application(std::int32_t pid) { return AudioBackends::current().application(pid); }

std::int32_t responsiblePID(std::int32_t pid) { return AudioBackends::current().responsiblePID(pid); }

bool isAlive(std::int32_t pid) { return AudioBackends::current().isAlive(pid); }

std::int32_t currentPID() { return static_cast<std::int32_t>(::getpid()); }

}  // namespace RunningApplications

namespace PrivacyAccess {

int preflight(std::string_view service) { return AudioBackends::current().privacyPreflight(service); }

void request(std::string_view service, std::function<void(bool)> completion) {
    AudioBackends::current().privacyRequest(service, std::move(completion));
}

}  // namespace PrivacyAccess
}  // namespace fw
