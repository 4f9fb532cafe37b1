// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace fw {

/// Who an AirPlay receiver is and what it can do, as its Bonjour service ("<device id>@<name>") and TXT
/// record say.
struct AirPlayDeviceInfo {
    std::string deviceID;
    /// The room or speaker name; may itself contain "@".
    std::string name;
    /// TXT "am".
    std::optional<std::string> model;
    /// TXT "et": 0 is no encryption.
    std::set<std::int64_t> encryptionTypes;
    /// TXT "cn": 0 is uncompressed PCM.
    std::set<std::int64_t> codecs;

    friend bool operator==(const AirPlayDeviceInfo&, const AirPlayDeviceInfo&) = default;

    /// Unencrypted PCM is offered: what this program streams.
    bool supportsPlainRAOP() const { return encryptionTypes.contains(0) && codecs.contains(0); }

    /// Nothing when the service name has no "@" or an empty part on either side of the first one.
    static std::optional<AirPlayDeviceInfo> fromBonjour(std::string_view serviceName,
                                                        const std::map<std::string, std::string>& txt);
};

}  // namespace fw
