// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/FeedbackSound.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace fw::FeedbackSound {
namespace {

using Event = AppSoundFeedback::Event;

// At 44.1 kHz the 3748 samples last about 85 ms. The three levels add up to 0.23 + 0.08 + 0.13 =
// 0.44, so the sum stays clear of full scale; the volume of 0.34 comes on top at playback.
constexpr Recipe cableConnected{3748, 0.23, 620, 0.08, 1240, 42, 0.13, 105, 0.34f, std::chrono::milliseconds(40),
                                "cable-connect.wav"};
constexpr Recipe cableDisconnected{4189, 0.22, 390, 0.07, 780, 36, 0.15, 92, 0.34f, std::chrono::milliseconds(40),
                                   "cable-disconnect.wav"};
// Lasts about 32 ms, well inside its 75 ms gap, so one tick has ended before the next may start.
// The overtone amplitude of 0 silences the second sine, and the empty name means no file is looked
// for.
constexpr Recipe volumeChanged{1411, 0.12, 1450, 0, 0, 115, 0.055, 150, 0.22f, std::chrono::milliseconds(75), ""};

// "FWSF" in ASCII: every synthesis starts its noise here, so a sound is the same in every run.
constexpr std::uint32_t noiseSeed = 0x46575346;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Lowest byte first, whatever the host's byte order: 44100 (0xAC44) becomes 44 AC 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

// The array of five holds four letters and the terminating zero, which is not written.
void putTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Does no bounds check: the caller makes sure that four bytes exist at `at`. Each byte is widened
// to unsigned before its shift, so a top byte of 0x80 or more never reaches an int's sign bit.
std::uint32_t read32(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
           static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

std::uint16_t read16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

// Checks the bounds itself, so a file too short for the tag, even an empty one, simply does not
// match.
bool tagAt(std::span<const std::uint8_t> d, std::size_t at, const char (&tag)[5]) {
    return at + 4 <= d.size() && std::memcmp(d.data() + at, tag, 4) == 0;
}

// One sample of the data chunk as a float in ±1.
float sampleAt(const std::uint8_t* p, int format, int bits) {
    if (format == 3) {
        float f;
        // Copied rather than cast, because a sample may start at any address. NaN and infinities
        // then become silence, since clamping would let a NaN through into the mix.
        std::memcpy(&f, p, 4);
        return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
        // 8-bit WAV samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about
        // 0.99.
        case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16: return static_cast<std::int16_t>(p[0] | p[1] << 8) / 32768.0f;
        case 24: {
            std::int32_t v = p[0] | p[1] << 8 | p[2] << 16;
            // Extends the sign of the 24-bit value by hand: 0xFFFFFF becomes -1 and 0x800000
            // becomes -8388608, which is -1.0 after the division.
            if (v & 0x800000) v -= 0x1000000;
            return static_cast<float>(v) / 8388608.0f;
        }
        // Only 32-bit samples arrive here, as decodeWav() admits no other PCM width. The division
        // is done in double, so rounding to float happens once, at the end.
        default: {
            const auto v = static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
            return static_cast<float>(v / 2147483648.0);
        }
    }
}

}  // namespace

const Recipe& recipe(Event event) {
    switch (event) {
        case Event::cableConnected: return cableConnected;
        case Event::cableDisconnected: return cableDisconnected;
        case Event::volumeChanged: break;
    }
    // volumeChanged is returned after the switch, so every path returns a recipe. The reference is
    // to a constant and stays valid for the whole run.
    return volumeChanged;
}

std::vector<std::int16_t> synthesizeSamples(Event event) {
    const Recipe& r = recipe(event);
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(r.samples));
    std::uint32_t state = noiseSeed;
    constexpr double twoPi = 2 * std::numbers::pi;
    for (int i = 0; i < r.samples; ++i) {
        const double t = i / sampleRate;
        // Advanced before use, so the seed itself is never a sample. The state is local to the
        // call, which keeps one event's noise independent of what was synthesised before.
        state = state * 1664525u + 1013904223u;  // modulo 2^32 by unsigned wrap-around
        const double noise = static_cast<std::int32_t>(state) / 2147483647.0;
        const double tone = r.toneAmplitude * std::sin(twoPi * r.toneFrequency * t) +
                            r.overtoneAmplitude * std::sin(twoPi * r.overtoneFrequency * t);
        // The noise fades faster than the tone in all three recipes, leaving a click that gives
        // way to a pitch. For cableConnected after 10 ms the tone is at about 66 % and the noise
        // at 35 %.
        const double x = tone * std::exp(-r.toneDecay * t) + r.noiseLevel * noise * std::exp(-r.noiseDecay * t);
        // Limits the result to -32767..32767 before the cast, which would be undefined for a
        // double outside the range of the target type: 0.5 becomes 16384, and anything from 1 up
        // becomes 32767.
        const double v = x < 1 ? std::round(32767 * std::max(x, -1.0)) : 32767;
        samples.push_back(static_cast<std::int16_t>(v));
    }
    return samples;
}

std::vector<std::uint8_t> synthesize(Event event) {
    const auto samples = synthesizeSamples(event);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own eight bytes of tag and length. For cableConnected the data
    // takes 7496 bytes, the file 7540, and this field says 7532.
    put32(out, dataBytes + 36);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);      // integer PCM
    put16(out, 1);      // mono
    // Has to agree with sampleRate, at which the samples were computed; the byte rate after it is
    // this times the two bytes of a frame.
    put32(out, 44100);
    put32(out, 88200);  // bytes per second
    put16(out, 2);      // bytes per frame
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (const std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

std::optional<Sound> decodeWav(std::span<const std::uint8_t> file) {
    if (!tagAt(file, 0, "RIFF") || !tagAt(file, 8, "WAVE")) return std::nullopt;
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::span<const std::uint8_t> data;
    // Walk the chunks; each is padded to an even length.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = read32(file, at + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps `body` within the file, so the subtraction cannot wrap, while
        // adding `size` to `body` first could where size_t is 32 bits. A chunk that claims more
        // than is left rejects the whole file.
        if (size > file.size() - body) return std::nullopt;
        // A shorter format chunk is passed over like an unknown one; `format` then stays 0 and the
        // check after the loop refuses the file.
        if (tagAt(file, at, "fmt ") && size >= 16) {
            format = read16(file, body);
            channels = read16(file, body + 2);
            rate = read32(file, body + 4);
            bits = read16(file, body + 14);
            // The size of 26 guarantees that the two bytes at offset 24 belong to this chunk.
            if (format == 0xFFFE && size >= 26) format = read16(file, body + 24);  // extensible: its sub-format
        } else if (tagAt(file, at, "data")) {
            data = file.subspan(body, size);
        }
        at = body + size + (size & 1);
    }
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = format == 3 && bits == 32;
    // Past this point the frame size cannot be zero, so the divisions by it and by the channel
    // count are sound.
    if (!(pcm || floats) || channels < 1 || rate == 0 || data.empty()) return std::nullopt;

    const std::size_t frameBytes = static_cast<std::size_t>(channels) * (bits / 8);
    Sound sound;
    sound.sampleRate = rate;
    sound.samples.reserve(data.size() / frameBytes);
    // An incomplete last frame is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2
    // samples.
    for (std::size_t at = 0; at + frameBytes <= data.size(); at += frameBytes) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += sampleAt(data.data() + at + c * (bits / 8), format, bits);
        // The average, not the sum, keeps the mono sample within ±1. The volume is left at its
        // default for the caller to set.
        sound.samples.push_back(sum / channels);
    }
    return sound;
}

}  // namespace fw::FeedbackSound
