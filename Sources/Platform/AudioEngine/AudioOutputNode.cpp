// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/AudioOutputNode.hpp"

namespace fw {

AudioOutputNode::AudioOutputNode() : unit_(std::make_shared<AudioOutputUnit>()) {}

}  // namespace fw
