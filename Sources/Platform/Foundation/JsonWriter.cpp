// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/JsonWriter.hpp"

namespace fw {

// Fills the caller's Json object key by key; the constructor discards what it held, and it must
// outlive the writer.
JsonWriter::JsonWriter(Json& json) : json_(json) { json_ = Json::object(); }

void JsonWriter::putIfPresentData(std::string_view key, const std::optional<std::vector<std::uint8_t>>& data) {
    if (data) json_[std::string(key)] = JsonCoding::fromData(*data);
}

}  // namespace fw
