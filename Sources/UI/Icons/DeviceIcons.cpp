// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Icons/DeviceIcons.hpp"

#include <QString>
#include <initializer_list>

namespace fw::DeviceIcons {
namespace {

// Picks a symbol name for an audio device by testing its transport, name and channels in a fixed
// order, where the first match wins. Names are lower-cased before the search, so the words passed
// in must be lower-case, and a word matches anywhere inside the name.
bool nameContains(const AudioDevice& device, std::initializer_list<const char*> words) {
    const QString name = QString::fromStdString(device.name).toLower();
    for (const char* word : words)
        if (name.contains(QString::fromUtf8(word))) return true;
    return false;
}

bool isVirtualish(const AudioDevice& device) {
    return device.transportType == HALTransport::virtualDevice ||
           nameContains(device, {"ferrowave", "blackhole", "aggregate", "loopback"});
}

}  // namespace

std::string_view outputSymbol(const AudioDevice& device) {
    // Tested first, so a virtual device named "Loopback Headphones" gets the squares, not the
    // headphones.
    if (isVirtualish(device)) return "square.on.square";
    if (device.transportType == HALTransport::airPlay) return "airplay.audio";
    if (device.transportType == HALTransport::hdmi || device.transportType == HALTransport::displayPort)
        return "tv.and.hifispeaker.fill";
    if (nameContains(device, {"kopfhörer", "headphone", "airpods", "pods"})) return "headphones";
    return "speaker.wave.2.fill";
}

std::string_view inputSymbol(const AudioDevice& device) {
    if (isVirtualish(device)) return "square.on.square";
    // Comes before the channel test; a capture device with input channels would otherwise show the
    // microphone.
    if (nameContains(device, {"elgato", "capture", "hdmi", "cam"})) return "cable.connector";
    if (device.inputChannels > 0) return "mic.fill";
    return "waveform";
}

}  // namespace fw::DeviceIcons
