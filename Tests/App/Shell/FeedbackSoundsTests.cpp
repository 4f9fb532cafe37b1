// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "App/Shell/FeedbackSound.hpp"
#include "App/Shell/FeedbackSoundOutput.hpp"
#include "App/Shell/FeedbackSounds.hpp"
#include "CoreAudio/HAL.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

using Event = AppSoundFeedback::Event;

// Joins four bytes, lowest first. A byte is promoted to int before it is shifted, so the top one
// is cast to unsigned; a value of 0x80 or more would otherwise be shifted into the sign bit. The
// caller must make sure that `at + 3` lies inside the data.
std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& d, std::size_t at) { return d[at] | d[at + 1] << 8; }
std::string tag(const std::vector<std::uint8_t>& d, std::size_t at) { return std::string(d.begin() + at, d.begin() + at + 4); }

// `bytes` is the size of the whole file: a 44-byte header, then two bytes a sample. For
// cableConnected that is (7540 − 44) / 2 = 3748 samples, about 85 ms at 44100 Hz.
struct SynthesisCase {
    Event event;
    std::size_t bytes;
    std::array<std::int16_t, 5> firstSamples;
};

TEST(FeedbackSoundSynthesis, EachEventIsAFixedWavFileWithTheTableSamples) {
    const SynthesisCase cases[] = {
        {Event::cableConnected, 7540, {-2267, -2255, 268, 4369, 3312}},
        {Event::cableDisconnected, 8422, {-2616, -3247, -959, 3188, 1433}},
        {Event::volumeChanged, 2866, {-959, -624, 743, 2721, 2448}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        const auto wav = FeedbackSound::synthesize(c.event);
        // The size has to be asserted first, as the reads below index up to byte 53 without a
        // bounds check.
        ASSERT_EQ(wav.size(), c.bytes);
        EXPECT_EQ(tag(wav, 0), "RIFF");
        EXPECT_EQ(le32(wav, 4), c.bytes - 8);
        EXPECT_EQ(tag(wav, 8), "WAVE");
        EXPECT_EQ(tag(wav, 12), "fmt ");
        EXPECT_EQ(le32(wav, 16), 16u);
        EXPECT_EQ(le16(wav, 20), 1);
        EXPECT_EQ(le16(wav, 22), 1);
        EXPECT_EQ(le32(wav, 24), 44100u);
        // Bytes per second: 44100 frames of one channel with two bytes each.
        EXPECT_EQ(le32(wav, 28), 88200u);
        EXPECT_EQ(le16(wav, 32), 2);
        EXPECT_EQ(le16(wav, 34), 16);
        EXPECT_EQ(tag(wav, 36), "data");
        EXPECT_EQ(le32(wav, 40), c.bytes - 44);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(static_cast<std::int16_t>(le16(wav, 44 + 2 * i)), c.firstSamples[i]) << "sample " << i;
        EXPECT_EQ(FeedbackSound::synthesize(c.event), wav) << "the noise starts from the same seed every time";
    }
}

// Builds a WAV file at 48000 Hz around the given sample bytes, with any format, channel count and
// sample size, so that refused combinations can be made too. The RIFF size field stays zero; the
// decoder accepts the valid files below all the same, so its result does not hang on that field.
std::vector<std::uint8_t> wavFile(int format, int channels, int bits, std::vector<std::uint8_t> data) {
    std::vector<std::uint8_t> out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(static_cast<std::uint32_t>(format), 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(48000, 4);
    put(48000u * channels * bits / 8, 4);
    // Whole bytes per frame: stereo with 24 bits gives 6, while mono with 12 bits is cut down to
    // 1.
    put(static_cast<std::uint32_t>(channels * bits / 8), 2);
    put(static_cast<std::uint32_t>(bits), 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(FeedbackSoundDecoding, ReadsPcmAndFloatFilesMixedToMonoAndRefusesTheRest) {
    const auto synthesized = FeedbackSound::decodeWav(FeedbackSound::synthesize(Event::cableConnected));
    ASSERT_TRUE(synthesized);
    EXPECT_EQ(synthesized->sampleRate, 44100);
    ASSERT_EQ(synthesized->samples.size(), 3748u);
    EXPECT_FLOAT_EQ(synthesized->samples[0], -2267 / 32768.0f);

    // 24-bit stereo: (+0.5, −0.25) per frame mixes to +0.125.
    const auto stereo24 = FeedbackSound::decodeWav(wavFile(1, 2, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xE0}));
    // The bytes are little-endian: 00 00 40 is 0x400000, and 4194304 / 8388608 = 0.5; 00 00 E0 has
    // its sign bit set and is −2097152 / 8388608 = −0.25. Six bytes make one stereo frame, hence
    // one mono sample.
    ASSERT_TRUE(stereo24);
    EXPECT_EQ(stereo24->sampleRate, 48000);
    ASSERT_EQ(stereo24->samples.size(), 1u);
    EXPECT_FLOAT_EQ(stereo24->samples[0], 0.125f);

    auto truncated = FeedbackSound::synthesize(Event::volumeChanged);
    // The data header ends at byte 44 and still announces 2822 bytes, of which 56 are left.
    truncated.resize(100);
    EXPECT_FALSE(FeedbackSound::decodeWav(truncated)) << "a data chunk longer than the file";
    EXPECT_FALSE(FeedbackSound::decodeWav(wavFile(2, 1, 16, {0, 0}))) << "compressed formats";
    EXPECT_FALSE(FeedbackSound::decodeWav(wavFile(1, 1, 12, {0, 0}))) << "odd sample sizes";
    EXPECT_FALSE(FeedbackSound::decodeWav(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}));
}

// Stands in for the audio device. It keeps the shared pointers themselves, so a test can tell a
// reused sound from an equal one made again.
class RecordingOutput final : public FeedbackSounds::Output {
public:
    void play(Event event, std::shared_ptr<const FeedbackSound::Sound> sound) override {
        played.push_back(event);
        sounds.push_back(std::move(sound));
    }
    std::vector<Event> played;
    std::vector<std::shared_ptr<const FeedbackSound::Sound>> sounds;
};

// `sounds` is built from `output` and `resources`, and members are initialised in the order they
// are declared, so it has to stay last.
class FeedbackSoundsTest : public ::testing::Test {
protected:
    std::filesystem::path resources = test::testHome() / "Sounds";
    RecordingOutput output;
    FeedbackSounds sounds{output, UserDefaults::standard(), resources};
};

TEST_F(FeedbackSoundsTest, EachEventKeepsItsOwnMinimumGap) {
    struct Step {
        int atMs;
        Event event;
        bool heard;
    };
    // The volume tick accepted at 0 refuses the one at 50 and lets 75 pass, so a refused event
    // does not start the gap anew; counted from 50 it would last until 125. The cable event
    // accepted at 50 is refused at 89 and heard at 90, a gap of 40 ms.
    const Step steps[] = {
        {0, Event::volumeChanged, true},
        {50, Event::volumeChanged, false},  // within 75 ms of the last accepted tick
        {50, Event::cableConnected, true},  // another event is not held back
        {75, Event::volumeChanged, true},   // exactly the gap plays
        {89, Event::cableConnected, false},
        {90, Event::cableConnected, true},
        {100, Event::cableDisconnected, true},
    };
    int now = 0;
    std::vector<Event> expected;
    for (const Step& step : steps) {
        // Times in the table must not decrease, because only the difference to the previous step
        // is advanced; two steps at 50 advance by zero.
        VirtualTime::advance(std::chrono::milliseconds(step.atMs - now));
        now = step.atMs;
        sounds.play(step.event);
        if (step.heard) expected.push_back(step.event);
    }
    EXPECT_EQ(output.played, expected);
}

TEST_F(FeedbackSoundsTest, SwitchedOffIsSilentAndRecordsNothing) {
    UserDefaults::standard().set(FeedbackSounds::enabledKey, false);
    sounds.play(Event::volumeChanged);
    EXPECT_TRUE(output.played.empty());

    UserDefaults::standard().set(FeedbackSounds::enabledKey, true);
    // Virtual time has not moved since the refused call, so a gap recorded there would silence
    // this one.
    sounds.play(Event::volumeChanged);  // no gap was recorded while switched off
    EXPECT_EQ(output.played, std::vector<Event>{Event::volumeChanged});
}

TEST_F(FeedbackSoundsTest, CableEventsPreferTheirResourceFileTheVolumeTickNever) {
    // The bytes 00 40 are 0x4000, and 16384 / 32768 = 0.5. A single sample cannot be mistaken for
    // a synthesised sound of thousands.
    FileIO::writeAtomically(resources / "cable-connect.wav", wavFile(1, 1, 16, {0x00, 0x40}));
    FileIO::writeAtomically(resources / "volume-changed.wav", wavFile(1, 1, 16, {0x00, 0x40}));
    sounds.play(Event::cableConnected);
    sounds.play(Event::cableDisconnected);
    sounds.play(Event::volumeChanged);
    ASSERT_EQ(output.sounds.size(), 3u);

    EXPECT_EQ(output.sounds[0]->samples, std::vector<float>{0.5f});
    EXPECT_FLOAT_EQ(output.sounds[0]->volume, 0.34f);
    EXPECT_EQ(output.sounds[1]->samples.size(), 4189u) << "no file: synthesised";
    EXPECT_FLOAT_EQ(output.sounds[1]->volume, 0.34f);
    EXPECT_EQ(output.sounds[2]->samples.size(), 1411u);
    EXPECT_FLOAT_EQ(output.sounds[2]->volume, 0.22f);

    // Moves past the minimum gap of the first cableConnected, which would otherwise swallow this
    // call and leave no fourth entry to read.
    VirtualTime::advance(fromSeconds(1));
    sounds.play(Event::cableConnected);
    // Comparing shared pointers compares addresses, so equal samples in a second object would fail
    // here.
    EXPECT_EQ(output.sounds[3], output.sounds[0]) << "a sound is made once and reused";
}

class FeedbackSoundOutputTest : public test::SimulatedHardwareTest {
protected:
    // Members are built before this body runs, so `output` already exists when the devices are
    // added and the default is set. It has to find its device later, when a sound is played.
    FeedbackSoundOutputTest() {
        addDevice(outputDevice("speakers"));
        addDevice(outputDevice("headphones"));
        hardware.setDefaultOutputDevice("speakers");
    }

    // The volume is set between decoding and sharing, as the shared sound is const from then on.
    static std::shared_ptr<const FeedbackSound::Sound> click() {
        auto sound = FeedbackSound::decodeWav(FeedbackSound::synthesize(Event::cableConnected));
        sound->volume = 0.34f;
        return std::make_shared<const FeedbackSound::Sound>(std::move(*sound));
    }

    // Largest magnitude on one channel over the last `seconds`, counted at 48000 frames a second.
    // The window decides which earlier sounds are taken in, so callers keep it no longer than the
    // time since the moment they care about.
    float peak(std::string_view uid, std::uint32_t channel, double seconds) const {
        const auto played = hardware.recentOutput(uid, channel, static_cast<std::size_t>(seconds * 48000));
        float peak = 0;
        for (float s : played) peak = std::max(peak, std::abs(s));
        return peak;
    }

    FeedbackSoundOutput output;
};

TEST_F(FeedbackSoundOutputTest, TheSoundIsHeardOnEveryChannelOfTheDefaultOutputAtItsVolume) {
    const auto sound = click();
    // Compares magnitudes, but the element found keeps its sign, hence the abs() below.
    const float loudest = *std::max_element(sound->samples.begin(), sound->samples.end(),
                                            [](float a, float b) { return std::abs(a) < std::abs(b); });
    output.play(Event::cableConnected, sound);
    VirtualTime::advance(fromSeconds(0.3));

    for (std::uint32_t channel : {0u, 1u}) {
        EXPECT_NEAR(peak("speakers", channel, 0.3), std::abs(loudest) * 0.34f, 0.02f) << "channel " << channel;
    }
    EXPECT_EQ(peak("headphones", 0, 0.3), 0.0f);

    // After a quiet second the output lets go of the device; the next sound starts it again elsewhere.
    VirtualTime::advance(fromSeconds(2));
    hardware.setDefaultOutputDevice("headphones");
    output.play(Event::cableConnected, sound);
    VirtualTime::advance(fromSeconds(0.3));
    // The window of 0.3 s starts at the second play, so the first sound on the speakers, over two
    // seconds back, does not count.
    EXPECT_GT(peak("headphones", 0, 0.3), 0.05f);
    EXPECT_EQ(peak("speakers", 0, 0.3), 0.0f);
}

TEST_F(FeedbackSoundOutputTest, PlayingAgainRestartsTheSoundFromItsBeginning) {
    const auto sound = click();
    output.play(Event::cableConnected, sound);
    VirtualTime::advance(fromSeconds(0.04));
    output.play(Event::cableConnected, sound);
    VirtualTime::advance(fromSeconds(0.3));

    // The click decays within a few milliseconds; its restart brings a second onset at full strength
    // about 40 ms (one device cycle either way) after the first.
    const auto played = hardware.recentOutput("speakers", 0, static_cast<std::size_t>(0.34 * 48000));
    // The window of 0.34 s spans both plays, 0.04 s plus 0.3 s. Strong samples are measured
    // against the loudest one in it, so the search does not depend on the playback volume.
    float loudest = 0;
    for (float s : played) loudest = std::max(loudest, std::abs(s));
    const auto strong = [&](float s) { return std::abs(s) > 0.6f * loudest; };
    const auto first = std::find_if(played.begin(), played.end(), strong);
    ASSERT_NE(first, played.end());
    // Skips 1000 frames, about 21 ms, to get past the rest of the first onset, whose own strong
    // samples would otherwise be found again.
    const auto second = std::find_if(first + 1000, played.end(), strong);
    ASSERT_NE(second, played.end()) << "no second onset";
    // 40 ms at 48000 Hz are 1920 frames. The tolerance is one cycle of 512 frames plus 100 for
    // where in the onset the threshold is crossed.
    EXPECT_NEAR(static_cast<double>(second - first), 1920, 512 + 100);
}

// The program's output outlives the hardware layer, which goes with the process: once closed it has let
// go of the device, and a sound asked for later (a store confirming a gesture as the program ends) is
// not played.
TEST_F(FeedbackSoundOutputTest, ClosedItHoldsNoDeviceAndStartsNoSound) {
    AudioObjectID speakers = kAudioObjectUnknown;
    // Looks up the object id of the default output, which the running state is asked of below.
    ASSERT_EQ(HAL::getProperty(kAudioObjectSystemObject, {HALSelector::defaultOutputDevice}, speakers),
              HALStatus::noError);
    const auto running = [&] {
        // A failed read leaves zero and looks like a stopped device; the check for 1 before
        // closing shows that the read works.
        std::uint32_t value = 0;
        HAL::getProperty(speakers, {HALSelector::deviceIsRunningSomewhere}, value);
        return value;
    };
    output.play(Event::cableConnected, click());
    VirtualTime::advance(fromSeconds(0.05));
    ASSERT_EQ(running(), 1u);

    output.close();
    // Runs work that is already due before the state is read, without moving the time on by a set
    // amount.
    VirtualTime::runPending();
    EXPECT_EQ(running(), 0u);

    output.play(Event::cableConnected, click());
    VirtualTime::advance(fromSeconds(0.3));
    EXPECT_EQ(running(), 0u);
    // 0.25 s lies within the 0.3 s since the second play, so what was heard before closing stays
    // out of the window.
    EXPECT_EQ(peak("speakers", 0, 0.25), 0.0f);
}

}  // namespace
}  // namespace fw
