// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "App/PatchModel/PatchConfig.hpp"
#include "App/PatchModel/StoredRanges.hpp"
#include "Foundation/Json.hpp"

namespace fw {

/// What the start mends in the patches it reads from the patch file before it takes them: a value that
/// does not read is left out or defaulted with what it belongs to (LenientDecoding), a name beyond
/// StoredName::maxCharacters is cut, a value beyond what its control allows or a number beyond what it
/// names is brought into range and an entry listed again under an id is left out (StoredRanges), a patch
/// under an id an earlier one holds is left out, and a patch stored without a readable "id", "name" or
/// "sources" (it reads with defaults) is named, so that the store holds the scenarios instead of recording
/// it over their good copy. The file itself is the caller's to keep.
/// Thread: any.
struct PatchFileRepair {
    std::size_t cutNames = 0;
    /// Also what did not read (`unread`).
    StoredRanges::Mended ranges;
    /// The names, as read, of the patches that lack a key they cannot do without.
    std::vector<std::string> incomplete;

    bool any() const noexcept { return cutNames > 0 || ranges.any() || !incomplete.empty(); }

    /// The patches of the file's array, `stored`, with what of each reads; an element that is no patch at
    /// all is left out. Throws DecodingError when `stored` is no array.
    std::vector<PatchConfig> read(const Json& stored);
    /// Mends the patches read.
    void mend(std::vector<PatchConfig>& configs);
};

}  // namespace fw
