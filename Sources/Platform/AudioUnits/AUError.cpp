// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/AUError.hpp"

#include "Foundation/Localization.hpp"

namespace fw {

// Builds errors from a domain, a code and a text; status() puts the same number in the code and
// the localized text.
AUError::AUError(std::string domain, std::int64_t code, std::string description)
    : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

AUError AUError::status(OSStatus status) {
    return {osStatusDomain, status, localizedFormat("Plug-in-Fehler (Status %d)", status)};
}

}  // namespace fw
