// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/RAOPSender.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "FerrowaveCore/AirPlay/DecimalText.hpp"
#include "FerrowaveCore/AirPlay/NTP.hpp"
#include "FerrowaveCore/AirPlay/RAOPMessages.hpp"
#include "FerrowaveCore/AirPlay/RAOPPacket.hpp"
#include "FerrowaveCore/AirPlay/RTSPRequest.hpp"
#include "FerrowaveCore/AirPlay/SocketAddress.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SystemRandom.hpp"

namespace fw {
namespace {

// Runs a session on its owner's thread: connect() negotiates up to SETUP, startStream() begins at
// a frame, and send() is then called for every packet. There is no timer. The stream position in
// stats_ gives each packet its RTP time and decides when a sync or feedback is due, so upkeep
// happens as packets are sent or while a reply is awaited. RTSP requests go through writeAndRead()
// and readResponse(), which share readBuffer_, and a reply must be read before the next request is
// written.
constexpr std::uint64_t kSyncIntervalFrames = RAOPAudio::sampleRate;
// The receiver forgets a sender that has not posted feedback for about 30 s.
constexpr std::uint64_t kFeedbackIntervalFrames = 25ull * RAOPAudio::sampleRate;
// A reply to the TEARDOWN of a session being stopped is awaited only this long.
constexpr double kStoppingReplySeconds = 0.025;

std::uint32_t nonZeroRandom() {
    for (;;)
        if (const auto value = SystemRandom::value<std::uint32_t>(); value != 0) return value;
}

// A missing option, text that is no number and a value outside 0 to 65535 all give nothing, so
// connect() treats "server_port=70000" like an absent port.
std::optional<std::uint16_t> portOption(const std::map<std::string, std::string>& options,
                                        const std::string& name) {
    const auto found = options.find(name);
    if (found == options.end()) return std::nullopt;
    const auto value = parseDecimal(found->second);
    if (!value || *value < 0 || *value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

}  // namespace

RAOPSender::RAOPSender(std::shared_ptr<AirPlayClock> clock, Log log, const std::atomic<bool>* stopRequested)
    : RAOPSender(std::move(clock), std::move(log), stopRequested, Timeouts{}) {}

// The sequence number starts anywhere in its 16 bits. The DACP-ID is padded to 16 hex digits, so
// 0xAB becomes "00000000000000AB".
RAOPSender::RAOPSender(std::shared_ptr<AirPlayClock> clock, Log log, const std::atomic<bool>* stopRequested,
                       Timeouts timeouts)
    : clock_(std::move(clock)),
      log_(std::move(log)),
      stopRequested_(stopRequested),
      timeouts_(timeouts),
      sessionID_(nonZeroRandom()),
      dacpID_(fmt::format("{:016X}", SystemRandom::value<std::uint64_t>())),
      activeRemote_(nonZeroRandom()),
      seq_(static_cast<std::uint16_t>(SystemRandom::value<std::uint64_t>())) {}

RAOPSender::~RAOPSender() {
    audio_.close();
    control_.close();
    timing_.close();
}

// Without a flag the session is never considered to be stopping.
bool RAOPSender::stopping() const noexcept {
    return stopRequested_ && stopRequested_->load(std::memory_order_acquire);
}

// Valid only once connect() has learned the local address.
std::string RAOPSender::defaultURI() const {
    return "rtsp://" + localIP_ + "/" + std::to_string(sessionID_);
}

// The order matters: the TCP connection comes first because its local address goes into the
// request URI and the ANNOUNCE text, and the UDP sockets are opened before SETUP because it tells
// the receiver their ports. A throw leaves open what was opened so far, for disconnect() to close.
// A clock must already be set, as its latency is announced.
void RAOPSender::connect(const std::string& host, std::uint16_t port) {
    remoteHost_ = host;
    remote_ = SocketAddress::make(host, port);
    rtsp_ = TCPSocket::connect(remote_, timeouts_.connectSeconds, stopRequested_, timeouts_.replySeconds);
    localIP_ = rtsp_->localAddress();
    audio_.open();
    control_.open();
    timing_.open();
    log_(fmt::format("verbunden {}:{} ← lokal {}, control={} timing={}", host, port, localIP_, control_.port,
                     timing_.port));

    try {
        exchange("POST", "/auth-setup", "application/octet-stream", {}, RAOPMessages::authSetupBody());
        log_("auth-setup → 200");
    } catch (const Failure& failure) {
        // Receivers that do not know this step answer otherwise or not at all: go on without it.
        if (failure.kind() == Failure::Kind::stopped) throw;
    }

    const std::string sdp = RAOPMessages::announceSDP(sessionID_, localIP_, host, clock_->latencyFrames());
    exchange("ANNOUNCE", std::nullopt, "application/sdp", {},
             std::vector<std::uint8_t>(sdp.begin(), sdp.end()));

    const std::string transport =
        fmt::format("RTP/AVP/UDP;unicast;interleaved=0-1;mode=record;control_port={};timing_port={}",
                    control_.port, timing_.port);
    const RTSPResponse setup = exchange("SETUP", std::nullopt, std::nullopt, {{"Transport", transport}}, {});
    const auto header = setup.header("transport");
    const auto options = RAOPMessages::transportOptions(header.value_or(""));
    const auto server = portOption(options, "server_port");
    const auto control = portOption(options, "control_port");
    // Both ports are needed: audio goes to the one, syncs to the other. A reply with no Transport
    // header at all ends here too, with "<fehlt>" as its subject.
    if (!server || !control) throw Failure::badTransport(header.value_or("<fehlt>"));
    serverPort_ = *server;
    controlPort_ = *control;
    // A reply that names no session gets "1", which RECORD and TEARDOWN then send back.
    rtspSession_ = setup.header("session").value_or("1");
    const auto timingPort = options.find("timing_port");
    log_(fmt::format("SETUP ok: server_port={} control_port={} timing_port={} session={}", serverPort_,
                     controlPort_, timingPort != options.end() ? timingPort->second : "-", rtspSession_));
}

// Waits for the reply like any other request, so it needs a connection and throws on a code other
// than 200.
void RAOPSender::setVolume(double dB) {
    const std::string body = RAOPMessages::volumeBody(dB);
    exchange("SET_PARAMETER", std::nullopt, "text/parameters", {},
             std::vector<std::uint8_t>(body.begin(), body.end()));
}

void RAOPSender::startStream(std::uint64_t atFrame) {
    if (!clock_ || !clock_->isStarted() || !rtsp_) throw Failure::notConnected();
    // Set before anything is sent, since sendSync() and send() both take their RTP time from it.
    stats_.framesSent = atFrame;
    sentFirstPacket_ = false;

    try {
        // postFeedback() returns a refusal rather than throwing it. A 404, say, leaves feedback
        // off, and serviceSockets() then posts none.
        if (postFeedback() == 200) {
            feedbackSupported_ = true;
            ++stats_.feedbacks;
        }
    } catch (const Failure& failure) {
        // Only receivers that ask for feedback answer it; the others stream just as well.
        if (failure.kind() == Failure::Kind::stopped) throw;
    }

    // Announces the sequence number and RTP time that the first send() will use, so neither may
    // change in between.
    exchange("RECORD", std::nullopt, std::nullopt,
             {{"Range", "npt=0-"},
              {"Session", rtspSession_},
              {"RTP-Info", fmt::format("seq={};rtptime={}", seq_, clock_->rtpTime(atFrame))}},
             {});
    const std::string progress = "progress: 0/0/0\r\n";
    exchange("SET_PARAMETER", std::nullopt, "text/parameters", {},
             std::vector<std::uint8_t>(progress.begin(), progress.end()));
    sendSync(true);
    // At 44.1 kHz and 352 frames a packet, the next sync follows the 126th packet, the first to
    // pass 44100 frames (126 × 352 = 44352).
    nextSyncAtFrames_ = atFrame + kSyncIntervalFrames;
    nextFeedbackAtFrames_ = atFrame + kFeedbackIntervalFrames;
}

// Call only after startStream(). The packet carries the position of its first frame, so the
// counters move on only after it has been sent. A throw from the upkeep at the end therefore comes
// when the packet is already out and counted.
void RAOPSender::send(
    std::span<const std::int16_t, static_cast<std::size_t>(RAOPAudio::samplesPerPacket)> frames) {
    const auto packet = RAOPPacket::audio(seq_, clock_->rtpTime(stats_.framesSent), sessionID_,
                                          !sentFirstPacket_, RAOPPacket::alacRaw(frames));
    audio_.send(packet, SocketAddress::withPort(remote_, serverPort_));
    sentFirstPacket_ = true;
    // Wraps from 65535 to 0, as RTP sequence numbers do.
    ++seq_;
    stats_.framesSent += RAOPAudio::framesPerPacket;
    ++stats_.packetsSent;
    serviceSockets();
}

// Also the clean-up after a failed connect(), so it copes with a session that got only part of the
// way.
void RAOPSender::disconnect() noexcept {
    if (rtsp_) {
        try {
            const double wait = stopping() ? kStoppingReplySeconds : timeouts_.replySeconds;
            // Not stoppable: the stop flag is often already set here and would end the wait before
            // the reply could arrive. The short timeout bounds it instead.
            const std::int64_t code = writeAndRead("TEARDOWN", defaultURI(), std::nullopt,
                                                   {{"Session", rtspSession_}}, {}, wait, false);
            log_("TEARDOWN → " + std::to_string(code));
        } catch (...) {
            // The session ends either way.
        }
        // Marks the session as ended, so a later call sends no second TEARDOWN.
        rtsp_.reset();
    }
    audio_.close();
    control_.close();
    timing_.close();
}

// The RTP time and the NTP time must belong to the same frame, because the receiver ties the two
// together to know when to play.
void RAOPSender::sendSync(bool first) {
    const std::uint64_t f = stats_.framesSent;
    const auto packet = RAOPPacket::sync(first, clock_->rtpTime(f), clock_->ntp(f), clock_->latencyFrames());
    control_.send(packet, SocketAddress::withPort(remote_, controlPort_));
    ++stats_.syncsSent;
}

void RAOPSender::answerTimingRequests() {
    while (const auto datagram = timing_.receive()) {
        // The time it arrived, not the time it was read: a request that waited for the next packet
        // would otherwise set the receiver's clock off by half that wait, and each receiver by another.
        const WallTime now = Clock::wallNow();
        // A request that waited 6 ms is stamped as received 6 ms before the reply's sent time.
        const auto received =
            NTP::fromWallTime(now - std::chrono::duration_cast<WallTime::duration>(datagram->waited));
        if (const auto reply = RAOPPacket::timingReply(datagram->bytes, received, NTP::fromWallTime(now))) {
            timing_.send(*reply, datagram->from);
            ++stats_.timingAnswered;
        }
    }
}

// Runs after each packet. Timing requests are answered first, as the feedback at the end may wait
// for a reply.
void RAOPSender::serviceSockets() {
    answerTimingRequests();
    if (rtsp_) {
        // Whatever the receiver sends on its own waits here for the next reply to be read.
        if (auto data = rtsp_->read(0)) readBuffer_.insert(readBuffer_.end(), data->begin(), data->end());
    }
    while (const auto datagram = control_.receive())
        if (RAOPPacket::controlType(datagram->bytes) == RAOPPacket::retransmitRequestType)
            ++stats_.retransmitRequests;
    if (stats_.framesSent >= nextSyncAtFrames_) {
        sendSync(false);
        // Moves on from the due position, not the current one, so the overshoot does not add up:
        // the second sync is due at 88200 frames, not at 44352 + 44100.
        nextSyncAtFrames_ += kSyncIntervalFrames;
    }
    if (feedbackSupported_ && stats_.framesSent >= nextFeedbackAtFrames_) {
        if (!rtsp_) throw Failure::notConnected();
        const std::int64_t code = postFeedback();
        // The receiver accepted feedback at the start, so a refusal now ends the session.
        if (code != 200) throw Failure::rtsp("POST", code);
        ++stats_.feedbacks;
        nextFeedbackAtFrames_ += kFeedbackIntervalFrames;
    }
}

// Leaves the code to the callers: startStream() takes a refusal as "not supported",
// serviceSockets() as a failure.
std::int64_t RAOPSender::postFeedback() {
    const std::int64_t code =
        writeAndRead("POST", "/feedback", std::nullopt, {}, {}, timeouts_.replySeconds, true);
    log_("POST → " + std::to_string(code));
    return code;
}

// The strict form of writeAndRead(): a code other than 200 throws with the method and code.
// Without a URI it uses the session's own.
RTSPResponse RAOPSender::exchange(const std::string& method, std::optional<std::string> uri,
                                  std::optional<std::string> contentType, Headers headers,
                                  std::vector<std::uint8_t> body) {
    RTSPResponse reply;
    const std::int64_t code =
        writeAndRead(method, uri ? *uri : defaultURI(), std::move(contentType), std::move(headers),
                     std::move(body), timeouts_.replySeconds, true, &reply);
    log_(method + " → " + std::to_string(code));
    if (code != 200) throw Failure::rtsp(method, code);
    return reply;
}

std::int64_t RAOPSender::writeAndRead(const std::string& method, const std::string& uri,
                                      std::optional<std::string> contentType, Headers headers,
                                      std::vector<std::uint8_t> body, double replySeconds, bool stoppable,
                                      RTSPResponse* reply) {
    if (!rtsp_) throw Failure::notConnected();
    // The session's own headers replace any the caller gave.
    headers["CSeq"] = std::to_string(cseq_);
    headers["DACP-ID"] = dacpID_;
    headers["Active-Remote"] = std::to_string(activeRemote_);
    headers["Client-Instance"] = dacpID_;
    headers["User-Agent"] = std::string(RAOPMessages::userAgent);
    if (contentType) headers["Content-Type"] = *contentType;
    // Counted before the write, so a request that fails or times out still uses up its number.
    ++cseq_;
    const RTSPRequest request{method, uri, std::move(headers), std::move(body)};
    rtsp_->write(request.encode());
    RTSPResponse response = readResponse(replySeconds, stoppable);
    // Taken before the response is moved out below.
    const std::int64_t code = response.code;
    if (reply) *reply = std::move(response);
    return code;
}

// Bytes behind a parsed message stay in readBuffer_ for the next call. Parsing comes before the
// deadline and stop checks, so a reply that is already buffered is returned even when time is up
// or the session is stopping.
RTSPResponse RAOPSender::readResponse(double timeoutSeconds, bool stoppable) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (auto parsed = RTSPResponse::parse(readBuffer_)) {
            readBuffer_.erase(readBuffer_.begin(), readBuffer_.begin() + parsed->consumed);
            return std::move(parsed->response);
        }
        // A request of the receiver's own would otherwise block every later reply: pass over it.
        if (auto request = RTSPRequest::parse(readBuffer_)) {
            readBuffer_.erase(readBuffer_.begin(), readBuffer_.begin() + request->consumed);
            log_("Anfrage des Empfängers übergangen: " + request->request.method);
            continue;
        }
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
        // Rounded down to whole milliseconds, so less than 1 ms left counts as expired.
        if (remaining.count() <= 0) throw Failure::timeout("RTSP-Antwort");
        if (stoppable && stopping()) throw Failure::stopped();
        // Keeps the receiver's clock requests from waiting as long as a slow reply does.
        answerTimingRequests();
        // Waits in slices of at most 50 ms so that the stop flag and the timing socket are looked
        // at in between. With 4000 ms left it waits up to 50, with 30 left up to 30.
        if (auto data = rtsp_->read(static_cast<int>(std::min<long>(remaining.count(), 50))))
            readBuffer_.insert(readBuffer_.end(), data->begin(), data->end());
    }
}

}  // namespace fw
