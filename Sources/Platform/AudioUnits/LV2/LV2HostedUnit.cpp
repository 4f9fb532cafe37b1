// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/LV2/LV2HostedUnit.hpp"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

#include "AudioUnits/AUError.hpp"
#include "AudioUnits/LV2/LV2HostChannel.hpp"
#include "AudioUnits/LV2/LV2RenderIO.hpp"
#include "AudioUnits/LV2/LV2Unit.hpp"
#include "Foundation/DispatchQueue.hpp"

extern char** environ;

namespace fw {
namespace {

constexpr auto startTimeout = std::chrono::seconds(10);
// How often the monitor looks at a host that has blocks to answer. A look that comes later than twice
// this found the machine itself held back (the monitor as much as the host), and counts as two.
constexpr auto monitorTick = std::chrono::milliseconds(100);

void futexWake(std::atomic<std::uint32_t>& word) noexcept {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t value, std::chrono::milliseconds timeout) noexcept {
    const timespec t{static_cast<time_t>(timeout.count() / 1000), static_cast<long>(timeout.count() % 1000) * 1'000'000};
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, value, &t, nullptr, 0);
}

void ring(std::atomic<std::uint32_t>& doorbell) noexcept {
    doorbell.fetch_add(1, std::memory_order_release);
    futexWake(doorbell);
}

/// The monitor's judgement of a host with blocks to answer: hung once it has answered nothing for
/// hangTimeout of the time the machine gave it. Monitor thread only.
class HangWatch {
public:
    using Clock = std::chrono::steady_clock;

    /// A look at the channel now; true when the host is hung.
    bool look(const LV2HostChannel& channel, Clock::time_point now) {
        const std::uint32_t requested = channel.requested.load(std::memory_order_seq_cst);
        const std::uint32_t answered = channel.answered.load(std::memory_order_acquire);
        const auto since = now - lastLook_;
        lastLook_ = now;
        if (answered == requested || answered != lastAnswered_) {
            silent_ = {};
        } else {
            silent_ += std::min<Clock::duration>(since, 2 * monitorTick);
        }
        lastAnswered_ = answered;
        lastRequested_ = requested;
        return silent_ >= LV2HostedUnit::hangTimeout;
    }
    /// Whether the last look found nothing outstanding and nothing handed over since the one before.
    bool idle(const LV2HostChannel& channel) const {
        return lastAnswered_ == lastRequested_ && channel.requested.load(std::memory_order_seq_cst) == lastRequested_;
    }
    void restart(Clock::time_point now) {
        lastLook_ = now;
        silent_ = {};
    }

private:
    Clock::time_point lastLook_{};
    Clock::duration silent_{};
    std::uint32_t lastAnswered_ = 0;
    std::uint32_t lastRequested_ = 0;
};

std::string hostExecutable() {
    if (const char* chosen = std::getenv("FERROWAVE_LV2_HOST"); chosen && *chosen) return chosen;
    std::error_code error;
    // Next to the program in a build folder; installed, in the package's folder of helper programs
    // (/usr/libexec/ferrowave beside /usr/bin), which is not on the user's PATH.
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const auto beside = folder / "ferrowave-lv2-host";
    if (std::filesystem::exists(beside, error)) return beside.string();
    return (folder.parent_path() / "libexec/ferrowave/ferrowave-lv2-host").string();
}

}  // namespace

struct LV2HostedUnit::Shared : LV2RenderShell {
    explicit Shared(std::shared_ptr<const LV2PlugInInfo> p) : plugIn(std::move(p)) {}

    ~Shared() {
        stop();
        if (channel) munmap(channel, sizeof(LV2HostChannel));
        if (memory >= 0) close(memory);
        if (wake >= 0) close(wake);
    }

    std::shared_ptr<const LV2PlugInInfo> plugIn;
    LV2HostChannel* channel = nullptr;
    int memory = -1;
    int wake = -1;  // eventfd: the render or the owner asks the monitor to end the host
    std::atomic<int> pid{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> exited{false};
    std::atomic<bool> stopping{false};
    /// The monitor looks at the host every monitorTick while set; the render sets it (and wakes the
    /// monitor) when it hands a block over while the monitor sleeps.
    std::atomic<bool> watched{false};
    std::thread monitor;
    // Main queue: called once the host failed, while the unit lives.
    std::function<void()> onFailure;
    std::string lastState;  // main queue

    double sampleRate = 48000;
    // Render thread only.
    std::uint32_t cycle = 0;
    /// The channel's slot of the last cycle holds that block's input.
    bool primed = false;
    std::atomic<std::uint32_t> lastFrames{0};

    /// Makes the shared memory, which outlives every host started on it. Throws AUError.
    void map() {
        memory = memfd_create("ferrowave-lv2", MFD_CLOEXEC);
        if (memory == 3) {
            // The host's descriptor 3 must be a copy without close-on-exec, so ours is another number.
            const int moved = fcntl(memory, F_DUPFD_CLOEXEC, 4);
            close(memory);
            memory = moved;
        }
        if (memory < 0 || ftruncate(memory, sizeof(LV2HostChannel)) != 0)
            throw AUError::status(AUStatus::failedInitialization);
        void* mapped = mmap(nullptr, sizeof(LV2HostChannel), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
        if (mapped == MAP_FAILED) throw AUError::status(AUStatus::failedInitialization);
        channel = new (mapped) LV2HostChannel;
        for (const LV2Port& port : plugIn->ports) channel->ports[port.index].store(port.defaultValue);
        wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    /// Starts a host running the plug-in at this format and waits until it runs; throws AUError when it
    /// does not within a few seconds. Thread: the loader or the main queue, while nothing renders.
    void launch(double rate, std::uint32_t channelCount) {
        sampleRate = rate;
        channels = channelCount;
        std::uint64_t drained = 0;
        [[maybe_unused]] const auto read = ::read(wake, &drained, sizeof drained);
        for (auto* counter : {&channel->requested, &channel->answered, &channel->doorbell, &channel->hostReady,
                              &channel->stateRequested, &channel->stateApplied, &channel->savedVersion,
                              &channel->savedAfter})
            counter->store(0);
        channel->channels = channelCount;
        stopping.store(false);
        failed.store(false);
        exited.store(false);
        watched.store(false);
        cycle = 0;
        primed = false;

        // The host is started from the monitor's thread: the kernel ends it when the thread that made it ends.
        std::atomic<int> spawnResult{-1};
        monitor = std::thread([this, rate, channelCount, &spawnResult] {
            const std::string program = hostExecutable();
            const std::string fd = "3", rateText = std::to_string(rate), channelsText = std::to_string(channelCount);
            char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(fd.c_str()),
                            const_cast<char*>(plugIn->uri.c_str()), const_cast<char*>(rateText.c_str()),
                            const_cast<char*>(channelsText.c_str()), nullptr};
            // The memory reaches the host as its descriptor 3, and nothing else of ours does.
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, memory, 3);
            pid_t child = 0;
            const int result = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            if (result == 0) pid.store(child);
            spawnResult.store(result == 0 ? 0 : 1);
            futexWake(channel->hostReady);
            if (result == 0) watch(child);
        });
        // Never on the main queue at load (the loader instantiates); a format change waits here too.
        const auto deadline = std::chrono::steady_clock::now() + startTimeout;
        while (channel->hostReady.load(std::memory_order_acquire) == 0 && !exited.load() &&
               spawnResult.load() != 1 && std::chrono::steady_clock::now() < deadline)
            futexWait(channel->hostReady, 0, std::chrono::milliseconds(100));
        while (spawnResult.load() == -1) std::this_thread::yield();
        if (channel->hostReady.load(std::memory_order_acquire) == 0) {
            stop();
            throw AUError::status(AUStatus::failedInitialization);
        }
    }

    // The monitor: sleeps until the host ends or someone asks it to go, and while the host has blocks to
    // answer looks at it every monitorTick; then ends a hung host and reaps it.
    void watch(pid_t child) {
        using Clock = HangWatch::Clock;
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        pollfd fds[2] = {{wake, POLLIN, 0}, {pidfd, POLLIN, 0}};
        HangWatch hang;
        hang.restart(Clock::now());
        bool hostEnded = false;
        for (;;) {
            // Without a pidfd the host's end is only found by looking.
            const bool looking = watched.load(std::memory_order_seq_cst) || pidfd < 0;
            const int ready = poll(fds, pidfd >= 0 ? 2 : 1, looking ? static_cast<int>(monitorTick.count()) : -1);
            if (ready < 0 && errno != EINTR) break;
            if (pidfd >= 0 ? (fds[1].revents & POLLIN) != 0 : waitpid(child, nullptr, WNOHANG) == child) {
                hostEnded = true;
                break;
            }
            if (fds[0].revents & POLLIN) {
                std::uint64_t drained = 0;
                [[maybe_unused]] const auto read = ::read(wake, &drained, sizeof drained);
                if (stopping.load()) break;
                if (!looking) {
                    // Woken by the render after a sleep: the time asleep was nobody's.
                    hang.restart(Clock::now());
                    continue;
                }
            }
            if (hang.look(*channel, Clock::now())) break;
            if (hang.idle(*channel)) {
                // Nothing outstanding and nothing new: sleep until the render hands a block over again.
                watched.store(false, std::memory_order_seq_cst);
                if (!hang.idle(*channel)) watched.store(true, std::memory_order_seq_cst);
            }
        }
        if (!hostEnded) kill(child, SIGKILL);
        // A host ended by the pidfd-less look was reaped by it already.
        if (pidfd >= 0 || !hostEnded) waitpid(child, nullptr, 0);
        if (pidfd >= 0) close(pidfd);
        if (!stopping.load()) {
            failed.store(true, std::memory_order_release);
            // Told on the main queue; a unit gone by then hears nothing.
            DispatchQueue::main().async([weak = std::weak_ptr<Shared>(self)] {
                if (auto shared = weak.lock(); shared && shared->onFailure) shared->onFailure();
            });
        }
        // Last: whoever sees the host gone finds the announcement queued already.
        pid.store(0);
        exited.store(true);
        futexWake(channel->hostReady);
    }

    void stop() {
        stopping.store(true);
        if (wake >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(wake, &one, sizeof one);
        }
        if (monitor.joinable()) monitor.join();
    }

    std::weak_ptr<Shared> self;

    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, std::uint32_t frames,
                    AudioBufferList* output, const AURenderPullInputBlock* pull) noexcept {
        return LV2RenderShell::render(flags, time, frames, output, pull,
                                      [this](LV2RenderIO::Block& block, std::uint32_t n) { return exchange(block, n); });
    }

    // Plays the host's answer to the previous block and hands it this one.
    Heard exchange(LV2RenderIO::Block& block, std::uint32_t frames) noexcept {
        if (failed.load(std::memory_order_acquire) || exited.load(std::memory_order_relaxed)) {
            // The host is gone: the patch plays on without the effect.
            LV2RenderIO::passThrough(block, frames);
            return Heard::dry;
        }
        if (bypassed.load(std::memory_order_acquire) && bypassFade.isSettledInBypass()) {
            // Off: the host is handed nothing and sleeps; the block after starts the exchange afresh.
            LV2RenderIO::passThrough(block, frames);
            primed = false;
            return Heard::dry;
        }
        // The answer to the previous block, if the host gave it in time; else that block's input, dry but
        // as late as the effect, or this block's where there is none to play.
        const std::uint32_t previous = cycle;
        const std::uint32_t slot = previous % 2;
        const bool answered = primed && channel->answered.load(std::memory_order_acquire) == previous &&
                              channel->frames[slot] == frames;
        const bool late = primed && channel->frames[slot] == frames;
        for (std::uint32_t c = 0; c < block.channels; ++c) {
            const float* heard = answered ? channel->output[slot][c] : late ? channel->input[slot][c] : block.in[c];
            std::memcpy(block.out[c], heard, frames * sizeof(float));
        }

        cycle = previous + 1 == 0 ? 1 : previous + 1;
        const std::uint32_t next = cycle % 2;
        for (std::uint32_t c = 0; c < block.channels; ++c)
            std::memcpy(channel->input[next][c], block.in[c], frames * sizeof(float));
        channel->frames[next] = frames;
        lastFrames.store(frames, std::memory_order_relaxed);
        primed = true;
        channel->requested.store(cycle, std::memory_order_seq_cst);
        ring(channel->doorbell);
        // A sleeping monitor looks again while blocks are outstanding: one write, no wait.
        if (!watched.load(std::memory_order_seq_cst) && !watched.exchange(true, std::memory_order_seq_cst)) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(wake, &one, sizeof one);
        }
        return Heard::wet;
    }

    void sendState(const std::string& text) {
        if (text.size() > LV2HostChannel::stateCapacity) return;
        lastState = text;
        // The host reads the text only between stateRequested and stateApplied, which it takes at once,
        // between blocks: a state handed over while it still reads the last one waits that moment.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (channel->stateRequested.load() != channel->stateApplied.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() < deadline && !exited.load())
            std::this_thread::yield();
        std::memcpy(channel->stateText, text.data(), text.size());
        channel->stateLength.store(static_cast<std::uint32_t>(text.size()));
        channel->stateRequested.fetch_add(1, std::memory_order_release);
        ring(channel->doorbell);
    }
};

LV2HostedUnit::LV2HostedUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                             std::shared_ptr<const LV2PlugInInfo> plugIn)
    : LV2UnitBase(description, options, plugIn), shared_(std::make_shared<Shared>(std::move(plugIn))) {
    if (shared_->plugIn->ports.size() > LV2HostChannel::maximumPorts) throw AUError::status(AUStatus::failedInitialization);
    shared_->self = shared_;
    setMaximumFramesToRender(LV2HostChannel::maximumFrames);
    shared_->map();
    shared_->launch(48000, 2);
    // The tree's values live in the shared memory; the host reads them each block.
    adopt(shared_, shared_->channel->ports);
    shared_->onFailure = [this] {
        propertyChanged(AudioUnitProperty::outOfProcessHostFailed, AudioUnitScopes::global, 0);
    };
}

LV2HostedUnit::~LV2HostedUnit() {
    shared_->onFailure = nullptr;
    shared_->stop();
}

double LV2HostedUnit::latencyFrames() const {
    float reported = 0;
    if (plugIn()->latencyPort) reported = shared_->channel->ports[*plugIn()->latencyPort].load();
    return reported + shared_->lastFrames.load(std::memory_order_relaxed);
}

void LV2HostedUnit::allocateRenderResources() {
    AudioUnit::allocateRenderResources();
    Shared& s = *shared_;
    const AudioFormat& format = outputs_[0].format();
    const std::uint32_t channels = std::clamp<std::uint32_t>(format.channelCount, 1, LV2RenderIO::maximumChannels);
    s.prepared.store(false, std::memory_order_release);
    if (format.sampleRate != s.sampleRate || channels != s.channels) {
        // A host runs the plug-in at one format: a new one starts for the new format and takes the state along.
        const auto kept = plugInState();
        try {
            s.stop();
            s.launch(format.sampleRate, channels);
        } catch (...) {
            AudioUnit::deallocateRenderResources();
            throw;
        }
        if (kept) s.sendState(*kept);
    }
    s.size(channels, std::min<std::uint32_t>(maximumFramesToRender(), LV2HostChannel::maximumFrames));
    s.bypassFade.prepare(format.sampleRate, 0, s.bypassed.load());
    s.prepared.store(true, std::memory_order_release);
}

void LV2HostedUnit::deallocateRenderResources() {
    shared_->prepared.store(false, std::memory_order_release);
    AudioUnit::deallocateRenderResources();
}

AUInternalRenderBlock LV2HostedUnit::internalRenderBlock() {
    return [shared = shared_](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, AUAudioFrameCount frames,
                             std::int64_t, AudioBufferList* output, const AURenderEvent*,
                             const AURenderPullInputBlock* pull) { return shared->render(flags, time, frames, output, pull); };
}

std::optional<std::string> LV2HostedUnit::plugInState() const {
    // What the host saved last, once it had taken the state handed to it last; a copy torn by a write
    // under way (or a host that died writing) falls back to that state.
    const LV2HostChannel& c = *shared_->channel;
    const std::uint32_t version = c.savedVersion.load(std::memory_order_acquire);
    if (version != 0 && version % 2 == 0 &&
        c.savedAfter.load(std::memory_order_relaxed) == c.stateRequested.load(std::memory_order_relaxed)) {
        std::string text(c.savedText, std::min(c.savedLength.load(std::memory_order_relaxed), LV2HostChannel::stateCapacity));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (c.savedVersion.load(std::memory_order_relaxed) == version) return text;
    }
    if (shared_->lastState.empty()) return std::nullopt;
    return shared_->lastState;
}

bool LV2HostedUnit::restorePlugInState(const std::string& text) {
    // The host copies the control values from the shared memory each block: they are set here first.
    // A text that does not read here is not sent: the host would fail on it too, or worse.
    if (!LV2PlugIns::applyPortValues(*plugIn(), text, shared_->channel->ports)) return false;
    shared_->sendState(text);
    return true;
}

int LV2HostedUnit::hostProcessID() const noexcept {
    return shared_->pid.load();
}

bool LV2HostedUnit::hostFailed() const noexcept {
    return shared_->failed.load();
}

bool LV2HostedUnit::waitForHost(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::uint32_t asked = shared_->channel->requested.load(std::memory_order_acquire);
        const std::uint32_t done = shared_->channel->answered.load(std::memory_order_acquire);
        if (done == asked) return true;
        if (shared_->exited.load() || std::chrono::steady_clock::now() >= deadline) return false;
        futexWait(shared_->channel->answered, done, std::chrono::milliseconds(10));
    }
}

}  // namespace fw
