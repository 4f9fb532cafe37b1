// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <string>


#include "Foundation/FourCC.hpp"

namespace fw {

/// Names an audio component by its four-character codes. Read as a query, a zero type, subtype or
/// manufacturer matches any value, and the flags are compared under the query's mask.
struct AudioComponentDescription {
    std::uint32_t componentType = 0;
    std::uint32_t componentSubType = 0;
    std::uint32_t componentManufacturer = 0;
    std::uint32_t componentFlags = 0;
    std::uint32_t componentFlagsMask = 0;

    /// Whether this description, read as a query, matches the component described by `component`.
    bool matches(const AudioComponentDescription& component) const noexcept;

    friend bool operator==(const AudioComponentDescription&, const AudioComponentDescription&) = default;
};

/// Component types and manufacturer codes the program names.
namespace AudioComponentCode {
inline constexpr std::uint32_t effect = fourCC("aufx");
inline constexpr std::uint32_t musicEffect = fourCC("aumf");
inline constexpr std::uint32_t mixer = fourCC("aumx");
/// The platform's own units.
inline constexpr std::uint32_t appleManufacturer = fourCC("appl");
}  // namespace AudioComponentCode

/// How a unit is to be loaded. Nothing is hosted in another process here: a unit loaded out of process
/// runs in ours and only reports that it is not loaded in process.
enum class AudioComponentInstantiationOptions { none, loadOutOfProcess };

/// What the catalogue tells about an installed component beyond its codes and names.
struct AudioComponentDetails {
    /// The component brings its own editor view.
    bool hasCustomView = false;
    /// The component may be loaded into a sandboxed host.
    bool sandboxSafe = false;
    /// The bundle the component is installed from; empty for components of the program itself.
    std::string location;

    friend bool operator==(const AudioComponentDetails&, const AudioComponentDetails&) = default;
};

/// One entry of the component catalogue.
struct AudioComponent {
    AudioComponentDescription audioComponentDescription;
    /// The effect's name: the registered name after "<maker>: ".
    std::string name;
    /// The maker's name: the registered name before ": ", or the manufacturer code's four characters
    /// when the registered name has no maker part.
    std::string manufacturerName;
    /// Major version in the upper 16 bits, minor and bug-fix version in one byte each below.
    std::uint32_t version = 0;
    AudioComponentDetails details;

    /// "major.minor.bugfix" of `version`.
    std::string versionString() const;

    friend bool operator==(const AudioComponent&, const AudioComponent&) = default;
};

}  // namespace fw
