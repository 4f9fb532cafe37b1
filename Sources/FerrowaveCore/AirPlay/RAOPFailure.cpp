// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/RAOPFailure.hpp"

#include <cstring>
#include <utility>

namespace fw {

// Builds the failures a session throws: each named function picks the kind and writes the full
// German text up front, so what() only hands out a pointer and cannot fail. The strings are taken
// by value and moved into the members.
RAOPFailure::RAOPFailure(Kind kind, std::string subject, std::int64_t number, std::string description)
    : kind_(kind), subject_(std::move(subject)), number_(number), description_(std::move(description)) {}

RAOPFailure RAOPFailure::posix(std::string operation, int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    std::string description =
        operation + " fehlgeschlagen: " + text + " (errno " + std::to_string(error) + ")";
    // The description is finished before the operation is moved from. On Linux, posix("connect",
    // 111) reads "connect fehlgeschlagen: Connection refused (errno 111)".
    return {Kind::posix, std::move(operation), error, std::move(description)};
}

RAOPFailure RAOPFailure::badAddress(std::string host) {
    // The host is copied, not moved: braced arguments are evaluated left to right, and the text
    // after it still needs it.
    return {Kind::badAddress, host, 0, "keine IPv4-Adresse: " + host};
}

RAOPFailure RAOPFailure::timeout(std::string what) {
    return {Kind::timeout, what, 0, "Timeout: " + what};
}

RAOPFailure RAOPFailure::rtsp(std::string method, std::int64_t code) {
    // rtsp("ANNOUNCE", 453) reads "ANNOUNCE → RTSP 453" and is the case isBusyAnswer() recognises.
    return {Kind::rtsp, method, code, method + " → RTSP " + std::to_string(code)};
}

RAOPFailure RAOPFailure::badTransport(std::string transport) {
    return {Kind::badTransport, transport, 0, "SETUP ohne server_port/control_port: " + transport};
}

RAOPFailure RAOPFailure::notConnected() {
    return {Kind::notConnected, "", 0, "nicht verbunden (oder Uhr nicht gestartet)"};
}

RAOPFailure RAOPFailure::receiverClosed() {
    return {Kind::receiverClosed, "", 0, "Empfänger hat die Verbindung geschlossen"};
}

RAOPFailure RAOPFailure::stopped() {
    return {Kind::stopped, "", 0, "angehalten"};
}

}  // namespace fw
