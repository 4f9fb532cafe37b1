// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Accelerate/SmoothedValue.hpp"
#include "CoreAudio/CoreAudioTypes.hpp"
#include "CoreAudio/PropertyValue.hpp"
#include "FerrowaveCore/Engine/EngineTuning.hpp"
#include "FerrowaveCore/Engine/MeterBuffer.hpp"
#include "Foundation/HandOverBuffer.hpp"

namespace fw {

class AggregateDevice;
class AudioSourceNode;
class DuckBus;
class EchoBlockProcessor;

/// The capture side of one running patch. Every source — hardware inputs, then program taps — is
/// captured on one private aggregate clocked by the driver's clock device. One I/O procedure takes a
/// stereo frame per source, applies its gain pair, ducking (inside the patch and through the duck bus),
/// levelling and, for one paired microphone, echo cancellation, sums the sources into buses and writes
/// each bus into a ring. The engine pulls each bus through one source node per bus at a fixed latency.
/// Everything runs at 48 kHz.
///
/// Sources are numbered device UIDs first, then tap UIDs, in the given orders; every per-source list
/// handed in (gains, ducks, levelling) uses that numbering.
///
/// Lifetime: the destructor stops the I/O procedure before anything it touches is freed, so the
/// procedure may hold the bridge by a plain pointer. The source nodes may outlive the bridge (the engine
/// detaches them after the bridge is stopped); their render blocks share only the rings, which stay
/// alive as long as a node does, so a late render reads silence and never a freed bridge.
class InputBridge {
public:
    /// Which device source the echo canceller cleans, and the tap that carries the loudspeaker.
    struct EchoReference {
        int source = 0;
        std::string tapUID;

        friend bool operator==(const EchoReference&, const EchoReference&) = default;
    };

    /// Ducking input of one source.
    struct DuckSetting {
        /// The source of this bridge whose level ducks this one; −1 for none.
        std::int32_t control = -1;
        /// Linear envelope level of the controlling source at or above which ducking applies.
        float threshold = 0.05f;
        /// Linear gain while ducked; 1 or more disables ducking by another source.
        float floor = 1.0f;
        /// Bit n set: slot n of the duck bus ducks this source.
        std::uint64_t externalMask = 0;

        friend bool operator==(const DuckSetting&, const DuckSetting&) = default;
    };

    /// Automatic levelling of one source.
    struct AGCSetting {
        bool enabled = false;
        /// Linear envelope level the levelling aims at.
        float target = 0.3f;

        friend bool operator==(const AGCSetting&, const AGCSetting&) = default;
    };

    /// What the writer has written and how far the furthest bus reader has read, in frames.
    struct RingProgress {
        std::int64_t written = 0;
        std::int64_t readMax = 0;

        friend bool operator==(const RingProgress&, const RingProgress&) = default;
    };

    /// The driver's clock device: the clock of the bridge's aggregate.
    static constexpr std::string_view clockMasterUID = "Ferrowave16ch_UID";
    /// Longest capture block the echo path cleans; longer blocks pass uncleaned.
    static constexpr int echoCapacity = 8192;
    /// The deepest priming the tuning can ask for, the largest render the engine asks for and the
    /// largest I/O buffer the hardware accepts (the bridge's capture block), in frames.
    static constexpr std::int64_t maximumPrimeFrames = 8192;
    static constexpr std::int64_t maximumRenderFrames = 4096;
    static constexpr std::int64_t maximumCaptureFrames = 8192;
    /// Frames per channel of each bus ring: a reader may lag by the priming depth plus two renders and
    /// the writer may fill two blocks while a render copies, and all of it fits, so the reader's backlog
    /// rule holds at every tuning and buffer size without the writer reaching the slots being read.
    static constexpr std::int64_t ringFrames = 32768;
    static_assert(ringFrames >= maximumPrimeFrames + 2 * maximumRenderFrames + 2 * maximumCaptureFrames);
    static_assert((ringFrames & (ringFrames - 1)) == 0, "a power of two, so that a position is a mask");

    /// Builds the aggregate, the rings and one source node per bus; starts nothing. `busAssignment[i]`
    /// is the bus of source i (clamped to the buses; missing entries mean the last bus); `busCount` is
    /// at least 1. Devices in `excludedUIDs`, missing or without input stay silent. Echo cancellation
    /// is on only when `echoReference` names a device source and the canceller can be made. `duckBus`
    /// (the process's, DuckBus::shared(), in the program) ducks sources by their external masks and
    /// must outlive the bridge. Its aggregate joins `clockGroup` (the engine's output aggregate's), so
    /// that a back end may capture and play in one cycle. Throws AggregateDeviceError. Thread: main queue.
    InputBridge(const std::vector<std::string>& deviceUIDs, const std::vector<std::string>& tapUIDs,
                const std::vector<int>& busAssignment, int busCount, const EngineTuning& tuning,
                const std::set<std::string>& excludedUIDs, const std::optional<EchoReference>& echoReference,
                DuckBus& duckBus, const std::string& clockGroup = {});
    /// Stops the capture procedure first, then frees everything; the aggregate goes with it.
    /// Thread: main queue.
    ~InputBridge();
    InputBridge(const InputBridge&) = delete;
    InputBridge& operator=(const InputBridge&) = delete;

    /// Creates and starts the capture procedure. Throws PatchEngineError::engineStartFailed.
    /// Thread: main queue.
    void start();
    /// Stops and destroys the capture procedure; harmless when not started. When it returns, no
    /// capture callback runs any more. Thread: main queue.
    void stop();

    /// Gain pairs (left, right of source i at 2i, 2i + 1); a shorter list changes only its prefix, a
    /// longer one is cut. Takes effect at the next capture callback, which moves a changed gain smoothly
    /// to its new value (gains set before the first callback apply at once). Thread: main queue.
    void setGains(const std::vector<float>& gains);
    /// One duck setting per source, prefix rules as for gains. Thread: main queue.
    void setDucks(const std::vector<DuckSetting>& ducks);
    /// One levelling setting per source, prefix rules as for gains. Thread: main queue.
    void setAGC(const std::vector<AGCSetting>& settings);

    /// Gives the running aggregate new taps, one per tap source (the echo reference tap stays last).
    /// False, with a warning, when the count differs or the hardware refuses; the caller then rebuilds.
    /// Thread: main queue.
    bool replaceTaps(const std::vector<std::string>& tapUIDs);

    /// One source node per bus, in bus order: 48 kHz stereo, non-interleaved. Thread: main queue.
    const std::vector<std::shared_ptr<AudioSourceNode>>& sourceNodes() const noexcept { return sourceNodes_; }
    /// The first source node, or null.
    std::shared_ptr<AudioSourceNode> sourceNode() const;

    /// Two levels (left, right RMS before gains) per source from the last callback with frames; empty
    /// before that. Thread: any.
    std::vector<float> sourceLevels() const;
    /// Capture callbacks so far. Thread: any.
    std::int64_t captureCallCount() const noexcept;
    /// Thread: any.
    RingProgress ringProgress() const noexcept;
    /// The priming depth chosen at construction, in frames.
    std::int64_t primeFrames() const noexcept;
    /// The bridge's aggregate device.
    AudioObjectID deviceID() const noexcept { return deviceID_; }

    bool isEchoActive() const noexcept;
    /// Thread: any.
    std::string echoDebugState() const;
    /// Indices, counters and the echo state on one line, for logs and diagnostics. Thread: any.
    std::string debugState() const;
    /// Channels of each input stream of the bridge's aggregate. Thread: main queue.
    std::vector<int> inputStreamLayout() const;
    /// "geräte-buffers <n> · taps <m>": the layout the capture callback expects.
    std::string expectedLayout() const;

    /// Runs one capture callback on `input` as the aggregate's I/O thread would, for tests that hand
    /// in their own buffer lists. Thread: the caller's, while the bridge is not started.
    void captureForTesting(const AudioBufferList& input) noexcept { capture(input); }

private:
    /// The bus rings with their writer position and the read side of every bus. Shared between the
    /// bridge (the writer) and the source nodes' render blocks (the readers), so that a node kept
    /// beyond the bridge still reads valid memory: with no writer left it simply underruns.
    struct BusRings {
        struct Reader {
            std::atomic<std::int64_t> readIndex{0};
            std::atomic<std::int64_t> primed{0};
            std::atomic<std::int64_t> underrunStreak{0};
            std::atomic<std::int64_t> fadeInPending{0};
            std::atomic<std::int64_t> renderCalls{0};
        };

        static constexpr std::int64_t reprimeStreak = 3;
        static constexpr std::int64_t fadeFrames = 64;

        BusRings(int busCount, std::int64_t primeFrames);

        float* leftOf(int bus) noexcept {
            return ring.data() + static_cast<std::size_t>(bus) * 2 * ringFrames;
        }
        float* rightOf(int bus) noexcept { return leftOf(bus) + ringFrames; }
        /// The slot of frame `frame` (a non-negative frame number) in every ring.
        static std::size_t slotOf(std::int64_t frame) noexcept {
            return static_cast<std::size_t>(frame & (ringFrames - 1));
        }

        /// The most frames the reader of a render of `frames` frames may lag behind the writer.
        std::int64_t backlogLimit(std::uint32_t frames) const noexcept;
        /// How far behind the writer a render of `frames` frames starts when the reader primes or jumps.
        std::int64_t readDistance(std::uint32_t frames) const noexcept;

        /// Fills the first buffer of `output` (left) and the second (right) with `frames` frames of
        /// `bus`, at the priming distance behind the writer.
        /// Thread: the engine's render thread (real time). Must not: allocate, log, throw, wait.
        void render(int bus, std::uint32_t frames, AudioBufferList* output) noexcept;
        /// Whether the next render of `frames` frames of `bus` gives only zeros, wherever it starts:
        /// every frame it can read is written, and none from there on carried anything.
        /// Thread: the engine's render thread (real time). Must not: allocate, log, throw, wait.
        bool isSilentAhead(int bus, std::uint32_t frames) const noexcept;

        const int busCount;
        const std::int64_t primeFrames;
        std::vector<float> ring;  // busCount × 2 × ringFrames, planar per bus
        /// Frame number of the next frame to be written; release-stored after each callback's samples.
        alignas(64) std::atomic<std::int64_t> writeIndex{0};
        /// Largest capture block so far; stored before writeIndex is released.
        std::atomic<std::int64_t> largestWrite{0};
        /// The last block written, which the renders of its cycle read in slices when it is longer.
        std::atomic<std::int64_t> lastWrite{0};
        std::unique_ptr<Reader[]> readers;
        /// Per bus: the frame after the last one written with anything but zero; stored before
        /// writeIndex is released.
        std::unique_ptr<std::atomic<std::int64_t>[]> soundEnds;
    };

    /// Where one source's samples are in this callback's input list.
    struct SourceInput {
        const float* data = nullptr;
        std::uint32_t stride = 1;
        std::int64_t frames = 0;
        bool stereo = false;
        bool hasBuffer = false;
    };

    /// Thread: capture I/O thread (real time). Must not: allocate, log, throw, wait; the settings' and
    /// the meter's locks are only tried (a callback that finds one taken keeps its last settings, or
    /// leaves the levels of the callback before).
    void capture(const AudioBufferList& input) noexcept;
    /// Reads `n` frames from frame `start` of every source into the slice, with its envelope after each.
    /// Thread: capture I/O thread (real time). Must not: allocate, log, throw, wait.
    void readSlice(std::int64_t start, std::uint32_t n, int echoSource) noexcept;
    /// Sums the slice's sources into its buses through their gains, ducking and levelling.
    /// Thread: capture I/O thread (real time). Must not: allocate, log, throw, wait.
    void mixSlice(std::uint32_t n) noexcept;
    /// Side 0 left, 1 right, 2 the envelope after each frame.
    float* sliceSource(int source, int side) noexcept {
        return sliceSources_.data() + (3 * static_cast<std::size_t>(source) + static_cast<std::size_t>(side)) * captureSlice;
    }
    float* sliceBus(int bus, int side) noexcept {
        return sliceBuses_.data() + (2 * static_cast<std::size_t>(bus) + static_cast<std::size_t>(side)) * captureSlice;
    }
    /// The echo path of one callback; returns the cleaned source's index, or −1.
    /// Thread: capture I/O thread (real time). Must not: allocate, log, throw, wait.
    int runEchoPath(const AudioBufferList& input, std::int64_t frames) noexcept;
    /// Switches the clock device's input stream off for `procID`, unless the clock is itself a source.
    void disableClockInput(AudioDeviceIOProcID procID);
    /// The capture procedure plays nothing: none of the aggregate's output streams is asked for.
    void disableOutput(AudioDeviceIOProcID procID);

    // Topology, fixed at construction.
    AudioObjectID deviceID_ = kAudioObjectUnknown;
    int tapCount_ = 0;
    std::optional<EchoReference> echoReference_;
    std::unique_ptr<EchoBlockProcessor> echoProcessor_;
    int refTapCount_ = 0;
    std::vector<float> echoMic_, echoRefL_, echoRefR_;
    float echoPowerIn_ = 0, echoPowerOut_ = 0, echoPowerRef_ = 0;
    std::atomic<std::int64_t> echoBlocks_{0};
    std::atomic<std::int64_t> echoStatsMilliDB_{0};
    std::atomic<std::int64_t> echoRefMilliDB_{-200000};
    std::optional<AudioDeviceIOProcID> ioProcID_;
    std::unique_ptr<AggregateDevice> aggregate_;
    /// Per device source: first buffer index and buffer count in the aggregate's input list.
    std::vector<std::optional<std::pair<int, int>>> deviceBufferRanges_;
    int deviceBufferCount_ = 0;
    std::vector<std::string> presentDeviceUIDs_;
    std::shared_ptr<BusRings> rings_;
    std::vector<int> busBySource_;
    int busCount_ = 1;
    int sourceCount_ = 0;

    // Capture state: owned by the capture callback once started; sized at construction.
    /// Frames the callback works through at a time.
    static constexpr std::int64_t captureSlice = 256;
    std::vector<float> sliceSources_;  // per source: left, right, envelope; captureSlice frames each
    std::vector<float> sliceBuses_;    // per bus: left, right
    std::vector<int> bufferIndexScratch_;
    std::vector<SourceInput> inputScratch_;
    std::vector<float> sumSquaresScratch_;
    // Settings lists of fixed length (one or two entries per source), handed to the capture callback.
    HandOverBuffer<float> gains_;
    std::vector<float> gainScratch_;
    std::vector<SmoothedValue> gainsApplying_;  // the gain pairs as the callback applies them, never jumping
    bool gainsApplied_ = false;
    HandOverBuffer<DuckSetting> ducks_;
    std::vector<DuckSetting> duckScratch_;
    std::vector<float> controlEnv_, duckGain_, extTarget_, extGain_;
    HandOverBuffer<AGCSetting> agc_;
    std::vector<AGCSetting> agcScratch_;
    std::vector<float> agcGain_;
    DuckBus& duckBus_;

    std::vector<std::shared_ptr<AudioSourceNode>> sourceNodes_;
    MeterBuffer sourceMeter_;
    std::vector<float> meterScratch_;
    std::atomic<std::int64_t> captureCalls_{0};
    std::atomic<std::int64_t> captureLastTotal_{-1};
    std::atomic<std::int64_t> captureLastFrames_{-1};
};

}  // namespace fw
