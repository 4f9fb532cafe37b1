// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/StoredName.hpp"

namespace fw::StoredName {

std::string_view prefix(std::string_view text, std::size_t characters) {
    std::size_t begun = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A continuation byte (10xxxxxx) belongs to the character before it.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (begun == characters) return text.substr(0, i);
        ++begun;
    }
    return text;
}

bool clip(std::string& name) {
    // Every character takes a byte at least: a name of no more bytes is within the bound.
    if (name.size() <= maxCharacters) return false;
    const std::size_t kept = prefix(name, maxCharacters).size();
    if (kept == name.size()) return false;
    name.resize(kept);
    return true;
}

}  // namespace fw::StoredName
