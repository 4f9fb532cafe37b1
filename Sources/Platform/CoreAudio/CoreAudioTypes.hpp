// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

#include "Foundation/FourCC.hpp"

/// The vocabulary of the audio hardware layer: object ids, status codes, property addresses and the
/// buffer lists that I/O procedures receive. Codes and numbers are the platform's own, because the
/// program prints them ("(OSStatus <n>)") and compares them.
namespace fw {

using AudioObjectID = std::uint32_t;
using OSStatus = std::int32_t;

inline constexpr AudioObjectID kAudioObjectUnknown = 0;
inline constexpr AudioObjectID kAudioObjectSystemObject = 1;

/// Status codes of the hardware layer.
namespace HALStatus {
inline constexpr OSStatus noError = 0;
inline constexpr OSStatus notRunning = static_cast<OSStatus>(fourCC("stop"));
inline constexpr OSStatus unspecified = static_cast<OSStatus>(fourCC("what"));
inline constexpr OSStatus unknownProperty = static_cast<OSStatus>(fourCC("who?"));
inline constexpr OSStatus badPropertySize = static_cast<OSStatus>(fourCC("!siz"));
inline constexpr OSStatus illegalOperation = static_cast<OSStatus>(fourCC("nope"));
inline constexpr OSStatus badObject = static_cast<OSStatus>(fourCC("!obj"));
inline constexpr OSStatus badDevice = static_cast<OSStatus>(fourCC("!dev"));
inline constexpr OSStatus unsupportedOperation = static_cast<OSStatus>(fourCC("unop"));
inline constexpr OSStatus unsupportedFormat = static_cast<OSStatus>(fourCC("!dat"));
inline constexpr OSStatus paramError = -50;
}  // namespace HALStatus

/// Where a property lives: selector, scope and element. Element 0 is the main element, 1…n single
/// channels; the wildcards match any scope or element when listening.
struct AudioObjectPropertyAddress {
    std::uint32_t selector = 0;
    std::uint32_t scope = fourCC("glob");
    std::uint32_t element = 0;

    friend bool operator==(const AudioObjectPropertyAddress&, const AudioObjectPropertyAddress&) = default;
    friend auto operator<=>(const AudioObjectPropertyAddress&, const AudioObjectPropertyAddress&) = default;
};

namespace HALScope {
inline constexpr std::uint32_t global = fourCC("glob");
inline constexpr std::uint32_t input = fourCC("inpt");
inline constexpr std::uint32_t output = fourCC("outp");
inline constexpr std::uint32_t playThrough = fourCC("ptru");
inline constexpr std::uint32_t wildcard = fourCC("****");
}  // namespace HALScope

namespace HALElement {
inline constexpr std::uint32_t main = 0;
inline constexpr std::uint32_t wildcard = 0xFFFFFFFF;
}  // namespace HALElement

/// Property selectors the program uses.
namespace HALSelector {
// System object
inline constexpr std::uint32_t devices = fourCC("dev#");
inline constexpr std::uint32_t defaultOutputDevice = fourCC("dOut");
inline constexpr std::uint32_t defaultInputDevice = fourCC("dIn ");
inline constexpr std::uint32_t defaultSystemOutputDevice = fourCC("sOut");
inline constexpr std::uint32_t processObjectList = fourCC("prs#");
inline constexpr std::uint32_t translatePIDToProcessObject = fourCC("id2p");
inline constexpr std::uint32_t translateBundleIDToPlugIn = fourCC("bidp");
/// The device of a uid (the qualifier, a string); kAudioObjectUnknown when none has it.
inline constexpr std::uint32_t translateUIDToDevice = fourCC("uidd");
// Devices
inline constexpr std::uint32_t deviceUID = fourCC("uid ");
inline constexpr std::uint32_t name = fourCC("lnam");
inline constexpr std::uint32_t streamConfiguration = fourCC("slay");
inline constexpr std::uint32_t nominalSampleRate = fourCC("nsrt");
inline constexpr std::uint32_t availableNominalSampleRates = fourCC("nsr#");
inline constexpr std::uint32_t transportType = fourCC("tran");
inline constexpr std::uint32_t volumeScalar = fourCC("volm");
inline constexpr std::uint32_t mute = fourCC("mute");
inline constexpr std::uint32_t playThru = fourCC("thru");
inline constexpr std::uint32_t deviceIsRunningSomewhere = fourCC("gone");
inline constexpr std::uint32_t deviceIsAlive = fourCC("livn");
inline constexpr std::uint32_t bufferFrameSize = fourCC("fsiz");
inline constexpr std::uint32_t ioProcStreamUsage = fourCC("suse");
/// Ours, for Linux: which output channels one I/O procedure plays, one flag per channel of the device's
/// output streams in order (an IOProcStreamUsage whose flags are channels, qualified by the procedure). A
/// channel off carries silence: what the procedure writes there goes nowhere, and a hardware layer need
/// not keep a port for it. Settable; absent on a hardware layer that serves every channel alike.
inline constexpr std::uint32_t ioProcChannelUsage = fourCC("cuse");
/// Ours, for Linux: the kernel's device path of the hardware behind the device, as sysfs names it
/// ("/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3.2/1-3.2:1.0/sound/card2"); a string, absent for
/// devices without hardware of their own.
inline constexpr std::uint32_t sysfsPath = fourCC("sysp");
/// Ours, for Linux: how often the sound server scheduled the device's I/O without running it, so that
/// the hardware layer made the I/O anew; a UInt32 whose listeners hear it grow. Absent on a hardware
/// layer that never needs to.
inline constexpr std::uint32_t ioRecoveries = fourCC("iorc");
// Aggregate devices
inline constexpr std::uint32_t aggregateTapList = fourCC("tap#");
inline constexpr std::uint32_t aggregateComposition = fourCC("acom");
/// Ours, for Linux: the programs (bundle identifiers) the aggregate's owner takes through taps of their
/// own. A program of them that starts playing while the aggregate lives is held off its output from its
/// first stream on, so that it is never heard there, until a tap takes it — a few seconds at most. An
/// array of strings, settable; absent on a hardware layer that takes new programs without delay.
inline constexpr std::uint32_t aggregateAwaitedPrograms = fourCC("awpg");
// Process objects
inline constexpr std::uint32_t processPID = fourCC("ppid");
inline constexpr std::uint32_t processBundleID = fourCC("pbid");
inline constexpr std::uint32_t processIsRunning = fourCC("pir?");
}  // namespace HALSelector

/// Transport types of devices.
namespace HALTransport {
inline constexpr std::uint32_t builtIn = fourCC("bltn");
inline constexpr std::uint32_t usb = fourCC("usb ");
inline constexpr std::uint32_t virtualDevice = fourCC("virt");
inline constexpr std::uint32_t bluetooth = fourCC("blue");
inline constexpr std::uint32_t bluetoothLE = fourCC("blea");
inline constexpr std::uint32_t hdmi = fourCC("hdmi");
inline constexpr std::uint32_t displayPort = fourCC("dprt");
inline constexpr std::uint32_t airPlay = fourCC("airp");
inline constexpr std::uint32_t aggregate = fourCC("grup");
}  // namespace HALTransport

/// A closed range of sample rates; one value when minimum equals maximum.
struct AudioValueRange {
    double minimum = 0;
    double maximum = 0;

    friend bool operator==(const AudioValueRange&, const AudioValueRange&) = default;
};

/// One buffer of an I/O buffer list: interleaved 32-bit float frames of `numberChannels` channels.
/// `data` is null for a stream that is switched off for the procedure receiving the list.
struct AudioBuffer {
    std::uint32_t numberChannels = 0;
    std::uint32_t dataByteSize = 0;
    void* data = nullptr;
};

/// The buffers an I/O procedure receives, one per stream, in stream order.
struct AudioBufferList {
    std::uint32_t numberBuffers = 0;
    AudioBuffer* buffers = nullptr;
};

/// When a buffer's first frame is captured or played: the device's sample time and the host time.
struct AudioTimeStamp {
    double sampleTime = 0;
    std::uint64_t hostTime = 0;
};

}  // namespace fw
