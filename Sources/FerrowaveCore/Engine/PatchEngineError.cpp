// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/PatchEngineError.hpp"

#include "Foundation/Localization.hpp"

namespace fw {

// Builds the errors of engine start-up and their user text. Each factory picks a kind and fills
// only the payload that kind uses, leaving the other empty or 0, and all of them end in the one
// private constructor. That constructor renders the text once and stores it, because what() is
// noexcept and returns a pointer that must stay valid as long as the error does. description()
// renders afresh on each call, so it can differ from what() if the language changes in between.
PatchEngineError::PatchEngineError(Kind kind, std::string text, std::int32_t status)
    : kind_(kind), text_(std::move(text)), status_(status) {
    // Runs in the body because description() reads the kind, text and status, which the
    // initialiser list has set by now.
    description_ = description();
}

PatchEngineError PatchEngineError::inputDeviceNotFound(std::string uid) {
    return {Kind::inputDeviceNotFound, std::move(uid), 0};
}

PatchEngineError PatchEngineError::outputDeviceNotFound(std::string uid) {
    return {Kind::outputDeviceNotFound, std::move(uid), 0};
}

PatchEngineError PatchEngineError::couldNotSetDevice(std::int32_t status) {
    return {Kind::couldNotSetDevice, {}, status};
}

PatchEngineError PatchEngineError::effectInstantiationFailed(std::string unitName) {
    return {Kind::effectInstantiationFailed, std::move(unitName), 0};
}

PatchEngineError PatchEngineError::engineStartFailed(std::string reason) {
    return {Kind::engineStartFailed, std::move(reason), 0};
}

PatchEngineError PatchEngineError::noOutputAudioUnit() { return {Kind::noOutputAudioUnit, {}, 0}; }

std::string PatchEngineError::description() const {
    switch (kind_) {
        case Kind::inputDeviceNotFound: return localizedFormat("Eingabegerät nicht gefunden: %s", text_);
        case Kind::outputDeviceNotFound: return localizedFormat("Ausgabegerät nicht gefunden: %s", text_);
        case Kind::couldNotSetDevice: return localizedFormat("Gerät ließ sich nicht setzen (Status %d)", status_);
        case Kind::effectInstantiationFailed: return localizedFormat("Filter ließ sich nicht laden: %s", text_);
        case Kind::engineStartFailed: return localizedFormat("Engine-Start fehlgeschlagen: %s", text_);
        case Kind::noOutputAudioUnit: return localized("Die Audio-Engine liefert keine Ausgabeeinheit");
    }
    // Reached only if the kind holds a value outside the enumerators; the text is then empty.
    return {};
}

}  // namespace fw
