// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

#include "Foundation/Time.hpp"

namespace fw::ISO8601 {

/// The internet date-time in UTC to the whole second, the form of the platform's default ISO 8601
/// formatter: "2026-03-01T09:30:00Z". Thread: any.
std::string format(WallTime time);

}  // namespace fw::ISO8601
