// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/VirtualTime.hpp"

namespace fw::test {

/// One HTTP answer as a client reads it.
struct HTTPAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

/// A plain TCP client on 127.0.0.1 for server tests under virtual time: while it waits for answers it
/// lets the main queue's due work run (unless told not to: a client on a thread of its own, or one that
/// shows what is answered without the main queue), and it never waits longer than five seconds in all.
class LoopbackTestClient {
public:
    /// Connects at once, or, with `connectNow` false, only takes its socket (connect() later).
    explicit LoopbackTestClient(std::uint16_t port, bool connectNow = true)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0)), port_(port) {
        if (connectNow) connect();
    }
    bool connect() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        return connected_;
    }
    ~LoopbackTestClient() { ::close(fd_); }
    LoopbackTestClient(const LoopbackTestClient&) = delete;
    LoopbackTestClient& operator=(const LoopbackTestClient&) = delete;

    /// Has the system hold only about `bytes` of what comes (set before connect()): a slow reader, the
    /// server's answers waiting on its side.
    void setReceiveBuffer(int bytes) { ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }
    bool connected() const { return connected_; }
    /// Whether waiting for answers runs the main queue's due work (only on the test's thread).
    void setRunsMainQueue(bool runs) { runsMainQueue_ = runs; }
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    /// Sends as much of `bytes` as the server takes, letting the main queue's due work run, until it
    /// took all or took nothing for half a second; the number of bytes sent.
    std::size_t sendWhileTaken(std::string_view bytes) {
        std::size_t sent = 0;
        auto lastTaken = std::chrono::steady_clock::now();
        while (sent < bytes.size() && std::chrono::steady_clock::now() - lastTaken < std::chrono::milliseconds(500)) {
            VirtualTime::runPending();
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 2) <= 0) continue;
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) continue;
            sent += static_cast<std::size_t>(n);
            lastTaken = std::chrono::steady_clock::now();
        }
        return sent;
    }
    /// Ends the sending side; the server sees the end of the stream.
    void finishSending() { ::shutdown(fd_, SHUT_WR); }
    /// Sends `bytes` and the end of the stream in one segment: the server cannot read the one without
    /// the other having come.
    void sendLast(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_MORE);
            if (n <= 0) break;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        finishSending();
    }

    /// Reads until `count` answers arrived, the server closed or `patience` ran out; the answers so far.
    std::vector<HTTPAnswer> receive(std::size_t count, std::chrono::seconds patience = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (answers_.size() < count && !closed_ && std::chrono::steady_clock::now() < deadline) pumpOnce();
        const auto taken = static_cast<std::ptrdiff_t>(std::min(count, answers_.size()));
        std::vector<HTTPAnswer> result(answers_.begin(), answers_.begin() + taken);
        answers_.erase(answers_.begin(), answers_.begin() + taken);
        return result;
    }
    /// Whether the server closed the connection (waiting for that as long as receive() would).
    bool closedByServer() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!closed_ && std::chrono::steady_clock::now() < deadline) pumpOnce();
        return closed_;
    }

private:
    void pumpOnce() {
        if (runsMainQueue_) VirtualTime::runPending();
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 2) <= 0) return;
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed_ = true;
            return;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        while (parseOne()) {}
    }

    bool parseOne() {
        const std::size_t end = buffer_.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        HTTPAnswer answer;
        answer.status = std::stoi(buffer_.substr(9, 3));
        std::size_t line = buffer_.find("\r\n");
        while (line < end) {
            const std::size_t next = buffer_.find("\r\n", line + 2);
            const std::string header = buffer_.substr(line + 2, next - line - 2);
            const std::size_t colon = header.find(": ");
            answer.headers[header.substr(0, colon)] = header.substr(colon + 2);
            line = next;
        }
        const std::size_t length = std::stoul(answer.headers.at("Content-Length"));
        if (buffer_.size() < end + 4 + length) return false;
        answer.body = buffer_.substr(end + 4, length);
        buffer_.erase(0, end + 4 + length);
        answers_.push_back(std::move(answer));
        return true;
    }

    int fd_;
    std::uint16_t port_;
    bool connected_ = false;
    bool runsMainQueue_ = true;
    bool closed_ = false;
    std::string buffer_;
    std::vector<HTTPAnswer> answers_;
};

}  // namespace fw::test
