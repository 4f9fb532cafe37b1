// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// A command flood against a running control server over loopback, bounded in time: keep-alive
// connections sending master-gain commands back to back, each answer checked to show its own value,
// and beside them a normal client (a state read, then a command, ten times a second) and, when its
// port is given, the debug server's status report twice a second. Prints commands per second and the
// latency percentiles of each.
//   ControlServerLoad <control port> <token> [debug port|0] [connections=32] [seconds=10]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected descriptor that the caller must close, or -1. If socket() itself fails,
// connect() fails on the invalid descriptor and the result is the same.
int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Sends small requests at once. Otherwise Nagle's algorithm could hold them back, and the wait
    // would show up as server latency.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval timeout{5, 0};  // no read waits longer than this
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

/// Reads one whole answer from `buffer`/`fd`; its body, or nothing when the connection failed.
std::optional<std::string> readAnswer(int fd, std::string& buffer) {
    // Reads until the buffer holds the headers and the full body. A connection must pass the same
    // buffer each time, since it may already hold the beginning of the next answer.
    while (true) {
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::size_t at = buffer.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", and stoul stops at the line end after the
            // digits.
            const std::size_t length = std::stoul(buffer.substr(at + 16));
            // The 4 is the blank line's "\r\n\r\n". With headers ending at 80 and a body of 20,
            // the answer is complete at 104 bytes.
            if (buffer.size() >= end + 4 + length) {
                std::string body = buffer.substr(end + 4, length);
                buffer.erase(0, end + 4 + length);
                return body;
            }
        }
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means the server closed the connection; a negative result is an error or the
        // five-second timeout.
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that
        // would end the program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

/// Latencies in milliseconds, gathered from several threads.
struct Latencies {
    // Guards the values and failures while threads add to them. at() and print() take no lock, so
    // they may be called only after the threads are joined.
    std::mutex mutex;
    std::vector<double> values;
    long failures = 0;

    void add(Clock::time_point since) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
        std::lock_guard lock(mutex);
        values.push_back(ms);
    }
    void failed() {
        std::lock_guard lock(mutex);
        ++failures;
    }
    // Sorts in place and picks index p × n, capped at the last. With 200 values, 0.99 gives index
    // 198, and 1.0 gives 200, capped to 199, the maximum. With no values the result is 0.
    double at(double p) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
    }
    void print(const char* what) {
        std::printf("%-34s %7zu answers  p50 %8.3f ms  p99 %8.3f ms  max %8.3f ms  failures %ld\n", what, values.size(),
                    at(0.5), at(0.99), at(1.0), failures);
    }
};

// The value is inserted without quotes, so the caller passes finished JSON such as false or
// 0.430000.
std::string commandRequest(const std::string& token, const std::string& patchID, const std::string& command,
                           const std::string& value, long id) {
    const std::string body = R"({"requestId":")" + std::to_string(id) + R"(","command":")" + command +
                             R"(","target":{"patchId":")" + patchID + R"("},"value":)" + value + "}";
    // HTTP/1.1 keeps a connection open unless told otherwise, so one connection can carry request
    // after request.
    return "POST /v1/commands HTTP/1.1\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <control port> <token> [debug port|0] [connections] [seconds]\n", argv[0]);
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const std::string token = argv[2];
    const auto debugPort = static_cast<std::uint16_t>(argc > 3 ? std::atoi(argv[3]) : 0);
    const int connections = argc > 4 ? std::atoi(argv[4]) : 32;
    const double seconds = argc > 5 ? std::atof(argv[5]) : 10.0;
    const std::string stateRequest = "GET /v1/state HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";

    // The patch to send commands to.
    std::string patchID;
    {
        const int fd = connectTo(port);
        std::string buffer;
        // Without a connection or an answer the program ends here with 1, before any load starts.
        const auto state = fd >= 0 && sendAll(fd, stateRequest) ? readAnswer(fd, buffer) : std::nullopt;
        if (fd >= 0) ::close(fd);
        if (!state) {
            std::fprintf(stderr, "no state from 127.0.0.1:%u\n", port);
            return 1;
        }
        // Every command of the run goes to the first patch in the state.
        patchID = nlohmann::json::parse(*state)["patches"][0]["id"].get<std::string>();
    }

    // One deadline for all threads, fixed before they start. It is checked between requests, so
    // one already under way still finishes.
    const auto stop = Clock::now() + std::chrono::duration<double>(seconds);
    Latencies flood, normalRead, normalCommand, debug;
    std::atomic<long> wrong{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&, c] {
            const int fd = connectTo(port);
            if (fd < 0) return flood.failed();
            std::string buffer;
            // The value depends on connection and round: connection 2 in round 5 gives (15838 + 5)
            // % 100 = 43, sent as 0.430000. In the same round, neighbouring connections are 19
            // steps apart modulo 100, so an answer showing another's value stands out.
            for (long i = 0; Clock::now() < stop; ++i) {
                // Each command's own value, which its answer must show.
                const int step = static_cast<int>((c * 7919 + i) % 100);
                const auto sent = Clock::now();
                if (!sendAll(fd, commandRequest(token, patchID, "master.setGain", std::to_string(step / 100.0), i))) break;
                const auto body = readAnswer(fd, buffer);
                if (!body) {
                    flood.failed();
                    break;
                }
                // Recorded before the answer is parsed, so checking it does not count as latency.
                flood.add(sent);
                // With false as the third argument, bad JSON gives a discarded value instead of an
                // exception, which would end the program in this thread.
                const auto answer = nlohmann::json::parse(*body, nullptr, false);
                // The order matters: the gain is read only from an answer that parsed and says ok.
                // The tolerance of 0.001 allows for rounding but stays well below the 0.01 between
                // two steps.
                if (answer.is_discarded() || !answer.value("ok", false) ||
                    std::abs(answer["state"]["patches"][0]["master"]["gain"].get<double>() - step / 100.0) > 1e-3)
                    ++wrong;
            }
            ::close(fd);
        });
    // The normal client uses one connection for both kinds of request and stops at its first
    // failure, which is counted under the kind that failed.
    threads.emplace_back([&] {
        const int fd = connectTo(port);
        if (fd < 0) return normalRead.failed();
        std::string buffer;
        for (long i = 0; Clock::now() < stop; ++i) {
            auto sent = Clock::now();
            if (!sendAll(fd, stateRequest) || !readAnswer(fd, buffer)) return normalRead.failed();
            normalRead.add(sent);
            // Starts the time afresh, so the command's latency leaves out the state read before
            // it.
            sent = Clock::now();
            if (!sendAll(fd, commandRequest(token, patchID, "master.setMuted", "false", i)) || !readAnswer(fd, buffer))
                return normalCommand.failed();
            normalCommand.add(sent);
            // The pause runs from the sending of the command. An answer that took over 100 ms is
            // followed by the next read at once.
            std::this_thread::sleep_until(sent + std::chrono::milliseconds(100));
        }
        ::close(fd);
    });
    if (debugPort != 0)
        threads.emplace_back([&] {
            const std::string request =
                "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(debugPort) + "\r\n\r\n";
            while (Clock::now() < stop) {
                const auto sent = Clock::now();
                // Each report opens a new connection after the time is taken, so its latency
                // includes connecting.
                const int fd = connectTo(debugPort);
                std::string buffer;
                if (fd < 0 || !sendAll(fd, request) || !readAnswer(fd, buffer))
                    debug.failed();
                else
                    debug.add(sent);
                if (fd >= 0) ::close(fd);
                std::this_thread::sleep_until(sent + std::chrono::milliseconds(500));
            }
        });
    const auto start = Clock::now();
    for (auto& thread : threads) thread.join();
    // Runs until the last thread has finished, so answers that arrive after the deadline count in
    // both the number and the time behind the rate.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("command flood: %d keep-alive connections for %.1f s: %.0f commands/s, %ld answers not showing "
                "their own value\n",
                connections, elapsed, static_cast<double>(flood.values.size()) / elapsed, wrong.load());
    flood.print("flood commands");
    normalRead.print("beside it, a client's state reads");
    normalCommand.print("beside it, a client's commands");
    if (debugPort != 0) debug.print("beside it, the debug status report");
    return 0;
}
