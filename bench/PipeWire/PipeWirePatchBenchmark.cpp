// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
//
// The benchmark patch on PipeWire, measured by PipeWire's own profiler: three sources into two buses
// (one through a pass-through effect), the matrix, three stereo outputs, 256 frames at 48 kHz. Then the
// same three stereo streams routed to the same three outputs by PipeWire's filter-chain (a copy per input
// channel, a mixer per output channel), for comparison. Reports the busy time per cycle of the nodes each
// run adds, as a share of the period (mean, median and tail, in all and per node), the lengths of the
// cycles measured, so that both runs are seen at the same quantum, and the xruns the drivers counted. The
// machine's other load shows in the tail: compare medians of several runs. Run by hand in the test session:
//
//   scripts/pipewire-session run build/bench/PipeWire/PipeWirePatchBenchmark [seconds per run, default 60]
//
// With "busy" first (bench/PipeWire/busy-desktop runs it under load), a 1 kHz tone along three paths at
// once, each to a speaker of its own — a plain pw-cat stream, PipeWire's filter-chain mixing it with the
// microphone, and a patch of the microphone and the tapped program — all at one forced quantum of 256
// frames, alone and beside a program started and stopped every 2 s: gaps per minute heard at each
// speaker's monitor and the breaks a listener hears (gaps, and cycles played twice or skipped), and from
// the profiler the cycles in which a node of the path did not finish and, per node, its busy time, how
// long it waited to be woken and how often it finished late.

#include <pipewire/extensions/profiler.h>
#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/param/profiler.h>
#include <spa/pod/parser.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/MatrixMixerUnit.hpp"
#include "CoreAudio/AudioBackend.hpp"
#include "CoreAudio/PipeWire/PipeWireBackend.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/LogBackend.hpp"
#include "Support/AudioUnits/GainUnit.hpp"
#include "FerrowaveCore/Devices/AudioProcessLister.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/Player.hpp"
#include "PipeWire/ToneMeasure.hpp"
#include "Support/ShellCommand.hpp"

namespace {

using namespace std::chrono_literals;

constexpr double kPeriodNs = 256.0 / 48000.0 * 1e9;

std::string run(const std::string& command) { return fw::test::runCommand(command); }

/// Follows PipeWire's profiler: per cycle, the busy time (awake to finish) of every node whose name
/// starts with one of the watched prefixes, summed; and the xruns the drivers report.
class Profiler {
public:
    explicit Profiler(std::vector<std::string> prefixes) : prefixes_(std::move(prefixes)) {
        loop_ = pw_thread_loop_new("fw-bench-profiler", nullptr);
        pw_thread_loop_lock(loop_);
        pw_thread_loop_start(loop_);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        // The client side of the profiler's protocol.
        pw_context_load_module(context_, "libpipewire-module-profiler", nullptr, nullptr);
        core_ = pw_context_connect(context_, nullptr, 0);
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        static const pw_registry_events events = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                          const spa_dict*) {
                auto* self = static_cast<Profiler*>(data);
                if (std::string_view(type) != PW_TYPE_INTERFACE_Profiler || self->profiler_) return;
                self->profiler_ = static_cast<pw_proxy*>(
                    pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Profiler, PW_VERSION_PROFILER, 0));
                static const pw_profiler_events profilerEvents = [] {
                    pw_profiler_events p{};
                    p.version = PW_VERSION_PROFILER_EVENTS;
                    p.profile = [](void* d, const spa_pod* pod) { static_cast<Profiler*>(d)->profile(pod); };
                    return p;
                }();
                pw_proxy_add_object_listener(self->profiler_, &self->profilerListener_, &profilerEvents, self);
            };
            return e;
        }();
        pw_registry_add_listener(registry_, &registryListener_, &events, this);
        pw_thread_loop_unlock(loop_);
    }
    ~Profiler() {
        pw_thread_loop_lock(loop_);
        if (profiler_) pw_proxy_destroy(profiler_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        pw_core_disconnect(core_);
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }

    void reset() {
        std::lock_guard lock(mutex_);
        busy_.clear();
        nodeBusy_.clear();
        nodeWake_.clear();
        nodeLate_.clear();
        quanta_.clear();
        xrunsAtStart_ = xruns_;
        missed_ = 0;
    }
    /// Shares of the period, in per cent.
    struct Spread {
        double mean = 0, median = 0, p99 = 0, max = 0;
    };
    struct Result {
        std::size_t cycles = 0;
        Spread busy;
        /// The xruns the drivers counted, and the cycles in which a watched node did not finish within the
        /// cycle (not finished when the profiler looked, or finished after the cycle's end).
        std::int64_t xruns = 0;
        std::size_t missed = 0;
        std::map<std::string, Spread> nodes;
        /// Per node: from being signalled to waking (in µs), and the cycles it finished late in.
        std::map<std::string, Spread> wakes;
        std::map<std::string, std::size_t> late;
        /// Cycles by their length in frames: all should be 256.
        std::map<std::int64_t, std::size_t> quanta;
    };
    Result result() {
        std::lock_guard lock(mutex_);
        Result r;
        r.cycles = busy_.size();
        r.xruns = xruns_ - xrunsAtStart_;
        r.missed = missed_;
        r.busy = spread(busy_);
        for (const auto& [node, busy] : nodeBusy_) r.nodes[node] = spread(busy);
        for (const auto& [node, wake] : nodeWake_) r.wakes[node] = spread(wake, 1000.0);
        r.late = nodeLate_;
        r.quanta = quanta_;
        return r;
    }

private:
    /// Shares of the period in per cent, or with `unit` the values in that many nanoseconds.
    static Spread spread(std::vector<double> busy, double unit = 0) {
        Spread s;
        if (busy.empty()) return s;
        std::sort(busy.begin(), busy.end());
        double sum = 0;
        for (double b : busy) sum += b;
        const double scale = unit > 0 ? 1.0 / unit : 100.0 / kPeriodNs;
        s.mean = scale * sum / static_cast<double>(busy.size());
        s.median = scale * busy[busy.size() / 2];
        s.p99 = scale * busy[busy.size() * 99 / 100];
        s.max = scale * busy.back();
        return s;
    }

    /// One event carries the cycles since the last: one profiler object per cycle of a driver.
    void profile(const spa_pod* pod) {
        if (!spa_pod_is_struct(pod)) return;
        const auto* body = static_cast<const std::uint8_t*>(SPA_POD_BODY_CONST(pod));
        const std::uint32_t size = SPA_POD_BODY_SIZE(pod);
        for (auto* object = reinterpret_cast<const spa_pod*>(body); spa_pod_is_inside(body, size, object);
             object = static_cast<const spa_pod*>(spa_pod_next(object)))
            if (spa_pod_is_object_type(object, SPA_TYPE_OBJECT_Profiler)) cycle(object);
    }

    void cycle(const spa_pod* object) {
        double cycleBusy = 0;
        bool watched = false;
        bool missed = false;
        std::int64_t xruns = -1;
        std::int64_t duration = 0;
        spa_fraction rate{};
        std::int64_t cycleStart = 0;
        struct Block {
            std::string_view name;
            std::int64_t signal, awake, finish;
            std::int32_t status;
        };
        std::vector<Block> watchedBlocks;
        std::vector<std::pair<std::string, double>> nodes;
        const spa_pod_prop* prop = nullptr;
        SPA_POD_OBJECT_FOREACH(reinterpret_cast<const spa_pod_object*>(object), prop) {
            spa_pod_parser parser;
            spa_pod_parser_pod(&parser, &prop->value);
            if (prop->key == SPA_PROFILER_info) {
                std::int64_t counter = 0;
                float fast = 0, medium = 0, slow = 0;
                std::int32_t xrunCount = 0;
                if (spa_pod_parser_get_struct(&parser, SPA_POD_Long(&counter), SPA_POD_Float(&fast),
                                              SPA_POD_Float(&medium), SPA_POD_Float(&slow),
                                              SPA_POD_Int(&xrunCount)) >= 0)
                    xruns = xrunCount;
            } else if (prop->key == SPA_PROFILER_clock) {
                std::int32_t flags = 0, id = 0;
                const char* name = nullptr;
                std::int64_t nsec = 0, position = 0;
                if (spa_pod_parser_get_struct(&parser, SPA_POD_Int(&flags), SPA_POD_Int(&id), SPA_POD_String(&name),
                                              SPA_POD_Long(&nsec), SPA_POD_Fraction(&rate), SPA_POD_Long(&position),
                                              SPA_POD_Long(&duration)) < 0)
                    duration = 0;
            } else if (prop->key == SPA_PROFILER_followerBlock || prop->key == SPA_PROFILER_driverBlock) {
                std::int32_t id = 0, status = 0;
                const char* name = nullptr;
                std::int64_t previous = 0, signal = 0, awake = 0, finish = 0;
                if (spa_pod_parser_get_struct(&parser, SPA_POD_Int(&id), SPA_POD_String(&name),
                                              SPA_POD_Long(&previous), SPA_POD_Long(&signal), SPA_POD_Long(&awake),
                                              SPA_POD_Long(&finish), SPA_POD_Int(&status)) < 0 ||
                    !name)
                    continue;
                // The driver's own block opens the cycle.
                if (prop->key == SPA_PROFILER_driverBlock) cycleStart = signal;
                const std::string_view n(name);
                if (std::none_of(prefixes_.begin(), prefixes_.end(), [&](const auto& p) { return n.starts_with(p); }))
                    continue;
                watched = true;
                watchedBlocks.push_back({n, signal, awake, finish, status});
                if (finish > awake) {
                    cycleBusy += static_cast<double>(finish - awake);
                    nodes.emplace_back(n, static_cast<double>(finish - awake));
                }
            }
        }
        // Finished within its cycle: its finish lies between the cycle's start and its end. The activation's
        // status 3 is "finished".
        const double period = rate.denom > 0 ? 1e9 * static_cast<double>(duration) * rate.num / rate.denom : 0;
        std::lock_guard lock(mutex_);
        for (const Block& block : watchedBlocks) {
            const bool late = block.status != 3 || block.finish < cycleStart ||
                              (period > 0 && static_cast<double>(block.finish - cycleStart) > period);
            missed = missed || late;
            if (late) ++nodeLate_[std::string(block.name)];
            if (block.awake > block.signal)
                nodeWake_[std::string(block.name)].push_back(static_cast<double>(block.awake - block.signal));
        }
        if (missed) ++missed_;
        if (watched && xruns >= 0) {
            // The xrun counter of the driver that runs the watched nodes.
            if (lastDriverXruns_ >= 0 && xruns > lastDriverXruns_) xruns_ += xruns - lastDriverXruns_;
            lastDriverXruns_ = xruns;
        }
        if (watched) {
            busy_.push_back(cycleBusy);
            for (auto& [node, busy] : nodes) nodeBusy_[node].push_back(busy);
            ++quanta_[duration];
        }
    }

    std::vector<std::string> prefixes_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_proxy* profiler_ = nullptr;
    spa_hook registryListener_{};
    spa_hook profilerListener_{};
    std::mutex mutex_;
    std::vector<double> busy_;
    std::int64_t xruns_ = 0, xrunsAtStart_ = 0, lastDriverXruns_ = -1;
    std::size_t missed_ = 0;
    std::map<std::string, std::vector<double>> nodeBusy_;
    std::map<std::string, std::vector<double>> nodeWake_;
    std::map<std::string, std::size_t> nodeLate_;
    std::map<std::int64_t, std::size_t> quanta_;
};

void pumpFor(std::chrono::seconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        fw::DispatchQueue::main().drain();
        std::this_thread::sleep_for(10ms);
    }
}

void report(const char* what, const Profiler::Result& r) {
    std::printf("%s: %zu cycles, busy per 256-frame cycle mean %.3f %% / median %.3f %% / p99 %.3f %% / max %.3f %% "
                "of the period, %lld xruns\n",
                what, r.cycles, r.busy.mean, r.busy.median, r.busy.p99, r.busy.max, static_cast<long long>(r.xruns));
    for (const auto& [node, busy] : r.nodes)
        std::printf("  node %s: mean %.3f %% / median %.3f %% / p99 %.3f %%\n", node.c_str(), busy.mean, busy.median, busy.p99);
    for (const auto& [frames, cycles] : r.quanta) std::printf("  %zu cycles of %lld frames\n", cycles, static_cast<long long>(frames));
}

const char* kSources[] = {"ferrowave-test-microphone", "ferrowave-bench-source-2", "ferrowave-bench-source-3"};
const char* kOutputs[] = {"ferrowave-test-speakers-a", "ferrowave-test-speakers-b", "ferrowave-bench-out-3"};

/// Waits until both ends of the filter-chain are listed with their ports, at most `patience`.
bool waitForChain(std::chrono::seconds patience = 10s) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end) {
        const std::string inputs = run("pw-link -i"), outputs = run("pw-link -o");
        if (inputs.find("ferrowave-bench-chain-in:") != std::string::npos &&
            outputs.find("ferrowave-bench-chain-out:") != std::string::npos)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    std::fprintf(stderr, "the filter-chain did not appear\n");
    return false;
}

void makeNode(const char* name, const char* mediaClass) {
    run(std::string("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = ") + name +
        " media.class = " + mediaClass + " audio.position = [ FL FR ] object.linger = true }' >/dev/null");
}

std::string nodeID(const std::string& name) {
    const std::string listing = run("pw-cli ls Node");
    std::string id;
    std::size_t at = 0;
    while ((at = listing.find("\tid ", at)) != std::string::npos) {
        const std::size_t comma = listing.find(',', at);
        const std::string candidate = listing.substr(at + 4, comma - at - 4);
        const std::size_t next = listing.find("\tid ", comma);
        const std::string block = listing.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (block.find("node.name = \"" + name + "\"") != std::string::npos) return candidate;
        at = comma;
    }
    return {};
}

/// The hardware layer on the session's daemon; false (and said) when none answers.
bool installPipeWire() {
    auto backend = fw::PipeWireBackend::connect();
    if (!backend) {
        std::fprintf(stderr, "no PipeWire daemon answers: run in scripts/pipewire-session run\n");
        return false;
    }
    fw::AudioBackends::install(std::move(backend));
    return true;
}

void runEngine(std::chrono::seconds span, Profiler& profiler) {
    auto matrix = std::make_shared<fw::AudioUnitNode>(
        std::make_shared<fw::MatrixMixerUnit>(fw::MatrixMixerUnit::description, fw::AudioComponentInstantiationOptions::none));
    auto pass = std::make_shared<fw::AudioUnitNode>(std::make_shared<fw::test::GainUnit>(1.0f));
    auto engine = std::make_unique<fw::PatchEngine>(
        std::vector<std::string>(std::begin(kSources), std::end(kSources)),
        std::vector<std::string>(std::begin(kOutputs), std::end(kOutputs)), fw::PatchEngine::Taps{},
        std::vector<std::vector<fw::PatchEngine::Unit>>{{pass}, {}}, std::vector<int>{0, 0, 1}, matrix, std::nullopt,
        std::vector<int>{2, 2, 2}, std::set<std::string>{});
    engine->tuning = fw::EngineTuning{256, 0};
    engine->start();
    pumpFor(3s);  // primed, linked and steady
    profiler.reset();
    pumpFor(span);
    report("Ferrowave patch engine", profiler.result());
    engine->stop();
}

void runFilterChain(std::chrono::seconds span, Profiler& profiler) {
    // The same routing in PipeWire's own DSP: every output channel the sum of the three sources' channel.
    std::string nodes, links, inputs, outputs;
    for (int s = 0; s < 3; ++s)
        for (const char* side : {"L", "R"}) {
            nodes += "{ type = builtin name = in" + std::to_string(s) + side + " label = copy }\n";
            inputs += "\"in" + std::to_string(s) + side + ":In\" ";
        }
    for (int o = 0; o < 3; ++o)
        for (const char* side : {"L", "R"}) {
            const std::string mixer = "out" + std::to_string(o) + side;
            nodes += "{ type = builtin name = " + mixer + " label = mixer }\n";
            outputs += "\"" + mixer + ":Out\" ";
            for (int s = 0; s < 3; ++s)
                links += "{ output = \"in" + std::to_string(s) + side + ":Out\" input = \"" + mixer + ":In " +
                         std::to_string(s + 1) + "\" }\n";
        }
    const std::string config = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/ferrowave-bench-filter-chain.conf";
    std::ofstream(config) << "context.modules = [\n{ name = libpipewire-module-rt flags = [ ifexists nofail ] }\n"
                             "{ name = libpipewire-module-protocol-native }\n{ name = libpipewire-module-client-node }\n"
                             "{ name = libpipewire-module-adapter }\n"
                             "{ name = libpipewire-module-filter-chain args = { node.description = \"bench chain\"\n"
                             "  filter.graph = { nodes = [\n"
                          << nodes << "] links = [\n"
                          << links << "] inputs = [ " << inputs << "] outputs = [ " << outputs
                          << "] }\n"
                             "  capture.props = { node.name = ferrowave-bench-chain-in audio.channels = 6 "
                             "audio.position = [ AUX0 AUX1 AUX2 AUX3 AUX4 AUX5 ] node.autoconnect = false node.latency = 256/48000 }\n"
                             "  playback.props = { node.name = ferrowave-bench-chain-out audio.channels = 6 "
                             "audio.position = [ AUX0 AUX1 AUX2 AUX3 AUX4 AUX5 ] node.autoconnect = false } } }\n]\n";
    pid_t chain = 0;
    const char* arguments[] = {"pipewire", "-c", config.c_str(), nullptr};
    if (posix_spawnp(&chain, "pipewire", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0) {
        std::fprintf(stderr, "could not start the filter-chain\n");
        return;
    }
    waitForChain();
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 2; ++c) {
            const char* side = c == 0 ? "FL" : "FR";
            run(std::string("pw-link ") + kSources[s] + ":capture_" + side + " ferrowave-bench-chain-in:input_AUX" +
                std::to_string(2 * s + c) + " 2>/dev/null");
            run("pw-link ferrowave-bench-chain-out:output_AUX" + std::to_string(2 * s + c) + " " + kOutputs[s] +
                ":playback_" + side + " 2>/dev/null");
        }
    pumpFor(3s);
    profiler.reset();
    pumpFor(span);
    report("PipeWire filter-chain", profiler.result());
    ::kill(chain, SIGTERM);
    ::waitpid(chain, nullptr, 0);
}

// --- A busy desktop: gaps and missed cycles of one tone along three paths ---------------------------

constexpr double kToneFrequency = 1000;
constexpr float kToneAmplitude = 0.5f;
constexpr const char* kMicrophone = "ferrowave-test-microphone";
constexpr int kForcedQuantum = 256;
constexpr const char* kChurnSink = "ferrowave-bench-churn";

/// One path of the tone: the speaker it ends at and the nodes it runs through.
struct Path {
    std::string name;
    std::string speaker;
    std::vector<std::string> nodes;
};

struct Figures {
    fw::test::Breaks breaks;
    double minutes = 0;
    Profiler::Result cycles;
};

/// How many of `breaks` follow one of `earlier` closely enough to be the same break passed on: at most
/// 150 ms after it (a path's latency) or 20 ms ahead of it (the recorders' own).
std::size_t passedOn(const std::vector<std::size_t>& breaks, const std::vector<std::size_t>& earlier) {
    constexpr std::size_t kAfter = 7200, kAhead = 960;
    return static_cast<std::size_t>(std::count_if(breaks.begin(), breaks.end(), [&](std::size_t at) {
        return std::any_of(earlier.begin(), earlier.end(),
                           [&](std::size_t e) { return e <= at + kAhead && at <= e + kAfter; });
    }));
}

std::filesystem::path toneFolder() {
    auto folder = std::filesystem::temp_directory_path() / ("ferrowave-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

/// Records every path's speaker for `span` at once; with `churn`, another program plays to a sink of its
/// own for one second of every two meanwhile.
std::vector<Figures> measure(const std::vector<Path>& paths, std::chrono::seconds span, bool churn) {
    std::vector<std::unique_ptr<fw::test::MonitorRecorder>> recorders;
    std::vector<std::unique_ptr<Profiler>> profilers;
    for (const Path& path : paths) {
        // Room for the whole measurement, the settling before it and some: none grows while it records.
        recorders.push_back(std::make_unique<fw::test::MonitorRecorder>(path.speaker, 1, true, span + 10s));
        profilers.push_back(std::make_unique<Profiler>(path.nodes));
    }
    pumpFor(2s);
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        profilers[i]->reset();
        starts.push_back(recorders[i]->frames());
    }
    const auto end = std::chrono::steady_clock::now() + span;
    std::optional<fw::test::Player> other;
    auto next = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        if (churn && std::chrono::steady_clock::now() >= next) {
            if (other)
                other.reset();
            else
                other.emplace(toneFolder(), 440, 0.25f, kChurnSink);
            next += 1s;
        }
        fw::DispatchQueue::main().drain();
        std::this_thread::sleep_for(10ms);
    }
    other.reset();
    std::vector<Figures> figures(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto heard = recorders[i]->last(0, recorders[i]->frames() - starts[i]);
        figures[i].breaks = fw::test::breaks(heard, kToneFrequency, kToneAmplitude);
        figures[i].minutes = static_cast<double>(heard.size()) / 48000.0 / 60.0;
        figures[i].cycles = profilers[i]->result();
    }
    return figures;
}

void reportFigures(const std::string& what, const Figures& f) {
    const double perMinute = f.minutes > 0 ? f.breaks.gaps / f.minutes : 0;
    std::string quanta;
    for (const auto& [frames, cycles] : f.cycles.quanta)
        quanta += (quanta.empty() ? "" : ", ") + std::to_string(cycles) + "×" + std::to_string(frames);
    std::printf("%-48s %7.1f gaps/min (%d gaps, %d clicks, %zu breaks heard in %.2f min), %zu missed of %zu cycles "
                "(driver xruns %lld), busy median %.3f %% p99 %.3f %%, quanta [%s]\n",
                what.c_str(), perMinute, f.breaks.gaps, f.breaks.clicks, f.breaks.heard.size(), f.minutes, f.cycles.missed,
                f.cycles.cycles, static_cast<long long>(f.cycles.xruns), f.cycles.busy.median, f.cycles.busy.p99,
                quanta.c_str());
    // Where a path's time goes: each of its nodes on its own.
    for (const auto& [node, busy] : f.cycles.nodes) {
        const auto wake = f.cycles.wakes.find(node);
        const Profiler::Spread woken = wake != f.cycles.wakes.end() ? wake->second : Profiler::Spread{};
        const auto late = f.cycles.late.find(node);
        std::printf("    node %-44s busy median %.3f %% p99 %.3f %% max %.3f %%; woken after median %.0f µs p99 %.0f "
                    "max %.0f; late in %zu cycles\n",
                    node.c_str(), busy.median, busy.p99, busy.max, woken.median, woken.p99, woken.max,
                    late != f.cycles.late.end() ? late->second : std::size_t{0});
    }
    std::fflush(stdout);
}

/// PipeWire's filter-chain doing the patch's routing: the program's and the microphone's channels summed
/// per side, to `speaker`. Its process; 0 when it did not start.
pid_t startFilterChain(const std::string& speaker) {
    const std::string config = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/ferrowave-bench-busy-chain.conf";
    std::ofstream(config)
        << "context.modules = [\n{ name = libpipewire-module-rt flags = [ ifexists nofail ] }\n"
           "{ name = libpipewire-module-protocol-native }\n{ name = libpipewire-module-client-node }\n"
           "{ name = libpipewire-module-adapter }\n"
           "{ name = libpipewire-module-filter-chain args = { node.description = \"bench chain\"\n"
           "  filter.graph = { nodes = [\n"
           "{ type = builtin name = pl label = copy }\n{ type = builtin name = pr label = copy }\n"
           "{ type = builtin name = ml label = copy }\n{ type = builtin name = mr label = copy }\n"
           "{ type = builtin name = ol label = mixer }\n{ type = builtin name = or label = mixer }\n"
           "] links = [\n"
           "{ output = \"pl:Out\" input = \"ol:In 1\" }\n{ output = \"ml:Out\" input = \"ol:In 2\" }\n"
           "{ output = \"pr:Out\" input = \"or:In 1\" }\n{ output = \"mr:Out\" input = \"or:In 2\" }\n"
           "] inputs = [ \"pl:In\" \"pr:In\" \"ml:In\" \"mr:In\" ] outputs = [ \"ol:Out\" \"or:Out\" ] }\n"
           "  capture.props = { node.name = ferrowave-bench-chain-in media.class = Audio/Sink audio.channels = 4 "
           "audio.position = [ FL FR AUX0 AUX1 ] node.latency = 256/48000 }\n"
           "  playback.props = { node.name = ferrowave-bench-chain-out audio.channels = 2 "
           "audio.position = [ FL FR ] node.autoconnect = false } } }\n]\n";
    pid_t chain = 0;
    const char* arguments[] = {"pipewire", "-c", config.c_str(), nullptr};
    if (posix_spawnp(&chain, "pipewire", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0) {
        std::fprintf(stderr, "could not start the filter-chain\n");
        return 0;
    }
    waitForChain();
    for (const char* side : {"FL", "FR"})
        run(std::string("pw-link ferrowave-bench-chain-out:output_") + side + " " + speaker + ":playback_" + side +
            " 2>/dev/null");
    for (int c = 0; c < 2; ++c)
        for (const char* port : {"playback_AUX", "input_AUX"})
            run(std::string("pw-link ") + kMicrophone + ":capture_" + (c == 0 ? "FL" : "FR") +
                " ferrowave-bench-chain-in:" + port + std::to_string(c) + " 2>/dev/null");
    return chain;
}

/// The program's process object, found by its process id.
std::optional<fw::AudioProcessInfo> listedProcess(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        fw::DispatchQueue::main().drain();
        for (const auto& process : fw::AudioProcessLister::runningProcesses(false))
            if (process.pid == pid && process.audioActive) return process;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

/// The three paths in one run, at one forced quantum, each alone and then beside a program starting and
/// stopping: the same machine, the same moments, the same cycle length for all.
int busy(std::chrono::seconds span) {
    pw_init(nullptr, nullptr);
    makeNode("ferrowave-bench-out-3", "Audio/Sink");
    makeNode(kChurnSink, "Audio/Sink");
    run("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(kForcedQuantum) + " >/dev/null");
    std::this_thread::sleep_for(500ms);
    if (!installPipeWire()) return 1;
    std::vector<Path> paths{
        {"plain pw-cat stream", "ferrowave-test-speakers-a", {"ferrowave-bench-plain"}},
        {"PipeWire filter-chain", "ferrowave-test-speakers-b", {"ferrowave-bench-chain-"}},
        {"Ferrowave patch (microphone + tapped program)", "ferrowave-bench-out-3",
         {"ferrowave-bench-patched", "design.kelvane.ferrowave.", "ferrowave."}},
    };
    const auto length = 2 * span + 30s;
    fw::test::Player plain(toneFolder(), kToneFrequency, kToneAmplitude, paths[0].speaker, length, "ferrowave-bench-plain");
    const pid_t chain = startFilterChain(paths[1].speaker);
    fw::test::Player chained(toneFolder(), kToneFrequency, kToneAmplitude, "ferrowave-bench-chain-in", length,
                             "ferrowave-bench-chain-program");
    // Heard nowhere until the tap takes it: its own output is the churning program's sink.
    fw::test::Player patched(toneFolder(), kToneFrequency, kToneAmplitude, kChurnSink, length, "ferrowave-bench-patched");
    const auto listed = listedProcess(patched.pid());
    if (!chain || !listed) {
        std::fprintf(stderr, "the filter-chain or the program to tap did not come\n");
        return 1;
    }
    auto engine = std::make_unique<fw::PatchEngine>(std::vector<std::string>{kMicrophone},
                                                    std::vector<std::string>{paths[2].speaker},
                                                    fw::PatchEngine::Taps{fw::ProcessTap::make(listed->objectID)},
                                                    std::vector<fw::PatchEngine::Unit>{});
    engine->tuning = fw::EngineTuning{256, 0};
    engine->start();
    pumpFor(3s);
    // Each program as it plays, before its path touches it — the tapped one on the sink that holds it off
    // its own output, the filter-chain's on the chain's input: a break heard there too is the program's
    // own. The chain's input is the chain's own first node, so its late cycles count there as well.
    paths.push_back({"tapped program, as it plays", "ferrowave.muted." + std::to_string(::getpid()),
                     {"ferrowave-bench-patched"}});
    paths.push_back({"filter-chain's program, as it plays", "ferrowave-bench-chain-in", {"ferrowave-bench-chain-program"}});
    struct Passing {
        const char* path;
        std::size_t index, program;
    };
    const Passing passing[] = {{"the patch", 2, 3}, {"the filter-chain", 1, 4}};
    for (bool churn : {false, true}) {
        const auto figures = measure(paths, span, churn);
        for (std::size_t i = 0; i < paths.size(); ++i)
            reportFigures(paths[i].name + (churn ? ", program churning" : ""), figures[i]);
        for (const Passing& p : passing) {
            const auto& heard = figures[p.index].breaks.heard;
            std::printf("  of %s's %zu breaks heard, %zu follow one of its program's own within 150 ms\n", p.path,
                        heard.size(), passedOn(heard, figures[p.program].breaks.heard));
        }
        std::fflush(stdout);
    }
    engine->stop();
    engine.reset();
    fw::AudioBackends::install(nullptr);
    ::kill(chain, SIGTERM);
    ::waitpid(chain, nullptr, 0);
    run("pw-metadata -n settings 0 clock.force-quantum 0 >/dev/null");
    for (const char* name : {"ferrowave-bench-out-3", kChurnSink}) run("pw-cli destroy " + nodeID(name) + " >/dev/null");
    std::error_code ignored;
    std::filesystem::remove_all(toneFolder(), ignored);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "busy") {
        fw::LogBackend::setSink([](auto, auto, auto, auto) {});
        return busy(std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 60));
    }
    const auto span = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 60);
    fw::LogBackend::setSink([](auto, auto, auto, auto) {});
    makeNode("ferrowave-bench-source-2", "Audio/Source/Virtual");
    makeNode("ferrowave-bench-source-3", "Audio/Source/Virtual");
    makeNode("ferrowave-bench-out-3", "Audio/Sink");
    std::this_thread::sleep_for(500ms);
    {
        if (!installPipeWire()) return 1;
        Profiler engineProfiler({"design.kelvane.ferrowave.aggregate."});
        runEngine(span, engineProfiler);
        fw::AudioBackends::install(nullptr);
    }
    {
        Profiler chainProfiler({"ferrowave-bench-chain-"});
        runFilterChain(span, chainProfiler);
    }
    for (const char* name : {"ferrowave-bench-source-2", "ferrowave-bench-source-3", "ferrowave-bench-out-3"})
        run("pw-cli destroy " + nodeID(name) + " >/dev/null");
    return 0;
}
