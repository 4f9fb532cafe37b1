// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CoreAudio/HAL.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw::test {

/// An I/O procedure that records what its cycles deliver and can play a constant.
struct RecordingProc {
    // What one input buffer looked like in one cycle. Only these figures are kept, as the buffers
    // belong to the I/O cycle.
    struct Stream {
        std::uint32_t channels;
        bool hasData;
        // Largest absolute sample over the stream's interleaved channels; 0 if there was no data.
        float peak;
    };
    // One entry per cycle, each with one Stream per input buffer in buffer order.
    std::vector<std::vector<Stream>> cycles;
    float playValue = 0;  // written to every output sample
    AudioDeviceIOProcID id = 0;
    AudioObjectID device = kAudioObjectUnknown;

    // Must come before start() and stop(), which use the device and id stored here. The block
    // captures this object's address, so it must stay in place for as long as the procedure can
    // run.
    void create(AudioObjectID onDevice) {
        device = onDevice;
        ASSERT_EQ(HAL::createIOProcIDWithBlock(
                      device,
                      [this](const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
                             AudioBufferList* out, const AudioTimeStamp*) {
                          std::vector<Stream> streams;
                          for (std::uint32_t k = 0; k < in->numberBuffers; ++k) {
                              const AudioBuffer& b = in->buffers[k];
                              float peak = 0;
                              const auto* samples = static_cast<const float*>(b.data);
                              // A switched-off stream has a null data pointer, hence the test in
                              // the condition. Samples are 4-byte floats, so the byte size divided
                              // by 4 counts them across the channels.
                              for (std::uint32_t i = 0; samples && i < b.dataByteSize / 4; ++i)
                                  peak = std::max(peak, std::fabs(samples[i]));
                              streams.push_back({b.numberChannels, b.data != nullptr, peak});
                          }
                          cycles.push_back(streams);
                          for (std::uint32_t k = 0; k < out->numberBuffers; ++k) {
                              auto* samples = static_cast<float*>(out->buffers[k].data);
                              for (std::uint32_t i = 0; i < out->buffers[k].dataByteSize / 4; ++i)
                                  samples[i] = playValue;
                          }
                      },
                      id),
                  HALStatus::noError);
    }
    void start() { ASSERT_EQ(HAL::startDevice(device, id), HALStatus::noError); }
    void stop() { ASSERT_EQ(HAL::stopDevice(device, id), HALStatus::noError); }
};

class SimulatedIOTest : public SimulatedHardwareTest {
protected:
    // Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failure
    // the caller gets whatever id the call left.
    AudioObjectID makeAggregate(PlistDictionary description) {
        AudioObjectID id = kAudioObjectUnknown;
        EXPECT_EQ(HAL::createAggregateDevice(description, id), HALStatus::noError);
        return id;
    }

    // Keeps order and duplicates, since both shape the aggregate's streams.
    static PlistArray subdevices(std::initializer_list<const char*> uids) {
        PlistArray list;
        for (const char* uid : uids) list.push_back(PlistDictionary{{"uid", uid}});
        return list;
    }

    // Returns the UUID and not the object id, because an aggregate's "taps" list refers to taps by
    // uid.
    std::string makeTap(HAL::ProcessTapDescription description) {
        AudioObjectID tap = 0;
        EXPECT_EQ(HAL::createProcessTap(description, tap), HALStatus::noError);
        return description.uuid.uuidString();
    }
};

}  // namespace fw::test
