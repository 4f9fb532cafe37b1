// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace fw {

/// Why an AirPlay session failed. Its description is what the feeder logs and keeps as the last error.
class RAOPFailure : public std::exception {
public:
    enum class Kind {
        posix,           // a socket call failed
        badAddress,      // the host is no dotted IPv4 address
        timeout,         // the TCP connect or an RTSP reply did not come in time
        rtsp,            // a reply other than 200
        badTransport,    // the SETUP reply named no audio or control port
        notConnected,    // no RTSP connection, or no started clock
        receiverClosed,  // the receiver closed or reset the connection (it ended, or restarted)
        stopped,         // the session's owner is stopping it
    };

    /// `operation` ("socket", "connect", "send", …) failed with `error` (an errno value).
    static RAOPFailure posix(std::string operation, int error);
    static RAOPFailure badAddress(std::string host);
    static RAOPFailure timeout(std::string what);
    static RAOPFailure rtsp(std::string method, std::int64_t code);
    static RAOPFailure badTransport(std::string transport);
    static RAOPFailure notConnected();
    static RAOPFailure receiverClosed();
    static RAOPFailure stopped();
    /// The receiver's answer when another sender holds it: 453 (Not Enough Bandwidth).
    static constexpr std::int64_t busyCode = 453;
    bool isBusyAnswer() const noexcept { return kind_ == Kind::rtsp && number_ == busyCode; }

    Kind kind() const noexcept { return kind_; }
    /// The operation, host, what timed out, method or Transport text the failure carries.
    const std::string& subject() const noexcept { return subject_; }
    /// The errno value or the RTSP status code; 0 for the other kinds.
    std::int64_t number() const noexcept { return number_; }

    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    RAOPFailure(Kind kind, std::string subject, std::int64_t number, std::string description);

    Kind kind_;
    std::string subject_;
    std::int64_t number_;
    std::string description_;
};

}  // namespace fw
