// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// The device store with its control server on the simulated hardware, for tests with real clients
// (curl): a microphone playing a sine into patch "Host", which runs to a speaker. With "--full" the
// patch is as large as a user's (four sources with a program and the system audio, four outputs, a
// chain of two filters, a group of sources and one of outputs), for load measurements; with
// FERROWAVE_TURN_REPORT=<file> it also measures the turns of its main queue, pumped as the program's
// event loop pumps it.
// Ends on SIGTERM or SIGINT, and by itself after 120 s (or "--seconds <n>").
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "App/Control/ControlIconRenderer.hpp"
#include "App/Control/StandardControlServers.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchModel/CuratedFilters.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Program/ProgramServices.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Foundation/DescriptorLimit.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/RepeatingTimer.hpp"

namespace {

using namespace fw;

/// A plain square PNG (stored, uncompressed) in a colour of its request: enough for a client to fetch
/// and decode, as long as the user interface's icon drawing is not part of this host.
class SquareIcons final : public ControlIconRenderer {
public:
    std::optional<std::vector<std::uint8_t>> pngData(const std::string&, const std::string& key,
                                                     const std::optional<std::string>&, int size) override {
        std::vector<std::uint8_t> raw;
        const std::uint8_t shade = static_cast<std::uint8_t>(std::hash<std::string>{}(key));
        for (int y = 0; y < size; ++y) {
            raw.push_back(0);  // no filter
            for (int x = 0; x < size; ++x) raw.insert(raw.end(), {shade, 0x7B, 0xFF, 0xFF});
        }
        std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        const auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
            for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
        };
        const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
            be32(png, static_cast<std::uint32_t>(data.size()));
            std::vector<std::uint8_t> body(type, type + 4);
            body.insert(body.end(), data.begin(), data.end());
            png.insert(png.end(), body.begin(), body.end());
            std::uint32_t crc = 0xFFFFFFFF;
            for (const std::uint8_t byte : body) {
                crc ^= byte;
                for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
            }
            be32(png, ~crc);
        };
        std::vector<std::uint8_t> header;
        be32(header, static_cast<std::uint32_t>(size));
        be32(header, static_cast<std::uint32_t>(size));
        header.insert(header.end(), {8, 6, 0, 0, 0});
        chunk("IHDR", header);
        // zlib stream of stored blocks with its Adler-32.
        std::vector<std::uint8_t> z{0x78, 0x01};
        for (std::size_t at = 0; at < raw.size(); at += 65535) {
            const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
            z.push_back(at + n == raw.size() ? 1 : 0);
            z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                               static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
            z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        std::uint32_t a = 1, b = 0;
        for (const std::uint8_t byte : raw) {
            a = (a + byte) % 65521;
            b = (b + a) % 65521;
        }
        be32(z, (b << 16) | a);
        chunk("IDAT", z);
        chunk("IEND", {});
        return png;
    }
};

volatile std::sig_atomic_t quitRequested = 0;
volatile std::sig_atomic_t turnsAfresh = 0;
volatile std::sig_atomic_t turnsReport = 0;
void quitOnSignal(int) { quitRequested = 1; }

/// The main queue pumped as the program's event loop pumps it: due work a slice of 2 ms at a time.
/// With a report file it measures each turn (one slice) in wall and thread time; SIGUSR1 starts the
/// counts afresh, SIGUSR2 writes them (milliseconds) to the file as JSON.
class MainQueueTurns {
public:
    explicit MainQueueTurns(std::optional<std::filesystem::path> report) : report_(std::move(report)) {
        DispatchQueue::main().setWakeHandler([this] {
            {
                std::lock_guard lock(mutex_);
                woken_ = true;
            }
            wake_.notify_one();
        });
        if (report_) {
            std::signal(SIGUSR1, [](int) { turnsAfresh = 1; });
            std::signal(SIGUSR2, [](int) { turnsReport = 1; });
        }
    }
    ~MainQueueTurns() { DispatchQueue::main().setWakeHandler(nullptr); }

    /// Pumps until `quit` is set by a task.
    void run(const bool& quit) {
        auto& main = DispatchQueue::main();
        while (!quit) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadMilliseconds();
            const bool more = main.drain(std::chrono::milliseconds(2));
            if (report_) note(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                              threadMilliseconds() - cpuStart);
            if (more) continue;
            std::unique_lock lock(mutex_);
            const auto next = main.nextDeadline();
            const auto until = next ? *next : std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            wake_.wait_until(lock, until, [this] { return woken_; });
            woken_ = false;
        }
    }

private:
    static double threadMilliseconds() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    void note(double wall, double cpu) {
        if (turnsAfresh) {
            turnsAfresh = 0;
            wall_.clear();
            cpu_.clear();
        }
        wall_.push_back(wall);
        cpu_.push_back(cpu);
        if (!turnsReport) return;
        turnsReport = 0;
        const auto summary = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            const auto at = [&](double p) {
                return values.empty() ? 0.0 : values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
            };
            return "{\"p50\": " + std::to_string(at(0.5)) + ", \"p99\": " + std::to_string(at(0.99)) +
                   ", \"max\": " + std::to_string(values.empty() ? 0.0 : values.back()) + "}";
        };
        std::ofstream(*report_) << "{\"turns\": " << wall_.size() << ", \"wall\": " << summary(wall_)
                                << ", \"cpu\": " << summary(cpu_) << "}\n";
    }

    std::optional<std::filesystem::path> report_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    std::vector<double> wall_;
    std::vector<double> cpu_;
};

/// A simulated device with one stream of `channels` channels, an input or an output.
void addDevice(const char* uid, const char* name, bool input, std::uint32_t channels) {
    SimulatedDeviceSpec device;
    device.uid = uid;
    device.name = name;
    (input ? device.inputStreams : device.outputStreams) = {channels};
    SimulatedHardware::shared().addDevice(device);
}

/// The rest of a patch like a user's, beside the microphone and the speaker.
void growToFullSize(GraphStore& patch) {
    addDevice("USBMikrofon", "USB-Mikrofon", true, 1);
    addDevice("Kopfhoerer", "Kopfhörer", false, 2);
    addDevice("Interface", "Audio-Interface 6x6", false, 6);
    SimulatedProcessSpec player;
    player.pid = 4242;
    player.bundleID = "org.example.MusicPlayer";
    player.localizedName = "Musik";
    player.applicationBundleID = player.bundleID;
    SimulatedHardware::shared().startProcess(player);

    patch.addSource("USBMikrofon");
    patch.addAppSource("org.example.MusicPlayer", "Musik");
    patch.addSystemAudioSource();
    patch.addSink("Kopfhoerer");
    patch.addSink("Interface");
    patch.setSinkPairCount("Interface", 3);
    patch.addSink(patch.ownDeviceUID());
    patch.addChain();
    const UUID chain = patch.chains().back().id;
    patch.addCuratedFilter(CuratedFilters::all().front(), chain);
    patch.addCuratedFilter(CuratedFilters::all().back(), chain);
    patch.setSourceChain("Mikrofon", chain);
    patch.createLinkGroup(LinkGroup::Kind::source, "Mikros", {"Mikrofon", "USBMikrofon"});
    patch.createLinkGroup(LinkGroup::Kind::sink, "Abhöre", {"Lautsprecher", "Kopfhoerer"});
}


}  // namespace

int main(int argc, char** argv) {
    bool full = false;
    int lifetime = 120;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--full") full = true;
        if (argument == "--seconds" && i + 1 < argc) lifetime = std::atoi(argv[++i]);
    }
    DescriptorLimit::raise();
    registerBuiltInAudioUnits();
    auto& hardware = SimulatedHardware::shared();
    // The companion driver installed as the program would find it, and loaded.
    const auto plugIns = Paths::halPlugIns();
    std::filesystem::create_directories(plugIns);
    std::filesystem::copy(Paths::resources() / "Ferrowave.driver", plugIns / "Ferrowave.driver",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    hardware.installDriver();
    addDevice("Mikrofon", "Mikrofon", true, 1);
    hardware.setInputSignal("Mikrofon", SimulatedSignal::sine(1000, 0.5f));
    addDevice("Lautsprecher", "Lautsprecher", false, 2);

    SquareIcons icons;
    StandardControlServers::shared().setIconRenderer(&icons);
    DevicesStore devices(ProgramServices::devicesStore());
    GraphStore& patch = *devices.devices().front();
    patch.setName("Host");
    patch.addSource("Mikrofon");
    patch.addSink("Lautsprecher");
    if (full) growToFullSize(patch);
    devices.requestMicAndRefreshAll();
    devices.start(patch.id());

    std::signal(SIGTERM, quitOnSignal);
    std::signal(SIGINT, quitOnSignal);
    bool quit = false;
    DispatchQueue::main().asyncAfter(std::chrono::seconds(lifetime), [&quit] { quit = true; });
    RepeatingTimer watch(DispatchQueue::main(), std::chrono::milliseconds(50), [&quit] {
        if (quitRequested) quit = true;
    });
    const char* report = std::getenv("FERROWAVE_TURN_REPORT");
    MainQueueTurns(report ? std::optional<std::filesystem::path>(report) : std::nullopt).run(quit);
    devices.applicationWillTerminate();
    return 0;
}
