// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// Load on the control server over loopback, bounded in count and time: keep-alive connections
// polling GET /v1/state (requests per second and latency percentiles), then a stream of pipelined
// commands at a fixed rate whose answers must all come back, in order.
//   build/bench/ControlLoad/ControlServerLoad [connections] [seconds]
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
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "App/Control/ControlServer.hpp"
#include "App/DeviceStore/ControlServers.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "App/Program/ProgramServices.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval timeout{5, 0};  // no read waits longer than this
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

/// Reads one whole answer from `buffer`/`fd`; its body, or nothing when the connection failed.
std::optional<std::string> readAnswer(int fd, std::string& buffer) {
    while (true) {
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::size_t at = buffer.find("Content-Length: ");
            const std::size_t length = std::stoul(buffer.substr(at + 16));
            if (buffer.size() >= end + 4 + length) {
                std::string body = buffer.substr(end + 4, length);
                buffer.erase(0, end + 4 + length);
                return body;
            }
        }
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

double percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

void stateLoad(std::uint16_t port, const std::string& token, int connections, double seconds) {
    const std::string request = "GET /v1/state HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    const long maxPerConnection = 400000 / connections;
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
    std::atomic<long> failures{0};
    const auto start = Clock::now();
    const auto stop = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&, c] {
            const int fd = connectTo(port);
            std::string buffer;
            auto& mine = latencies[static_cast<std::size_t>(c)];
            mine.reserve(static_cast<std::size_t>(maxPerConnection));
            for (long i = 0; i < maxPerConnection && Clock::now() < stop; ++i) {
                const auto sent = Clock::now();
                sendAll(fd, request);
                if (!readAnswer(fd, buffer)) {
                    ++failures;
                    break;
                }
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            }
            ::close(fd);
        });
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::printf("state: %d keep-alive connections, %zu requests in %.2f s = %.0f requests/s; latency p50 %.0f us, "
                "p99 %.0f us, max %.0f us; failures %ld\n",
                connections, all.size(), elapsed, static_cast<double>(all.size()) / elapsed,
                percentile(all, 0.5), percentile(all, 0.99), percentile(all, 1.0), failures.load());
}

void commandLoad(std::uint16_t port, const std::string& token, const std::string& patchID, int rate, double seconds) {
    const int count = static_cast<int>(rate * seconds);
    const int fd = connectTo(port);
    std::atomic<int> received{0};
    int outOfOrder = 0;
    std::thread reader([&] {
        std::string buffer;
        std::uint64_t last = 0;
        for (int i = 0; i < count; ++i) {
            const auto body = readAnswer(fd, buffer);
            if (!body) break;
            const auto answer = nlohmann::json::parse(*body);
            const std::uint64_t revision = answer.value("revision", std::uint64_t{0});
            const double gain = answer["state"]["patches"][0]["master"]["gain"].get<double>();
            // Command i set the fader to (i % 100) / 100: its answer must show exactly that one.
            if (!answer.value("ok", false) || revision <= last || std::abs(gain - (i % 100) / 100.0) > 1e-3) ++outOfOrder;
            last = revision;
            ++received;
        }
    });
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(static_cast<double>(i) / rate));
        const std::string body = R"({"requestId":")" + std::to_string(i) + R"(","command":"master.setGain","target":{"patchId":")" +
                                 patchID + R"("},"value":)" + std::to_string((i % 100) / 100.0) + "}";
        sendAll(fd, "POST /v1/commands HTTP/1.1\r\nAuthorization: Bearer " + token +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body);
    }
    reader.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    std::printf("commands: %d sent at %d/s, %d answered in %.2f s, %d lost, %d out of order or wrong\n", count, rate,
                received.load(), elapsed, count - received.load(), outOfOrder);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace fw;
    const int connections = argc > 1 ? std::atoi(argv[1]) : 8;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    char home[] = "/tmp/fw-control-load-XXXXXX";
    if (!::mkdtemp(home)) return 1;
    ::setenv("FERROWAVE_HOME", home, 1);

    auto& hardware = SimulatedHardware::shared();
    SimulatedDeviceSpec mic;
    mic.uid = mic.name = "Mikrofon";
    mic.inputStreams = {1};
    hardware.addDevice(mic);
    SimulatedDeviceSpec speaker;
    speaker.uid = speaker.name = "Lautsprecher";
    speaker.outputStreams = {2};
    hardware.addDevice(speaker);

    const auto standard = ProgramServices::devicesStore();
    DevicesStore devices(DevicesStoreServices{standard.patches, standard.ducking, standard.hotkeys,
                                              ControlServers::none(), standard.hardwareDSP, standard.lifecycle});
    devices.devices().front()->addSource("Mikrofon");
    devices.devices().front()->addSink("Lautsprecher");
    ControlServer::Options options;
    options.port = 0;
    ControlServer server(devices, options);
    const std::string patchID = devices.devices().front()->id().uuidString();

    std::thread load([&] {
        // Wait (bounded) for the listener the main queue starts.
        for (int i = 0; i < 500 && !server.listeningPort(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (const auto port = server.listeningPort()) {
            std::printf("control server on 127.0.0.1:%u\n", *port);
            stateLoad(*port, server.token(), connections, seconds);
            commandLoad(*port, server.token(), patchID, 2000, 2.0);
            if (const char* hold = std::getenv("FW_LOAD_HOLD_SECONDS")) {
                // Time for an outside load tool against the same server, e.g. wrk.
                std::printf("holding %s s; token %s\n", hold, server.token().c_str());
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::duration<double>(std::min(std::atof(hold), 120.0)));
            }
        }
        DispatchQueue::main().async([] { DispatchQueue::main().quit(); });
    });
    DispatchQueue::main().run();
    load.join();
    std::filesystem::remove_all(home);
    return 0;
}
