// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayPacketSource.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "CoreAudio/PCMBuffer.hpp"

namespace fw {
namespace {

// Carries two channels from the engine's tap to a receiver's queue through a ring of atomic floats
// and turns them into 16-bit packets. push() writes frame x of the tap's numbering to slot x
// modulo the capacity, then publishes the new end. packet() resamples the stretch a plan names,
// with held() and copy() telling which frames are still stored. Nothing is stored until
// beginCapture(), and the next buffer pushed fixes where the capture starts. nextPacket() and
// discard() read from a cursor of their own at the nominal ratio.
constexpr std::int64_t kIdle = std::numeric_limits<std::int64_t>::min();
// Both marks share captureFrom_ with real positions: kIdle stores nothing, kPending lets the next
// buffer start the capture. readTo_ uses kIdle for "nothing read", since the smallest value never
// wins a max().
constexpr std::int64_t kPending = kIdle + 1;
constexpr std::int64_t kPacket = RAOPAudio::framesPerPacket;
// Fades, in seconds of input: a capture's start, either side of a join of two engines' audio.
constexpr double kCaptureFadeSeconds = 0.010;
constexpr double kSpliceFadeSeconds = 0.003;
// In stream frames: the end of a packet that runs short, and the audio after it.
constexpr std::int64_t kShortFadeFrames = 88;    // 2 ms
constexpr std::int64_t kResumeFadeFrames = 441;  // 10 ms
// Above kResumeFadeFrames, so packet() applies no resume fade until a short packet sets the count
// to 0.
constexpr std::int64_t kFadeDone = std::numeric_limits<std::int64_t>::max();

std::int16_t toSample(float value) noexcept {
    // std::clamp would let a NaN through, and lrint() gives no defined value for it, so it becomes
    // silence.
    if (!(value == value)) return 0;  // not a number
    const float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::lrint(scaled));
}

/// A raised cosine from 0 at `done` = 0 to 1 at `done` = `length`.
float rise(std::int64_t done, std::int64_t length) noexcept {
    // Tested first so that a length of 0 gives full gain and never reaches the division. Halfway,
    // as in rise(2, 4), the gain is 0.5.
    if (done >= length) return 1.0f;
    if (done <= 0) return 0.0f;
    return static_cast<float>(
        0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(done) / static_cast<double>(length)));
}

}  // namespace

// The ring is sized in frames at 48000 per second whatever the input rate: 0.5 s makes 24000
// frames, or 48000 floats. A capacity of 0 is allowed; push() then measures and numbers but stores
// nothing.
AirPlayPacketSource::AirPlayPacketSource(std::int64_t channelOffset, double capacitySeconds)
    : channelOffset_(channelOffset),
      capacity_(std::max<std::int64_t>(static_cast<std::int64_t>(capacitySeconds * 48000), 0)),
      ring_(std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(2 * capacity_))),
      captureFrom_(kIdle),
      readTo_(kIdle),
      resumeFade_(kFadeDone),
      cursorCapture_(kIdle) {}

AirPlayPacketSource::~AirPlayPacketSource() = default;

// --- The tap --------------------------------------------------------------------------------------

float AirPlayPacketSource::push(const PCMBuffer& buffer) noexcept {
    // Without a position of its own the buffer follows straight on the last one, so the numbering
    // shows no gap.
    return push(buffer, written_.load(std::memory_order_relaxed));
}

float AirPlayPacketSource::push(const PCMBuffer& buffer, std::int64_t position,
                                std::uint32_t firstFrame) noexcept {
    const float* const* channels = buffer.floatChannelData();
    // Leaving here consumes nothing: a requested splice waits for the next buffer that has audio.
    if (!channels || firstFrame >= buffer.frameLength() || buffer.channelCount() == 0) return 0.0f;
    const std::uint32_t frames = buffer.frameLength() - firstFrame;
    const auto last = static_cast<std::int64_t>(buffer.channelCount()) - 1;
    // Both picks are clamped to the channels present: a mono buffer feeds channel 0 to both sides,
    // and offset 2 on a stereo buffer plays channel 1 twice.
    const float* left = channels[std::clamp<std::int64_t>(channelOffset_, 0, last)] + firstFrame;
    const float* right = channels[std::clamp<std::int64_t>(channelOffset_ + 1, 0, last)] + firstFrame;
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});

    double unset = 0;
    // The exchange succeeds only while the rate is still 0, so the first buffer decides it. The
    // resampler is built once for that rate.
    inputRate_.compare_exchange_strong(unset, buffer.format().sampleRate, std::memory_order_relaxed);
    const double rate = inputRate_.load(std::memory_order_relaxed);
    framesPushed_.fetch_add(frames, std::memory_order_relaxed);
    // Taken and cleared in one step, so that one mark fades one join.
    const bool splice = spliceRequested_.exchange(false, std::memory_order_acq_rel);
    const std::int64_t previousEnd = written_.load(std::memory_order_relaxed);
    const std::int64_t end = position + frames;

    std::int64_t from = captureFrom_.load(std::memory_order_acquire);
    // A capture begins with the first buffer after beginCapture(), and anew after a gap in the numbering.
    if (from == kPending || (from != kIdle && position != previousEnd)) {
        // With a previous end of 1000 and a buffer at 1480, the capture restarts at 1480.
        // Otherwise the slots for 1000 to 1479, which were never written, would pass for audio.
        const std::int64_t expected = from;
        // The receiver's queue may begin or end a capture meanwhile. The exchange then fails and
        // its mark stands, so this buffer is not stored.
        from = captureFrom_.compare_exchange_strong(from, position, std::memory_order_acq_rel)
                   ? position
                   : captureFrom_.load();
        // A read mark from before the gap does not belong to the new numbering. For a pending
        // capture beginCapture() has already cleared it.
        if (expected != kPending && from == position) readTo_.store(kIdle, std::memory_order_relaxed);
    }
    // The end moves on even when nothing is stored, so that later buffers are numbered and checked
    // for gaps against the right position.
    if (from == kIdle || from == kPending || capacity_ < 1) {
        writing_.store(end, std::memory_order_relaxed);
        written_.store(end, std::memory_order_release);
        return peak;
    }

    // What was stored and unread before this buffer, and what of it the buffer overwrites.
    const std::int64_t oldest =
        std::max({from, previousEnd - capacity_, readTo_.load(std::memory_order_relaxed)});
    const std::int64_t kept =
        std::max(end - capacity_, position);  // a buffer longer than the ring keeps its newest
    // With a capacity of 1000, unread audio from 200 and a buffer ending at 1580, the ring keeps
    // 580 onwards and 380 unread frames count as dropped.
    if (end - capacity_ > oldest)
        framesDropped_.fetch_add(static_cast<std::uint64_t>(end - capacity_ - oldest),
                                 std::memory_order_relaxed);

    // Told before the slots are overwritten, so that a packet reading them meanwhile finds them gone.
    writing_.store(end, std::memory_order_release);
    const auto captureFade = static_cast<std::int64_t>(kCaptureFadeSeconds * rate);
    const auto spliceFade = splice ? static_cast<std::int64_t>(kSpliceFadeSeconds * rate) : 0;
    if (splice) {
        // The end of the engine before fades out where it is still stored.
        for (std::int64_t x = std::max(position - spliceFade, from); x < position; ++x) {
            // The gain falls towards the join, where the last old frame gets rise(1), close to 0.
            // If the capture starts with this very buffer, `from` equals `position` and nothing is
            // touched.
            const float gain = rise(position - x, spliceFade);
            for (std::int64_t c = 0; c < 2; ++c) {
                auto& slot = ring_[static_cast<std::size_t>(2 * (x % capacity_) + c)];
                slot.store(slot.load(std::memory_order_relaxed) * gain, std::memory_order_relaxed);
            }
        }
    }
    for (std::int64_t x = kept; x < end; ++x) {
        // Two counts: i runs from the buffer's start, x - from from the capture's start. The
        // capture fade can thus go on through several buffers, and where both fades apply the
        // lower gain wins.
        const std::int64_t i = x - position;
        float gain = 1.0f;
        if (x - from < captureFade) gain = rise(x - from + 1, captureFade);
        if (i < spliceFade) gain = std::min(gain, rise(i + 1, spliceFade));
        const auto at = static_cast<std::size_t>(2 * (x % capacity_));
        ring_[at].store(left[i] * gain, std::memory_order_relaxed);
        ring_[at + 1].store(right[i] * gain, std::memory_order_relaxed);
    }
    // The release comes after the samples: a reader that acquires this end also sees the slots
    // written before it.
    written_.store(end, std::memory_order_release);
    return peak;
}

// --- The receiver's queue -------------------------------------------------------------------------

AirPlayPacketSource::Held AirPlayPacketSource::held() const noexcept {
    const std::int64_t from = captureFrom_.load(std::memory_order_acquire);
    const std::int64_t to = written_.load(std::memory_order_acquire);
    // An empty range at the current end, so copy() delivers zeros and bufferedFrames() 0.
    if (from == kIdle || from == kPending || capacity_ < 1) return {to, to};
    // The start follows writing_, not written_, so frames the tap is just overwriting are already
    // left out.
    return {std::max(from, writing_.load(std::memory_order_acquire) - capacity_), to};
}

AirPlayPacketSource::Held AirPlayPacketSource::copy(std::int64_t first, std::int64_t count, float* left,
                                                    float* right) const noexcept {
    const Held before = held();
    // Cuts the stored range to the one asked for: 100 to 200 asked and 150 to 180 stored gives a =
    // 150 and b = 180, with zeros either side. No overlap gives a = b and an empty copy.
    const std::int64_t a = std::clamp(before.from, first, first + count);
    const std::int64_t b = std::clamp(before.to, a, first + count);
    std::fill(left, left + count, 0.0f);
    std::fill(right, right + count, 0.0f);
    for (std::int64_t x = a; x < b; ++x) {
        const auto at = static_cast<std::size_t>(2 * (x % capacity_));
        left[x - first] = ring_[at].load(std::memory_order_relaxed);
        right[x - first] = ring_[at + 1].load(std::memory_order_relaxed);
    }
    // Frames the tap overwrote meanwhile are not the ones asked for: they count as not stored.
    const Held after = held();
    // The tap may have moved the start past `a` during the loop; everything before the new start
    // is zeroed again.
    const std::int64_t valid = std::max(a, after.from);
    for (std::int64_t x = a; x < std::min(valid, b); ++x) left[x - first] = right[x - first] = 0.0f;
    return {std::min(valid, b), b};
}

// The input frames, end exclusive, that the kernel needs for `frames` outputs. With a reach of 4,
// position 10.5, step 1 and 3 frames, the last position is 12.5 and the span runs from 7 to 17.
// Callers run prepare() first, as the reach counts as 0 without a resampler.
std::pair<std::int64_t, std::int64_t> AirPlayPacketSource::span(double position, double step,
                                                                std::int64_t frames) const noexcept {
    const int reach = resampler_ ? resampler_->reach() : 0;
    const double lastPosition = position + static_cast<double>(frames - 1) * step;
    return {static_cast<std::int64_t>(std::floor(position)) - reach + 1,
            static_cast<std::int64_t>(std::floor(lastPosition)) + reach + 1};
}

// Waits for the first buffer, which brings the rate. The allocation happens here, on the reading
// side, because the tap must not allocate.
bool AirPlayPacketSource::prepare() {
    if (resampler_) return true;
    const double rate = inputRate_.load(std::memory_order_relaxed);
    if (rate <= 0) return false;
    resampler_.emplace(rate);
    // Room for a packet at a tenth above the nominal ratio, and the kernel's reach either side.
    window_ = static_cast<std::int64_t>(std::ceil(kPacket * rate / RAOPAudio::sampleRate * 1.1)) +
              2 * resampler_->reach() + 4;
    // Four lanes of window_ frames: left and right, and the same pair again for the audio a jump
    // fades out.
    scratch_.assign(static_cast<std::size_t>(4 * window_), 0.0f);
    return true;
}

bool AirPlayPacketSource::holds(const AirPlayPacketPlan& plan) {
    if (!prepare()) return false;
    // Only the end is compared. A start already overwritten does not make the answer false;
    // packet() then reads zeros there.
    return span(plan.position, plan.step, kPacket).second <= held().to;
}

AirPlayPacketSource::Packet AirPlayPacketSource::packet(const AirPlayPacketPlan& plan) {
    Packet packet{};
    if (!prepare()) {
        count(1, 1);
        return packet;
    }
    const AirPlayResampler& resampler = *resampler_;
    float* left = scratch_.data();
    float* right = left + window_;
    float* fadingLeft = right + window_;
    float* fadingRight = fadingLeft + window_;

    auto [first, end] = span(plan.position, plan.step, kPacket);
    // A step beyond the room planned in prepare() must not make copy() write past its lane.
    end = std::min(end, first + window_);
    const Held stored = copy(first, end - first, left, right);
    // The frames whose input has all come; the first one short of it ends what this packet plays.
    std::int64_t playable = 0;
    // Frame x reads input up to floor(x) + reach, so the stored end must lie at least one past
    // that. With a reach of 4 and an end of 17, x = 12.5 still plays and 13.5 does not.
    while (playable < kPacket) {
        const double x = plan.position + static_cast<double>(playable) * plan.step;
        if (static_cast<std::int64_t>(std::floor(x)) + resampler.reach() + 1 > stored.to) break;
        ++playable;
    }

    std::array<float, 2 * kPacket> mixed{};
    for (std::int64_t i = 0; i < playable; ++i)
        resampler.frameAt(left, right,
                          plan.position + static_cast<double>(i) * plan.step - static_cast<double>(first),
                          mixed[static_cast<std::size_t>(2 * i)], mixed[static_cast<std::size_t>(2 * i + 1)]);

    if (plan.fades()) {
        // After a jump: what the stream would have played fades out as the new place fades in, at equal
        // power (the two are unrelated audio).
        const std::int64_t frames = std::min(kPacket, plan.fadeFrames - plan.fadeDone);
        auto [fadeFirst, fadeEnd] = span(plan.fadingPosition, plan.fadingStep, frames);
        fadeEnd = std::min(fadeEnd, fadeFirst + window_);
        copy(fadeFirst, fadeEnd - fadeFirst, fadingLeft, fadingRight);
        for (std::int64_t i = 0; i < frames; ++i) {
            // Sine and cosine keep the sum of the squared gains at 1; halfway both are about
            // 0.707.
            const double g = static_cast<double>(plan.fadeDone + i) / static_cast<double>(plan.fadeFrames);
            const auto in = static_cast<float>(std::sin(std::numbers::pi / 2 * g));
            const auto out = static_cast<float>(std::cos(std::numbers::pi / 2 * g));
            float l = 0, r = 0;
            const double x = plan.fadingPosition + static_cast<double>(i) * plan.fadingStep -
                             static_cast<double>(fadeFirst);
            // Input that is no longer stored arrives as zeros from copy(), so only a reach beyond
            // the capped window has to be kept out.
            if (static_cast<std::int64_t>(std::floor(x)) + resampler.reach() < fadeEnd - fadeFirst)
                resampler.frameAt(fadingLeft, fadingRight, x, l, r);
            const auto k = static_cast<std::size_t>(2 * i);
            mixed[k] = in * mixed[k] + out * l;
            mixed[k + 1] = in * mixed[k + 1] + out * r;
        }
    }

    // After a packet that ran short, the audio comes back with a fade rather than a click.
    for (std::int64_t i = 0; i < playable && resumeFade_ < kResumeFadeFrames; ++i, ++resumeFade_) {
        // The count is a member, so a fade that outlasts this packet goes on in the next.
        const float gain = rise(resumeFade_, kResumeFadeFrames);
        mixed[static_cast<std::size_t>(2 * i)] *= gain;
        mixed[static_cast<std::size_t>(2 * i + 1)] *= gain;
    }
    if (playable < kPacket) {
        // The audio before the gap fades out, more steeply when little of it is in this packet; when none
        // is, the last frame sent decays instead of stopping dead.
        const std::int64_t fade = std::min(playable, kShortFadeFrames);
        for (std::int64_t i = playable - fade; i < playable; ++i) {
            // The first faded frame keeps full gain and the last gets rise(1, fade). With only 20
            // playable frames the fade takes those 20 instead of 88.
            const float gain = rise(playable - i, fade);
            mixed[static_cast<std::size_t>(2 * i)] *= gain;
            mixed[static_cast<std::size_t>(2 * i + 1)] *= gain;
        }
        for (std::int64_t i = 0; playable == 0 && i < kShortFadeFrames; ++i) {
            // This writes kShortFadeFrames frames into `mixed`, so a packet must not be shorter
            // than that. The decay ends at 0, and further empty packets then stay silent.
            const float gain = 1.0f - rise(i + 1, kShortFadeFrames);
            mixed[static_cast<std::size_t>(2 * i)] = lastFrame_[0] * gain;
            mixed[static_cast<std::size_t>(2 * i + 1)] = lastFrame_[1] * gain;
        }
        resumeFade_ = 0;
    }
    // Kept after all the fades, so that a later decay starts at the level this packet really ended
    // on.
    lastFrame_ = {mixed[mixed.size() - 2], mixed[mixed.size() - 1]};

    for (std::size_t k = 0; k < packet.size(); ++k) packet[k] = toSample(mixed[k]);
    if (playable > 0) {
        // An empty packet leaves both marks as they were. A last position of 250.4 puts the read
        // mark at 251, the first frame that still counts as unread.
        lastPlayed_ = plan.position + static_cast<double>(playable - 1) * plan.step;
        readTo_.store(static_cast<std::int64_t>(std::floor(*lastPlayed_)) + 1, std::memory_order_relaxed);
    }
    count(1, playable < kPacket ? 1 : 0);
    return packet;
}

void AirPlayPacketSource::count(std::int64_t pulled, std::int64_t underruns) noexcept {
    packetsPulled_.fetch_add(pulled, std::memory_order_relaxed);
    if (underruns) underruns_.fetch_add(underruns, std::memory_order_relaxed);
}

// --- Nominal reading ------------------------------------------------------------------------------

AirPlayPacketPlan AirPlayPacketSource::nominalPlan() const noexcept {
    const double rate = inputRate_.load(std::memory_order_relaxed);
    // The step is input frames per stream frame: 48000 against 44100 is about 1.088. Before any
    // input it is 1.
    return {.position = cursor_, .step = (rate > 0 ? rate : RAOPAudio::sampleRate) / RAOPAudio::sampleRate};
}

AirPlayPacketSource::Packet AirPlayPacketSource::nextPacket() {
    const std::int64_t from = captureFrom_.load(std::memory_order_acquire);
    // Moves the cursor once for each new capture start; a capture already being read keeps its
    // place.
    if (from != cursorCapture_ && from != kIdle && from != kPending) {
        cursorCapture_ = from;
        cursor_ = static_cast<double>(from);
    }
    const AirPlayPacketPlan plan = nominalPlan();
    // Advances by a whole packet even if this one runs short, so the late audio is skipped and the
    // stream keeps its pace.
    cursor_ += kPacket * plan.step;
    return packet(plan);
}

bool AirPlayPacketSource::packetReady() {
    const std::int64_t from = captureFrom_.load(std::memory_order_acquire);
    if (from == kIdle || from == kPending) return false;
    AirPlayPacketPlan plan = nominalPlan();
    // Looks where nextPacket() would start after a new capture, without moving the cursor.
    if (from != cursorCapture_) plan.position = static_cast<double>(from);
    return holds(plan);
}

void AirPlayPacketSource::discard(std::int64_t outputFrames) {
    for (std::int64_t remaining = outputFrames; remaining >= kPacket; remaining -= kPacket) {
        // Making real packets keeps cursor and fades in step with the audio. It stops once nothing
        // unread is left, and a remainder shorter than a packet is not discarded.
        if (bufferedFrames() < 1) break;
        nextPacket();
    }
    // Lowered by the whole count even when fewer were made: the counter is only read for diagnostics.
    const std::int64_t pulled = packetsPulled_.load(std::memory_order_relaxed);
    packetsPulled_.store(std::max<std::int64_t>(pulled - outputFrames / kPacket, 0),
                         std::memory_order_relaxed);
}

// Resets plain fields that packet() and nextPacket() use, so it belongs on the queue that calls
// them. The pending mark is stored last: a tap that sees it also sees the cleared read mark.
void AirPlayPacketSource::beginCapture() noexcept {
    readTo_.store(kIdle, std::memory_order_relaxed);
    resumeFade_ = kFadeDone;
    lastPlayed_.reset();
    cursorCapture_ = kIdle;
    captureFrom_.store(kPending, std::memory_order_release);
}

void AirPlayPacketSource::endCapture() noexcept {
    // The tap's exchange expects the value it read before, so it cannot replace this mark with a
    // position.
    captureFrom_.store(kIdle, std::memory_order_release);
    readTo_.store(kIdle, std::memory_order_relaxed);
}

void AirPlayPacketSource::markSplice() noexcept {
    spliceRequested_.store(true, std::memory_order_release);
}

AirPlayPacketSource::Stats AirPlayPacketSource::stats() const noexcept {
    // Each counter is read by itself, so the four can stem from slightly different moments.
    return {framesPushed_.load(std::memory_order_relaxed), packetsPulled_.load(std::memory_order_relaxed),
            underruns_.load(std::memory_order_relaxed), framesDropped_.load(std::memory_order_relaxed)};
}

std::int64_t AirPlayPacketSource::bufferedFrames() const noexcept {
    const Held stored = held();
    const std::int64_t read = readTo_.load(std::memory_order_relaxed);
    // Counts from the later of the oldest stored frame and the read mark; a mark beyond the end
    // gives 0, not a negative count.
    return std::max<std::int64_t>(stored.to - std::max(stored.from, read), 0);
}

std::optional<double> AirPlayPacketSource::inputSampleRate() const noexcept {
    const double rate = inputRate_.load(std::memory_order_relaxed);
    // A rate of 0 means that no buffer has come yet.
    if (rate > 0) return rate;
    return std::nullopt;
}

}  // namespace fw
