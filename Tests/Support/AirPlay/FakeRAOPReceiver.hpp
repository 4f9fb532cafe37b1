// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FerrowaveCore/AirPlay/RAOPMessages.hpp"
#include "FerrowaveCore/AirPlay/RTSPRequest.hpp"

namespace fw::test {

/// An AirPlay receiver on loopback for the sender's tests: an RTSP server on 127.0.0.1 that answers
/// every request 200 unless a script says otherwise, and three UDP sockets (audio, control, timing)
/// whose ports its SETUP reply names. It records what arrives, and can send timing and control
/// datagrams, bytes on the RTSP connection of its own, or close that connection.
/// Thread: its own for the network; the test's for everything else.
class FakeRAOPReceiver {
public:
    // A script's answer. answer() adds the status line, CSeq and Server itself, so `headers` holds
    // just what comes on top. A default Reply is a bare 200.
    struct Reply {
        int code = 200;
        std::map<std::string, std::string> headers;
        /// Nothing is answered (the sender runs into its reply time-out).
        bool silent = false;
        /// The connection is closed instead of answering.
        bool close = false;
    };
    /// Chooses the reply to a request; nothing gives the usual 200 (with Transport and Session for
    /// SETUP). Runs on the receiver's thread.
    using Script = std::function<std::optional<Reply>(const RTSPRequest&)>;

    static constexpr const char* session = "DEADBEEF;timeout=60";

    // Each socket is bound to port 0, so the system picks a free one and several receivers can run
    // side by side. Everything is bound before the constructor returns, so the port accessors can
    // be used at once.
    FakeRAOPReceiver() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address = loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        port_ = boundPort(listener_);
        for (int* fd : {&audio_, &control_, &timing_}) {
            *fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            // Room for a burst of packets, which a test on virtual time sends faster than real time.
            const int room = 4 << 20;
            // The forced size may exceed the system's limit but needs a privilege; without it the
            // ordinary option asks for the same 4 MiB and the kernel caps it.
            if (::setsockopt(*fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
                ::setsockopt(*fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
            sockaddr_in any = loopback(0);
            ::bind(*fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
        }
        // Started last, because run() reads the listener and the datagram sockets without the lock
        // and relies on them not changing any more.
        thread_ = std::thread([this] { run(); });
    }

    ~FakeRAOPReceiver() {
        stop_ = true;
        // run() looks at `stop_` on each pass and polls for at most 10 ms, so the join is short
        // unless a script blocks. The descriptors are closed after it, so that the thread never
        // polls one that is gone.
        thread_.join();
        for (int fd : {listener_, connection_, audio_, control_, timing_})
            if (fd >= 0) ::close(fd);
    }

    std::uint16_t port() const { return port_; }
    std::uint16_t audioPort() const { return boundPort(audio_); }
    std::uint16_t controlPort() const { return boundPort(control_); }
    std::uint16_t timingPort() const { return boundPort(timing_); }

    // Takes effect from the next request answered; one already being answered keeps the copy of
    // the script it took.
    void setScript(Script script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }

    // Returns a copy made under the lock, so the test can walk through it while the receiver's
    // thread goes on appending. The packet accessors do the same.
    std::vector<RTSPRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& r : requests())
            out.push_back(r.method + (r.uri.starts_with("/") ? " " + r.uri : ""));
        return out;
    }
    std::vector<std::vector<std::uint8_t>> audioPackets() const {
        std::lock_guard lock(mutex_);
        return audioPackets_;
    }
    std::vector<std::vector<std::uint8_t>> controlPackets() const {
        std::lock_guard lock(mutex_);
        return controlPackets_;
    }
    std::vector<std::vector<std::uint8_t>> timingReplies() const {
        std::lock_guard lock(mutex_);
        return timingReplies_;
    }

    /// Waits (in real time, at most `limit`) until `done()` holds; `done` may read the receiver.
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Checked without the lock: `done` usually calls accessors that take `mutex_`, which is
        // not recursive, so holding it here would deadlock.
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // A notification that falls between the check and this wait is missed; the 5 ms limit
            // makes that a short delay instead of a hang.
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }
    // Counts from the receiver's construction, not from this call. To wait for more packets, add
    // to the count already there.
    bool waitForAudioPackets(std::size_t count) {
        return waitFor([&] { return audioPackets().size() >= count; });
    }
    bool waitForControlPackets(std::size_t count) {
        return waitFor([&] { return controlPackets().size() >= count; });
    }
    bool waitForRequests(std::size_t count) {
        return waitFor([&] { return requests().size() >= count; });
    }

    /// The big-endian field of 32 or 64 bits at byte `at` of a datagram.
    static std::uint32_t be32(const std::vector<std::uint8_t>& data, std::size_t at) {
        // The caller makes sure that four bytes are there from `at`. Bytes 00 01 02 03 give
        // 0x00010203.
        return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
               std::uint32_t{data[at + 2]} << 8 | data[at + 3];
    }
    static std::uint64_t be64(const std::vector<std::uint8_t>& data, std::size_t at) {
        return std::uint64_t{be32(data, at)} << 32 | be32(data, at + 4);
    }

    /// The 16-bit samples of an audio packet's escape frame (the receiver's decoding).
    static std::vector<std::int16_t> samples(const std::vector<std::uint8_t>& packet) {
        std::vector<std::int16_t> out;
        // 12 bytes of RTP header, then the frame's 55 bits before the first sample, which reach
        // into a seventh byte.
        if (packet.size() < 12 + 7) return out;
        // Bits count from the top of each byte after the RTP header: bit 23 is the lowest bit of
        // packet byte 14.
        const auto bit = [&](std::size_t n) { return (packet[12 + n / 8] >> (7 - n % 8)) & 1; };
        std::uint32_t length = 0;
        for (std::size_t n = 23; n < 55; ++n) length = length << 1 | bit(n);
        // `length` counts frames of two interleaved samples. The second condition rounds the bits
        // needed up to bytes: the first sample ends at bit 71, so 9 bytes after the header, 21 in
        // all. A packet cut short yields the whole samples it holds.
        for (std::size_t s = 0; s < 2 * length && 12 + (55 + 16 * (s + 1) + 7) / 8 <= packet.size(); ++s) {
            std::uint16_t value = 0;
            for (std::size_t n = 0; n < 16; ++n)
                value = static_cast<std::uint16_t>(value << 1 | bit(55 + 16 * s + n));
            out.push_back(static_cast<std::int16_t>(value));
        }
        return out;
    }

    /// A timing request (type 82) to the sender's timing port, carrying `origin` in bytes 24…31.
    void sendTimingRequest(std::uint64_t origin) {
        std::vector<std::uint8_t> request(32, 0);
        request[0] = 0x80;
        // The marker bit 0x80 plus type 82 (0x52).
        request[1] = 0xD2;
        request[3] = 0x07;
        for (int i = 0; i < 8; ++i) request[24 + i] = static_cast<std::uint8_t>(origin >> (56 - 8 * i));
        // The port comes from the sender's SETUP, so wait for that request before calling this.
        sendTo(timing_, senderPort("timing_port"), request);
    }
    /// A datagram from the control socket to the sender's control port.
    void sendControl(const std::vector<std::uint8_t>& datagram) {
        sendTo(control_, senderPort("control_port"), datagram);
    }
    /// Bytes on the RTSP connection, outside any reply.
    void sendOnConnection(const std::string& bytes) {
        // Held across the send so that run() cannot close or replace the connection meanwhile; the
        // caller must not hold it already. MSG_NOSIGNAL turns a connection closed by the sender
        // into an ignored error instead of a SIGPIPE that ends the test.
        std::lock_guard lock(mutex_);
        ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    /// Ends the RTSP connection as a receiver does that another sender holds.
    void closeConnection() {
        std::lock_guard lock(mutex_);
        // Shut down, not closed, since run() may be polling this descriptor. Its next read then
        // finds the end of the stream and closes it there.
        if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
    }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static std::uint16_t boundPort(int fd) {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        return ntohs(bound.sin_port);
    }

    // Reads the port from the first recorded SETUP that has a Transport header, or gives 0 when
    // there is none yet. The option itself must be present and numeric.
    std::uint16_t senderPort(const std::string& option) const {
        std::lock_guard lock(mutex_);
        for (const auto& r : requests_)
            if (r.method == "SETUP")
                if (const auto t = r.headers.find("transport"); t != r.headers.end())
                    return static_cast<std::uint16_t>(
                        std::stoi(RAOPMessages::transportOptions(t->second).at(option)));
        return 0;
    }
    static void sendTo(int fd, std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
        const sockaddr_in to = loopback(port);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    void run() {
        // Outlives a single pass, because TCP may deliver a request in pieces.
        std::vector<std::uint8_t> buffer;
        while (!stop_) {
            int connection;
            {
                std::lock_guard lock(mutex_);
                connection = connection_;
            }
            pollfd fds[5] = {{listener_, POLLIN, 0},
                             {audio_, POLLIN, 0},
                             {control_, POLLIN, 0},
                             {timing_, POLLIN, 0},
                             {connection, POLLIN, 0}};
            // Without a connection the fifth entry is left out. The time-out bounds how long a
            // stop or a new connection goes unnoticed.
            if (::poll(fds, connection >= 0 ? 5 : 4, 10) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                std::lock_guard lock(mutex_);
                if (connection_ >= 0) ::close(connection_);
                connection_ = accepted;
                // Half a request from the old connection must not be joined to the first bytes of
                // the new one.
                buffer.clear();
                // `connection` and `fds` still describe the connection just replaced, so the pass
                // starts afresh.
                continue;
            }
            // No need to look at `revents`: the reads do not block, and an empty socket returns at
            // once.
            receiveDatagram(audio_, audioPackets_);
            receiveDatagram(control_, controlPackets_);
            receiveDatagram(timing_, timingReplies_);
            if (connection >= 0 && (fds[4].revents & (POLLIN | POLLHUP))) {
                std::uint8_t chunk[4096];
                const ssize_t got = ::recv(connection, chunk, sizeof chunk, MSG_DONTWAIT);
                if (got <= 0) {
                    std::lock_guard lock(mutex_);
                    ::close(std::exchange(connection_, -1));
                    continue;
                }
                buffer.insert(buffer.end(), chunk, chunk + got);
                // One read may bring several requests. Each is removed before it is answered, and
                // what does not parse yet waits for more bytes.
                while (auto parsed = RTSPRequest::parse(buffer)) {
                    buffer.erase(buffer.begin(), buffer.begin() + parsed->consumed);
                    answer(parsed->request);
                }
            }
        }
    }

    void receiveDatagram(int fd, std::vector<std::vector<std::uint8_t>>& into) {
        std::uint8_t bytes[4096];
        for (;;) {
            const ssize_t got = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
            // An empty datagram reads as 0 and is recorded too; a negative result, normally an
            // emptied socket, ends the loop.
            if (got < 0) return;
            std::lock_guard lock(mutex_);
            into.emplace_back(bytes, bytes + got);
            changed_.notify_all();
        }
    }

    void answer(const RTSPRequest& request) {
        Script script;
        {
            std::lock_guard lock(mutex_);
            // Recorded before any reply is chosen, so a test also sees requests that stay
            // unanswered.
            requests_.push_back(request);
            script = script_;
            changed_.notify_all();
        }
        // Runs outside the lock, so a script may call the receiver's accessors.
        std::optional<Reply> chosen = script ? script(request) : std::nullopt;
        Reply reply = chosen.value_or(Reply{});
        // A scripted reply to SETUP gets neither header: the script must supply those the sender
        // needs.
        if (!chosen && request.method == "SETUP") {
            reply.headers["Transport"] =
                "RTP/AVP/UDP;unicast;mode=record;server_port=" + std::to_string(audioPort()) +
                ";control_port=" + std::to_string(controlPort()) +
                ";timing_port=" + std::to_string(timingPort());
            reply.headers["Session"] = session;
        }
        if (reply.silent) return;
        if (reply.close) {
            closeConnection();
            return;
        }
        const auto cseq = request.headers.find("cseq");
        std::string text =
            "RTSP/1.0 " + std::to_string(reply.code) + " " + (reply.code == 200 ? "OK" : "Error") + "\r\n";
        // Echoes the request's number, by which an RTSP client matches the reply.
        text += "CSeq: " + (cseq != request.headers.end() ? cseq->second : std::string("0")) + "\r\n";
        for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
        text += "Server: FakeReceiver/1.0\r\n\r\n";
        sendOnConnection(text);
    }

    int listener_ = -1;
    // Guarded by `mutex_`, as both threads use it; -1 means that no sender is connected.
    int connection_ = -1;
    int audio_ = -1;
    int control_ = -1;
    int timing_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    // Signalled for each recorded request or datagram, but not when the connection opens or
    // closes.
    std::condition_variable changed_;
    Script script_;
    std::vector<RTSPRequest> requests_;
    std::vector<std::vector<std::uint8_t>> audioPackets_;
    std::vector<std::vector<std::uint8_t>> controlPackets_;
    std::vector<std::vector<std::uint8_t>> timingReplies_;
};

}  // namespace fw::test
