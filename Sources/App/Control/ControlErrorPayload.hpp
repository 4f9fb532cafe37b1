// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

namespace fw {

/// What went wrong with a control request: a machine-readable code in lower case with underscores
/// ("invalid_request") and an English sentence for people.
struct ControlErrorPayload {
    std::string code;
    std::string message;

    friend bool operator==(const ControlErrorPayload&, const ControlErrorPayload&) = default;
};

}  // namespace fw
