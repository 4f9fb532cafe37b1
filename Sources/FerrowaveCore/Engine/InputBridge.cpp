// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/InputBridge.hpp"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <fmt/ranges.h>

#include <chrono>

#include "AudioEngine/AudioEngine.hpp"
#include "AudioEngine/AudioSourceNode.hpp"
#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "FerrowaveCore/Devices/CaptureBlock.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Engine/EchoBlockProcessor.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Engine/PatchEngineError.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

// Builds, starts and stops the capture side of a patch. The constructor numbers the sources, makes
// an aggregate of the present devices and the taps, and hangs one source node per bus on a shared
// set of rings. start() then registers capture() as the I/O procedure: it writes the rings while
// the nodes' render blocks read them. The setters hand their values to shared boxes that capture()
// reads at its next call. All parts rely on one stream order: devices, then the clock, then the
// taps, with the echo reference last.
static_assert(InputBridge::maximumRenderFrames >= AudioEngine::maximumFramesToRender,
              "the rings hold two of the engine's largest renders");

namespace {

constexpr double kSampleRate = 48000;

// The tuning's depth when given, else four device buffers; within what the ring and the engine handle.
std::int64_t primingDepth(const EngineTuning& tuning, AudioObjectID aggregate) {
    // A given depth is still bounded: 100 becomes 512 and 20000 becomes 8192.
    if (tuning.primeFrames >= 1) return std::clamp<std::int64_t>(tuning.primeFrames, 512, 8192);
    const std::int64_t buffer = DeviceBufferSize::get(aggregate).value_or(512);
    // A buffer of 512 frames gives 2048; 128 gives 512, raised to 768; 2048 gives 8192, cut to
    // 4096. A size that cannot be read counts as 512.
    return std::clamp<std::int64_t>(4 * buffer, 768, 4096);
}

}  // namespace

// Sources are numbered devices first, then taps. Gains and meters hold two values per source, left
// at 2i and right at 2i + 1; ducking and levelling hold one. At least one bus exists, so busCount_
// - 1 is a valid index even when the caller passes 0.
InputBridge::InputBridge(const std::vector<std::string>& deviceUIDs, const std::vector<std::string>& tapUIDs,
                         const std::vector<int>& busAssignment, int busCount, const EngineTuning& tuning,
                         const std::set<std::string>& excludedUIDs,
                         const std::optional<EchoReference>& echoReference, DuckBus& duckBus,
                         const std::string& clockGroup)
    : tapCount_(static_cast<int>(tapUIDs.size())),
      busCount_(std::max(busCount, 1)),
      sourceCount_(static_cast<int>(deviceUIDs.size() + tapUIDs.size())),
      gains_(2 * static_cast<std::size_t>(sourceCount_), 2 * static_cast<std::size_t>(sourceCount_), 1.0f),
      ducks_(static_cast<std::size_t>(sourceCount_), static_cast<std::size_t>(sourceCount_), DuckSetting{}),
      agc_(static_cast<std::size_t>(sourceCount_), static_cast<std::size_t>(sourceCount_), AGCSetting{}),
      duckBus_(duckBus),
      sourceMeter_(2 * static_cast<std::size_t>(sourceCount_)) {
    const auto sources = static_cast<std::size_t>(sourceCount_);

    // Echo: only for a device source, and only when the canceller can be made; otherwise silently off.
    if (echoReference && echoReference->source >= 0 &&
        echoReference->source < static_cast<int>(deviceUIDs.size())) {
        echoProcessor_ = EchoBlockProcessor::create(static_cast<int>(kSampleRate), echoCapacity);
        if (echoProcessor_) {
            echoReference_ = echoReference;
            // The reference tap is counted apart from tapCount_, which keeps capture() from
            // reading it as a source. With one device stream, one clock stream, two taps and the
            // reference, the list has 5 buffers: the taps are at 5 - 2 - 1 = 2 and at 3, the
            // reference at 4.
            refTapCount_ = 1;
        }
    }
    echoMic_.assign(echoCapacity, 0.0f);
    echoRefL_.assign(echoCapacity, 0.0f);
    echoRefR_.assign(echoCapacity, 0.0f);

    // A source without an assignment goes to the last bus. Assignments outside the range are
    // pulled in: with three buses, 7 becomes 2 and -1 becomes 0.
    busBySource_.assign(sources, busCount_ - 1);
    for (std::size_t i = 0; i < busAssignment.size() && i < sources; ++i)
        busBySource_[i] = std::clamp(busAssignment[i], 0, busCount_ - 1);

    // Every scratch array the capture callback touches is sized here, never on the audio thread.
    sliceSources_.assign(3 * sources * captureSlice, 0.0f);
    // Two sides per bus; the three parts per source above are left, right and the envelope that
    // ducking and levelling read.
    sliceBuses_.assign(2 * static_cast<std::size_t>(busCount_) * captureSlice, 0.0f);
    bufferIndexScratch_.assign(sources, -1);
    inputScratch_.assign(sources, SourceInput{});
    sumSquaresScratch_.assign(2 * sources, 0.0f);
    gainScratch_.assign(2 * sources, 1.0f);
    gainsApplying_.assign(2 * sources, SmoothedValue{});
    for (SmoothedValue& gain : gainsApplying_) {
        gain.prepare(static_cast<float>(kSampleRate), SmoothedValue::gainTimeConstant);
        // Starts at unity without a ramp; the first callback resets these to the gains set by
        // then.
        gain.reset(1.0f);
    }
    duckScratch_.assign(sources, DuckSetting{});
    controlEnv_.assign(sources, 0.0f);
    duckGain_.assign(sources, 1.0f);
    extTarget_.assign(sources, 1.0f);
    extGain_.assign(sources, 1.0f);
    agcScratch_.assign(sources, AGCSetting{});
    agcGain_.assign(sources, 1.0f);
    meterScratch_.assign(2 * sources, 0.0f);

    // Device layout: each present device contributes one buffer per input stream, in source order.
    // Only the sources' own devices are read, so a build does not grow with the other patches'.
    deviceBufferRanges_.assign(deviceUIDs.size(), std::nullopt);
    for (std::size_t j = 0; j < deviceUIDs.size(); ++j) {
        const std::string& uid = deviceUIDs[j];
        // A source skipped here, or by the checks below, keeps its number but has no buffer range,
        // so capture() leaves its buffer index at -1 and it contributes silence. The numbers of
        // the sources after it do not shift.
        if (excludedUIDs.count(uid)) continue;
        const auto device = AudioDeviceLister::deviceID(uid);
        if (!device) continue;
        const int streams = static_cast<int>(AudioDeviceLister::streamChannels(*device, HALScope::input).size());
        if (streams == 0) continue;
        // First buffer and stream count. Devices with 2 streams, none present and 1 stream give
        // (0, 2), no range and (2, 1), and deviceBufferCount_ ends at 3.
        deviceBufferRanges_[j] = std::make_pair(deviceBufferCount_, streams);
        deviceBufferCount_ += streams;
        // Only devices with a range enter the aggregate, and in the same order, which is what
        // makes the buffer indices counted here match its streams.
        presentDeviceUIDs_.push_back(uid);
    }

    std::vector<std::string> taps = tapUIDs;
    // Must stay last: runEchoPath() takes the final buffer of the list as the reference.
    if (echoReference_) taps.push_back(echoReference_->tapUID);
    aggregate_ = std::make_unique<AggregateDevice>(presentDeviceUIDs_, std::vector<std::string>{}, taps,
                                                   std::string(clockMasterUID), "Ferrowave InputBridge",
                                                   false, clockGroup);
    deviceID_ = aggregate_->deviceID();

    // Set before the priming depth is worked out below, because that depth may be derived from the
    // aggregate's buffer size.
    if (tuning.ioBufferFrames > 0)
        DeviceBufferSize::set(deviceID_, static_cast<std::uint32_t>(tuning.ioBufferFrames));

    rings_ = std::make_shared<BusRings>(busCount_, primingDepth(tuning, deviceID_));

    // The render blocks hold the rings, not the bridge (see the class comment).
    for (int b = 0; b < busCount_; ++b) {
        sourceNodes_.push_back(std::make_shared<AudioSourceNode>(
            AudioFormat::standard(kSampleRate, 2),
            [rings = rings_, b](bool*, const AudioTimeStamp*, std::uint32_t frameCount,
                                AudioBufferList* output) {
                rings->render(b, frameCount, output);
                return OSStatus{0};
            },
            [rings = rings_, b](std::uint32_t frameCount) { return rings->isSilentAhead(b, frameCount); }));
    }
}

InputBridge::~InputBridge() {
    // The I/O procedure holds a plain pointer to this bridge: it must be gone before any member is.
    stop();
}

// Does nothing when already started. On failure it throws with ioProcID_ empty, so a later call
// can try again and stop() has nothing to undo.
void InputBridge::start() {
    if (ioProcID_) return;
    AudioDeviceIOProcID procID = 0;
    // A plain pointer: stop(), which the destructor calls, returns only once no callback runs any more.
    const OSStatus created = HAL::createIOProcIDWithBlock(
        deviceID_, captureBlock([this](const AudioBufferList& input) { capture(input); }), procID);
    if (created != HALStatus::noError || procID == 0)
        throw PatchEngineError::engineStartFailed(
            localizedFormat("Eingangs-Callback ließ sich nicht anlegen (Status %d)", created));

    ioProcID_ = procID;
    // The stream usage belongs to one I/O procedure, so it can be set only now that procID exists,
    // and it is set before the device starts so that the first cycle already runs with it.
    disableClockInput(procID);
    disableOutput(procID);

    const OSStatus started = HAL::startDevice(deviceID_, procID);
    if (started != HALStatus::noError) {
        // The device never started, so the procedure is only removed, without a stop.
        HAL::destroyIOProcID(deviceID_, procID);
        ioProcID_.reset();
        throw PatchEngineError::engineStartFailed(
            localizedFormat("Eingangs-Callback startete nicht (Status %d)", started));
    }
}

// The device is stopped before the procedure is removed. Clearing ioProcID_ makes a second call
// harmless, as when the destructor follows an explicit stop.
void InputBridge::stop() {
    if (!ioProcID_) return;
    HAL::stopDevice(deviceID_, *ioProcID_);
    HAL::destroyIOProcID(deviceID_, *ioProcID_);
    ioProcID_.reset();
}

// Switches off the clock device's input stream for this procedure, unless the clock is one of the
// sources. If the usage cannot be read, it stays as it is; capture() counts the taps from the end
// of the list, so it finds them even with the clock's stream in between.
void InputBridge::disableClockInput(AudioDeviceIOProcID procID) {
    if (std::find(presentDeviceUIDs_.begin(), presentDeviceUIDs_.end(), clockMasterUID) !=
        presentDeviceUIDs_.end())
        return;  // the clock device is itself a source
    const AudioObjectPropertyAddress address{HALSelector::ioProcStreamUsage, HALScope::input,
                                             HALElement::main};
    std::uint32_t size = 0;
    if (HAL::getPropertyDataSize(deviceID_, address, size, procID) != HALStatus::noError || size < 16) return;
    IOProcStreamUsage usage;
    if (HAL::getProperty(deviceID_, address, usage, procID) != HALStatus::noError) return;

    // Device streams first, then the clock's, then the taps.
    const int streams = static_cast<int>(usage.streamIsOn.size());
    // A clock device without inputs (PipeWire schedules a patch without one) brings no stream to switch off.
    if (streams == deviceBufferCount_ + tapCount_ + refTapCount_) return;
    // With 2 device streams, 2 taps and no reference, 5 streams leave 5 - 2 = 3 before the taps,
    // more than the 2 devices, so index 2 is the clock's.
    if (deviceBufferCount_ < streams - tapCount_ - refTapCount_) {
        usage.streamIsOn[static_cast<std::size_t>(deviceBufferCount_)] = false;
        const OSStatus status = HAL::setPropertyData(deviceID_, address, usage);
        FWLog::info(FWLog::Category::engine,
                    fmt::format("Uhr-Eingang abgemeldet (Stream {} von {}): Status {}", deviceBufferCount_,
                                streams, status));
    } else {
        // Equal counts have returned above, so this is reached only when the aggregate shows fewer
        // streams than expected, such as 3 where 2 devices and 2 taps need 4. No index is certain
        // then, and nothing is switched off.
        FWLog::warn(FWLog::Category::engine,
                    fmt::format("Uhr-Eingang nicht abgemeldet — Streams {}, Index {}, Taps {}", streams,
                                deviceBufferCount_, tapCount_));
    }
}

// Switches off all output streams for this procedure, as the bridge only reads input. A failure is
// ignored and does not keep start() from going on.
void InputBridge::disableOutput(AudioDeviceIOProcID procID) {
    const AudioObjectPropertyAddress address{HALSelector::ioProcStreamUsage, HALScope::output,
                                             HALElement::main};
    IOProcStreamUsage usage;
    if (HAL::getProperty(deviceID_, address, usage, procID) != HALStatus::noError || usage.streamIsOn.empty())
        return;
    usage.streamIsOn.assign(usage.streamIsOn.size(), false);
    HAL::setPropertyData(deviceID_, address, usage);
}

// Two linear factors per source, left then right. For a stereo echo microphone a factor of 0 also
// drops that side from the mix-down the canceller gets.
void InputBridge::setGains(const std::vector<float>& gains) {
    gains_.overwritePrefix(gains);
}

// One setting per source; its control is the number of the source whose envelope triggers the
// ducking.
void InputBridge::setDucks(const std::vector<DuckSetting>& ducks) {
    ducks_.overwritePrefix(ducks);
}

void InputBridge::setAGC(const std::vector<AGCSetting>& settings) {
    agc_.overwritePrefix(settings);
}

// Swaps the taps while the aggregate runs. The count must stay the same, because capture() finds
// the taps by counting tapCount_ back from the end and its arrays are sized per source. On false
// the bridge keeps its old slots and the caller has to build a new one to change the taps.
bool InputBridge::replaceTaps(const std::vector<std::string>& tapUIDs) {
    if (static_cast<int>(tapUIDs.size()) != tapCount_) {
        FWLog::warn(FWLog::Category::taps,
                    fmt::format("Tap-Tausch abgelehnt — Anzahl {} ≠ Slots {}", tapUIDs.size(), tapCount_));
        return false;
    }
    std::vector<std::string> taps = tapUIDs;
    // The property takes the whole list, so the reference has to be added again; without it every
    // tap would be read one buffer too early.
    if (echoReference_) taps.push_back(echoReference_->tapUID);
    const MonoTime began = Clock::now();
    const OSStatus status = HAL::setPropertyData(
        deviceID_, {HALSelector::aggregateTapList, HALScope::global, HALElement::main}, taps);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
    if (status != HALStatus::noError) {
        FWLog::warn(FWLog::Category::taps,
                    fmt::format("Tap-Tausch fehlgeschlagen (Status {}) — Rückfall auf Neuaufbau", status));
        return false;
    }
    FWLog::info(FWLog::Category::taps,
                fmt::format("Tap-Tausch am laufenden Aggregate: {} Taps in {} ms", tapUIDs.size(), ms));
    return true;
}

std::shared_ptr<AudioSourceNode> InputBridge::sourceNode() const {
    return sourceNodes_.empty() ? nullptr : sourceNodes_.front();
}

// Fed by capture() with each block's root mean square per side, measured before gains, ducking and
// levelling.
std::vector<float> InputBridge::sourceLevels() const {
    return sourceMeter_.read();
}

// Counts every callback, even one that brings no buffers, so a rising number shows that the I/O
// runs, not that audio arrives.
std::int64_t InputBridge::captureCallCount() const noexcept {
    return captureCalls_.load(std::memory_order_acquire);
}

// The depth after the bounds of primingDepth(), which may differ from the tuning's value.
std::int64_t InputBridge::primeFrames() const noexcept {
    return rings_->primeFrames;
}

// Tells that a canceller was built, not that it cleans right now: a block without microphone data
// passes it by.
bool InputBridge::isEchoActive() const noexcept {
    return echoProcessor_ != nullptr;
}

std::string InputBridge::echoDebugState() const {
    if (!echoProcessor_) return "aec[aus]";
    // The echo path's delay as the canceller found it from the signals; "?" until then.
    const int pathMs = echoProcessor_->echoPathDelayMs();
    // The levels are stored in thousandths of a dB: a power ratio of 100 is stored as 20000 and
    // shown as 20.0.
    return fmt::sprintf("aec[zyklen=%d daempfung=%.1fdB boxen=%.1fdBFS laufzeit=%s]",
                        echoBlocks_.load(std::memory_order_acquire),
                        static_cast<double>(echoStatsMilliDB_.load(std::memory_order_acquire)) / 1000.0,
                        static_cast<double>(echoRefMilliDB_.load(std::memory_order_acquire)) / 1000.0,
                        pathMs < 0 ? std::string("?") : fmt::format("{}ms", pathMs));
}

// The counters are read one after another while both audio threads may run, so the line is no
// exact snapshot: w can be newer than the r values beside it.
std::string InputBridge::debugState() const {
    std::vector<std::int64_t> reads, calls;
    for (int b = 0; b < busCount_; ++b) {
        reads.push_back(rings_->readers[b].readIndex.load(std::memory_order_acquire));
        calls.push_back(rings_->readers[b].renderCalls.load(std::memory_order_relaxed));
    }
    return fmt::format(
        "w={} r={} calls={} bus={} cap={} capBuf={} capFrames={} prime={} {}",
        rings_->writeIndex.load(std::memory_order_acquire), reads, calls, busBySource_,
        captureCalls_.load(std::memory_order_acquire), captureLastTotal_.load(std::memory_order_acquire),
        captureLastFrames_.load(std::memory_order_acquire), rings_->primeFrames, echoDebugState());
}

std::vector<int> InputBridge::inputStreamLayout() const {
    return AudioDeviceLister::streamChannels(deviceID_, HALScope::input);
}

// Leaves out the clock's streams and the echo reference, which inputStreamLayout() can include, so
// the two totals may differ in a sound layout.
std::string InputBridge::expectedLayout() const {
    return fmt::format("geräte-buffers {} · taps {}", deviceBufferCount_, tapCount_);
}

}  // namespace fw
