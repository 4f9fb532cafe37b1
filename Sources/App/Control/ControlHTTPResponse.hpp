// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>

namespace fw {

/// One answer of the control server: status, headers (names as they are written) and body.
struct ControlHTTPResponse {
    int status = 200;
    std::map<std::string, std::string> headers;
    std::string body;

    /// The reason phrase of a status line ("Unprocessable Content"); "Internal Server Error" for a
    /// status the server never answers with.
    static const char* reason(int status);

    /// The whole message: the status line, the headers sorted by name as written (upper-case letters
    /// before lower-case ones) with Content-Length, Connection and "Cache-Control: no-store" set, an
    /// empty line and the body.
    std::string bytes(bool keepAlive) const;

    friend bool operator==(const ControlHTTPResponse&, const ControlHTTPResponse&) = default;
};

}  // namespace fw
