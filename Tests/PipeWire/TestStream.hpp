// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>

namespace fw::test {

/// A 48 kHz float stream of the test session on a thread loop of its own: what the suite's independent
/// clients (the tone it plays, the recorders it listens with) are made of. `process` is called on the
/// stream's real-time thread with the stream and `data`.
class TestStream {
public:
    using Process = void (*)(pw_stream* stream, void* data);

    TestStream(pw_properties* properties, pw_direction direction, std::uint32_t channels, bool autoconnect,
               Process process, void* data);
    ~TestStream();
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;

    pw_stream* stream() const { return stream_; }

private:
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    pw_stream_events events_{};
    spa_hook listener_{};
    Process process_ = nullptr;
    void* data_ = nullptr;
};

}  // namespace fw::test
