// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <stdlib.h>

#include "CoreAudio/AudioBackend.hpp"
#include "CoreAudio/AudioBackendChoice.hpp"
#include "CoreAudio/HAL.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using ::testing::HasSubstr;
using Kind = AudioBackendChoice::Kind;

// No PipeWire daemon answers under this name, whatever runs on the machine.
class AudioBackendChoiceTest : public test::SimulatedHardwareTest {
protected:
    // Set in the constructor, the name is in place before SetUp and the test body run, and so
    // before a backend is chosen.
    AudioBackendChoiceTest() { setenv("PIPEWIRE_REMOTE", "ferrowave-test-no-daemon", 1); }
    ~AudioBackendChoiceTest() override { unsetenv("PIPEWIRE_REMOTE"); }

    // Asks the HAL itself, as a client would, so the count shows the devices that the chosen
    // backend really offers.
    static std::size_t deviceCount() {
        std::vector<AudioObjectID> devices;
        HAL::getProperty(kAudioObjectSystemObject, {HALSelector::devices}, devices);
        return devices.size();
    }
};

TEST_F(AudioBackendChoiceTest, WithoutADaemonTheProgramStartsOnTheDemonstrationHardwareAndSaysSo) {
    struct Case {
        std::optional<std::string_view> requested;
        bool isWarning;
        const char* says;
    };
    // No request and an explicit "pipewire" end in the same warning, as both wanted the daemon.
    // Asking for "simulated" gets what it asked for and is no warning, while an unknown name is
    // quoted back in one.
    const Case cases[] = {
        {std::nullopt, true, "kein PipeWire-Dienst erreichbar"},
        {"pipewire", true, "kein PipeWire-Dienst erreichbar"},
        {"simulated", false, "simulierte Hardware"},
        {"alsa", true, "FERROWAVE_AUDIO=alsa ist unbekannt"},
    };
    for (const Case& c : cases) {
        // Reset before every choice, so that no case builds on the hardware of the one before it.
        hardware.reset();
        const AudioBackendChoice choice = chooseAudioBackend(c.requested);
        EXPECT_EQ(choice.kind, Kind::simulated) << c.says;
        EXPECT_EQ(choice.isWarning, c.isWarning) << c.says;
        EXPECT_THAT(choice.message, HasSubstr(c.says));
        EXPECT_TRUE(AudioBackends::isSimulated());
        EXPECT_GT(deviceCount(), 0u) << c.says;
    }
}

}  // namespace
}  // namespace fw
