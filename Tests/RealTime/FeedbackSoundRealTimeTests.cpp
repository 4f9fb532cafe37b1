// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/Shell/FeedbackSound.hpp"
#include "App/Shell/FeedbackSoundOutput.hpp"
#include "RealTime/RealTimeTest.hpp"

namespace fw {
namespace {

using Event = AppSoundFeedback::Event;

class FeedbackSoundRealTimeTest : public test::RealTimeTest {
protected:
    FeedbackSoundRealTimeTest() {
        addDevice(outputDevice("speakers"));
        addDevice(outputDevice("headphones"));
        hardware.setDefaultOutputDevice("speakers");
    }

    static std::shared_ptr<const FeedbackSound::Sound> sound(Event event) {
        auto decoded = FeedbackSound::decodeWav(FeedbackSound::synthesize(event));
        decoded->volume = FeedbackSound::recipe(event).volume;
        return std::make_shared<const FeedbackSound::Sound>(std::move(*decoded));
    }

    /// Whether the device has played a sound since its peak was reset: the event itself, which a busy
    /// machine may let the test look for only after the sound has ended.
    bool heardOn(std::string_view uid) const { return hardware.playedPeak(uid, 0) > 0.01f; }
};

// Sounds restarted and mixed from the main thread while the device's own thread plays them, and the
// default output moving under them.
TEST_F(FeedbackSoundRealTimeTest, PlaysRestartsAndFollowsTheDefaultOutputWhileTheDeviceRuns) {
    FeedbackSoundOutput output;
    const auto sounds = {sound(Event::cableConnected), sound(Event::cableDisconnected), sound(Event::volumeChanged)};
    const auto playAll = [&] {
        int event = 0;
        for (const auto& s : sounds) output.play(static_cast<Event>(event++), s);
    };
    // A burst of restarts on each default output in turn, heard there while it plays.
    for (const char* uid : {"speakers", "headphones", "speakers"}) {
        hardware.setDefaultOutputDevice(uid);
        hardware.resetPlayedPeak(uid);
        for (int i = 0; i < 20; ++i) playAll();
        EXPECT_TRUE(waitUntil([&] { return heardOn(uid); })) << uid;
    }
}

}  // namespace
}  // namespace fw
