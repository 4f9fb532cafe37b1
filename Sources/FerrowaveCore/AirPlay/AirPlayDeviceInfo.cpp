// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayDeviceInfo.hpp"

#include "FerrowaveCore/AirPlay/DecimalText.hpp"

namespace fw {
namespace {

/// The numbers of a comma-separated TXT value; pieces that are not wholly a number are skipped.
std::set<std::int64_t> numberSet(const std::map<std::string, std::string>& txt, const std::string& key) {
    // An absent key gives an empty set, which supportsPlainRAOP() reads as not offered rather than
    // as 0.
    std::set<std::int64_t> numbers;
    const auto found = txt.find(key);
    if (found == txt.end()) return numbers;
    std::string_view rest = found->second;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        // Without a comma the count is npos, so substr() takes all that is left. "0,1" yields 0,
        // leaves "1", yields 1 and then empties the rest, which ends the loop.
        if (const auto number = parseDecimal(rest.substr(0, comma))) numbers.insert(*number);
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
    return numbers;
}

}  // namespace

std::optional<AirPlayDeviceInfo> AirPlayDeviceInfo::fromBonjour(
    std::string_view serviceName, const std::map<std::string, std::string>& txt) {
    // The first "@" splits, because the name may hold more of them: "A1@Den@Home" gives the id
    // "A1" and the name "Den@Home".
    const std::size_t at = serviceName.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == serviceName.size()) return std::nullopt;
    AirPlayDeviceInfo info{std::string(serviceName.substr(0, at)), std::string(serviceName.substr(at + 1))};
    if (const auto model = txt.find("am"); model != txt.end()) info.model = model->second;
    info.encryptionTypes = numberSet(txt, "et");
    info.codecs = numberSet(txt, "cn");
    return info;
}

}  // namespace fw
