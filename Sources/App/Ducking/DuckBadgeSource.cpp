// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Ducking/DuckBadgeSource.hpp"

namespace fw {
namespace {

class NoBadges final : public DuckBadgeSource {
public:
    std::map<std::string, DuckBadge> badges(const UUID&) const override { return {}; }
};

}  // namespace

DuckBadgeSource& DuckBadgeSource::none() {
    static NoBadges source;
    return source;
}

}  // namespace fw
