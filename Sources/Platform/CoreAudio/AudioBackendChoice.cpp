// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/AudioBackendChoice.hpp"

#include <cstdlib>

#include "CoreAudio/AudioBackend.hpp"
#include "CoreAudio/PipeWire/PipeWireBackend.hpp"
#include "CoreAudio/SimulatedHardware.hpp"

namespace fw {
namespace {

// Picks the back end at start-up and returns the log message for it. Both ways to the simulated
// hardware end in this helper, which uninstalls any other back end, then resets the hardware and
// adds the default devices.
AudioBackendChoice simulated(std::string message, bool isWarning) {
    AudioBackends::install(nullptr);
    SimulatedHardware::shared().reset();
    SimulatedHardware::shared().installDefaultHardware();
    return {AudioBackendChoice::Kind::simulated, std::move(message), isWarning};
}

}  // namespace

AudioBackendChoice chooseAudioBackend() {
    const char* requested = std::getenv("FERROWAVE_AUDIO");
    // An unset variable becomes an empty optional, as a string_view must not be built from a null
    // pointer.
    return chooseAudioBackend(requested ? std::optional<std::string_view>(requested) : std::nullopt);
}

AudioBackendChoice chooseAudioBackend(std::optional<std::string_view> requested) {
    if (requested == "simulated")
        return simulated("Audio: simulierte Hardware mit Demo-Geräten (FERROWAVE_AUDIO=simulated)", false);
    std::string prefix;
    bool isWarning = false;
    // An unknown value only adds a warning and PipeWire is still tried; an empty value counts as
    // unset.
    if (requested && !requested->empty() && *requested != "pipewire") {
        prefix = "FERROWAVE_AUDIO=" + std::string(*requested) + " ist unbekannt (pipewire oder simulated) — ";
        isWarning = true;
    }
    if (auto backend = PipeWireBackend::connect()) {
        AudioBackends::install(std::move(backend));
        return {AudioBackendChoice::Kind::pipeWire, prefix + "Audio: PipeWire", isWarning};
    }
    // A warning even when no back end was asked for.
    return simulated(prefix + "Audio: kein PipeWire-Dienst erreichbar — simulierte Hardware mit Demo-Geräten",
                     true);
}

}  // namespace fw
