// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FerrowaveCore/AirPlay/AirPlayClock.hpp"
#include "FerrowaveCore/AirPlay/RAOPAudio.hpp"
#include "FerrowaveCore/AirPlay/RAOPFailure.hpp"
#include "FerrowaveCore/AirPlay/RTSPResponse.hpp"
#include "FerrowaveCore/AirPlay/TCPSocket.hpp"
#include "FerrowaveCore/AirPlay/UDPSocket.hpp"

namespace fw {

/// One streaming session to one AirPlay receiver: the RTSP connection and three UDP sockets (audio,
/// control, timing), the negotiation (auth-setup, ANNOUNCE, SETUP, feedback, RECORD, progress), the
/// audio packets in 352-frame steps, the replies to the receiver's timing requests, a sync packet per
/// second of audio, the receiver's feedback timer, the volume and the TEARDOWN.
///
/// Every call completes or throws a RAOPFailure; the sender never retries on its own, and after a
/// failure its owner calls disconnect() and drops it. Every wait is bounded (connect 3 s, each reply
/// 4 s, each write 4 s without progress) and ends within about 50 ms once `stopRequested` is set.
/// Thread: the owner's one thread; no locks. The clock may be shared with other senders, which only
/// read it.
class RAOPSender {
public:
    using Failure = RAOPFailure;
    using Log = std::function<void(const std::string&)>;

    struct Stats {
        /// Stream position: the start frame once streaming, + 352 per packet.
        std::uint64_t framesSent = 0;
        std::int64_t packetsSent = 0;
        std::int64_t syncsSent = 0;
        std::int64_t timingAnswered = 0;
        /// Counted only; nothing is sent again.
        std::int64_t retransmitRequests = 0;
        std::int64_t feedbacks = 0;
        friend bool operator==(const Stats&, const Stats&) = default;
    };

    /// How long the connect and each reply may take.
    struct Timeouts {
        double connectSeconds = 3;
        double replySeconds = 4;
    };

    /// `log` receives the session's log lines, on the owner's thread. No I/O yet.
    RAOPSender(std::shared_ptr<AirPlayClock> clock, Log log,
               const std::atomic<bool>* stopRequested = nullptr);
    RAOPSender(std::shared_ptr<AirPlayClock> clock, Log log, const std::atomic<bool>* stopRequested,
               Timeouts timeouts);
    /// Closes what is still open, without a TEARDOWN.
    ~RAOPSender();
    RAOPSender(const RAOPSender&) = delete;
    RAOPSender& operator=(const RAOPSender&) = delete;

    /// Everything up to and including SETUP, at the dotted IPv4 `host`.
    void connect(const std::string& host, std::uint16_t port);
    void setVolume(double dB);
    /// Feedback probe, RECORD, progress and the first sync, the first packet being `atFrame`. Needs a
    /// started clock.
    void startStream(std::uint64_t atFrame);
    /// One audio packet of 352 interleaved stereo frames, then the sockets' upkeep.
    void send(std::span<const std::int16_t, static_cast<std::size_t>(RAOPAudio::samplesPerPacket)> frames);
    /// TEARDOWN when connected, then every socket closed. Never throws; a second call does nothing.
    void disconnect() noexcept;

    const std::shared_ptr<AirPlayClock>& clock() const noexcept { return clock_; }
    void setClock(std::shared_ptr<AirPlayClock> clock) noexcept { clock_ = std::move(clock); }
    const Stats& stats() const noexcept { return stats_; }
    const std::string& remoteHost() const noexcept { return remoteHost_; }

    /// The session's identity, drawn from the system's random source when the sender is made.
    std::uint32_t sessionID() const noexcept { return sessionID_; }
    const std::string& dacpID() const noexcept { return dacpID_; }
    std::uint32_t activeRemote() const noexcept { return activeRemote_; }
    /// Sequence number of the next audio packet.
    std::uint16_t nextSeq() const noexcept { return seq_; }

private:
    using Headers = std::map<std::string, std::string>;

    RTSPResponse exchange(const std::string& method, std::optional<std::string> uri,
                          std::optional<std::string> contentType, Headers headers,
                          std::vector<std::uint8_t> body);
    /// Writes the request with the session headers; returns the code of its reply (not checked).
    std::int64_t writeAndRead(const std::string& method, const std::string& uri,
                              std::optional<std::string> contentType, Headers headers,
                              std::vector<std::uint8_t> body, double replySeconds, bool stoppable,
                              RTSPResponse* reply = nullptr);
    RTSPResponse readResponse(double timeoutSeconds, bool stoppable);
    /// "POST /feedback"; returns the reply's code.
    std::int64_t postFeedback();
    void sendSync(bool first);
    void serviceSockets();
    void answerTimingRequests();
    std::string defaultURI() const;
    bool stopping() const noexcept;

    std::shared_ptr<AirPlayClock> clock_;
    Stats stats_;
    std::string remoteHost_;
    Log log_;
    const std::atomic<bool>* stopRequested_;
    Timeouts timeouts_;
    std::optional<TCPSocket> rtsp_;
    UDPSocket audio_;
    UDPSocket control_;
    UDPSocket timing_;
    sockaddr_in remote_{};
    std::uint16_t serverPort_ = 0;
    std::uint16_t controlPort_ = 0;
    std::string localIP_;
    std::int64_t cseq_ = 0;
    std::uint32_t sessionID_;
    std::string dacpID_;
    std::uint32_t activeRemote_;
    std::string rtspSession_ = "1";
    std::uint16_t seq_;
    std::uint64_t nextSyncAtFrames_ = 0;
    std::uint64_t nextFeedbackAtFrames_ = 0;
    bool feedbackSupported_ = false;
    std::vector<std::uint8_t> readBuffer_;
    bool sentFirstPacket_ = false;
};

}  // namespace fw
