// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "FerrowaveCore/HardwareDSP/HIDReportTransporting.hpp"
#include "FerrowaveCore/HardwareDSP/MV7Protocol.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Codec.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Support/HardwareDSP/ScriptedMV7.hpp"

namespace fw::test {

/// A HID transport with a scripted microphone behind it, on virtual time: events come on the
/// transport's own queue as from a real one, and the microphone answers each report `replyDelay` later.
/// Tests plug the microphone in and out and make platform calls fail.
class FakeMV7Transport final : public HIDReportTransporting,
                               public std::enable_shared_from_this<FakeMV7Transport> {
public:
    static constexpr std::uint64_t location = 0x0103020000000000;

    std::shared_ptr<ScriptedMV7> microphone = std::make_shared<ScriptedMV7>();
    std::chrono::nanoseconds replyDelay = std::chrono::milliseconds(5);

    int starts = 0;
    int stops = 0;
    /// Every report sent, as the command text it carries, and when.
    std::vector<std::string> sent;
    std::vector<MonoTime> sentAt;

    static HIDDeviceDescriptor descriptor() {
        return {.identity = DSPDeviceIdentity::make(DSPTransportKind::hid, MV7Protocol::vendorID,
                                                    MV7Protocol::productID, "MV7-0001", location, 42),
                .product = "Shure MV7",
                .manufacturer = "Shure Inc",
                .primaryUsagePage = MV7Protocol::vendorUsagePage,
                .maxInputReportSize = 64,
                .maxOutputReportSize = 64};
    }

    void start(EventHandler eventHandler) override {
        ++starts;
        queue_.async([self = shared_from_this(), eventHandler = std::move(eventHandler)] {
            self->handler_ = eventHandler;
            if (self->attached_) self->deliver({HIDReportTransportEvent::Matched{descriptor()}});
        });
    }

    void stop() override {
        ++stops;
        queue_.async([self = shared_from_this()] { self->handler_ = nullptr; });
    }

    void send(std::vector<std::uint8_t> report) override {
        const auto lines = ShureMV7Codec::lines(report);
        sent.push_back(lines.empty() ? std::string() : lines.front());
        sentAt.push_back(Clock::now());
        queue_.async([self = shared_from_this(), command = sent.back()] {
            if (!self->attached_) return;
            const auto reply = ScriptedMV7::reports(self->microphone->respond(command));
            self->queue_.asyncAfter(self->replyDelay, [self, reply] {
                for (const auto& bytes : reply) self->deliver({HIDReportTransportEvent::Report{bytes}});
            });
        });
    }

    /// Plugs the microphone in (it is plugged in when made).
    void attach() {
        queue_.async([self = shared_from_this()] {
            self->attached_ = true;
            self->deliver({HIDReportTransportEvent::Matched{descriptor()}});
        });
    }

    void detach() {
        queue_.async([self = shared_from_this()] {
            self->attached_ = false;
            self->deliver({HIDReportTransportEvent::Removed{descriptor().identity}});
        });
    }

    void fail(std::string operation, std::int32_t status) {
        queue_.async([self = shared_from_this(), failure = DSPTransportFailure{std::move(operation), status}] {
            self->deliver({HIDReportTransportEvent::Failed{failure}});
        });
    }

    /// Hands the controller one report as the microphone would send it on its own.
    void report(const std::vector<std::string>& lines) {
        queue_.async([self = shared_from_this(), lines] {
            for (const auto& bytes : ScriptedMV7::reports(lines)) self->deliver({HIDReportTransportEvent::Report{bytes}});
        });
    }

    /// Calls the controller's handler at once, on the caller's thread, as a transport thread would.
    void deliverNow(HIDReportTransportEvent event) { deliver(std::move(event)); }

    /// The commands sent since the last call.
    std::vector<std::string> takeSent() {
        sentAt.clear();
        return std::exchange(sent, {});
    }

private:
    void deliver(HIDReportTransportEvent event) {
        if (handler_) handler_(std::move(event));
    }

    DispatchQueue queue_{"test.hid"};
    EventHandler handler_;
    bool attached_ = true;
};

}  // namespace fw::test
