// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "HardwareCallMeter.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "CoreAudio/AudioBackend.hpp"

namespace fw::bench {

// Puts a counting wrapper in front of the current audio back end. Each override hands its call to
// counted(), which runs the same call on the wrapped back end, adds one to the call count and adds
// the elapsed time to a nanosecond total. A per-thread depth keeps calls made from within a
// counted call out of both figures. The meter's constructor installs the wrapper and keeps a raw
// pointer to it, through which the totals are read and cleared, so that pointer is good only while
// the wrapper stays installed.
class HardwareCallMeter::Forwarder final : public AudioBackend {
public:
    explicit Forwarder(AudioBackend& inner) : inner_(inner) {}

    // Atomic because calls arrive on any thread. The count goes up before a call and the time
    // after it, so a reader can see a call whose time is still to come.
    std::atomic<std::size_t> calls{0};
    std::atomic<std::int64_t> insideNs{0};

    // Defined before its uses: its return type is deduced.
    template <typename Call>
    auto counted(Call&& call) {
        // The outermost call on a thread finds 0 and goes on to be measured. A call nested in it
        // finds 1 or more and is only passed through, as its time already lies within the outer
        // one's.
        if (depth_++ > 0) {
            struct Leave {
                // Runs once the result of call() is made, and also when call() throws, so the
                // depth cannot stay raised.
                ~Leave() { --depth_; }
            } leave;
            return call();
        }
        calls.fetch_add(1, std::memory_order_relaxed);
        const auto began = std::chrono::steady_clock::now();
        struct Finish {
            Forwarder& self;
            std::chrono::steady_clock::time_point began;
            ~Finish() {
                // The destructor runs after the inner call has finished, which lets one return
                // statement serve any result type and still time the whole call.
                self.insideNs.fetch_add(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began)
                        .count(),
                    std::memory_order_relaxed);
                --depth_;
            }
        } finish{*this, began};
        return call();
    }

    // Per thread, so calls on two threads at once both count and their times add up, possibly to
    // more than the wall time. It is also shared by all forwarders: with one wrapped in another,
    // only the outer one counts.
    static inline thread_local int depth_ = 0;

    bool hasProperty(AudioObjectID o, const AudioObjectPropertyAddress& a) override {
        return counted([&] { return inner_.hasProperty(o, a); });
    }
    OSStatus isPropertySettable(AudioObjectID o, const AudioObjectPropertyAddress& a, bool& s) override {
        return counted([&] { return inner_.isPropertySettable(o, a, s); });
    }
    OSStatus getPropertyDataSize(AudioObjectID o, const AudioObjectPropertyAddress& a, std::uint32_t& size,
                                 const PropertyQualifier& q) override {
        return counted([&] { return inner_.getPropertyDataSize(o, a, size, q); });
    }
    OSStatus getPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, PropertyValue& v,
                             const PropertyQualifier& q) override {
        return counted([&] { return inner_.getPropertyData(o, a, v, q); });
    }
    OSStatus setPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, const PropertyValue& v) override {
        return counted([&] { return inner_.setPropertyData(o, a, v); });
    }
    OSStatus addPropertyListener(AudioObjectID o, const AudioObjectPropertyAddress& a, DispatchQueue& queue,
                                 const HAL::PropertyListener& l) override {
        // The listener is passed on unwrapped. Hardware calls it makes when run later, outside a
        // counted call, count as calls of their own.
        return counted([&] { return inner_.addPropertyListener(o, a, queue, l); });
    }
    OSStatus removePropertyListener(AudioObjectID o, const AudioObjectPropertyAddress& a, DispatchQueue& queue,
                                    const HAL::PropertyListener& l) override {
        return counted([&] { return inner_.removePropertyListener(o, a, queue, l); });
    }
    OSStatus createIOProcIDWithBlock(AudioObjectID d, HAL::AudioDeviceIOBlock block,
                                     AudioDeviceIOProcID& id) override {
        return counted([&] { return inner_.createIOProcIDWithBlock(d, std::move(block), id); });
    }
    OSStatus destroyIOProcID(AudioObjectID d, AudioDeviceIOProcID id) override {
        return counted([&] { return inner_.destroyIOProcID(d, id); });
    }
    OSStatus startDevice(AudioObjectID d, AudioDeviceIOProcID id) override {
        return counted([&] { return inner_.startDevice(d, id); });
    }
    OSStatus stopDevice(AudioObjectID d, AudioDeviceIOProcID id) override {
        return counted([&] { return inner_.stopDevice(d, id); });
    }
    OSStatus createAggregateDevice(const PlistDictionary& description, AudioObjectID& d) override {
        return counted([&] { return inner_.createAggregateDevice(description, d); });
    }
    OSStatus destroyAggregateDevice(AudioObjectID d) override {
        return counted([&] { return inner_.destroyAggregateDevice(d); });
    }
    OSStatus createProcessTap(const HAL::ProcessTapDescription& description, AudioObjectID& tap) override {
        return counted([&] { return inner_.createProcessTap(description, tap); });
    }
    OSStatus destroyProcessTap(AudioObjectID tap) override {
        return counted([&] { return inner_.destroyProcessTap(tap); });
    }
    void restartAudioServer() override {
        counted([&] {
            inner_.restartAudioServer();
            return 0;
        });
    }
    std::filesystem::path plugInFolder() override {
        return counted([&] { return inner_.plugInFolder(); });
    }
    std::optional<RunningApplications::Application> application(std::int32_t pid) override {
        return counted([&] { return inner_.application(pid); });
    }
    std::int32_t responsiblePID(std::int32_t pid) override {
        return counted([&] { return inner_.responsiblePID(pid); });
    }
    bool isAlive(std::int32_t pid) override {
        return counted([&] { return inner_.isAlive(pid); });
    }
    int privacyPreflight(std::string_view service) override {
        return counted([&] { return inner_.privacyPreflight(service); });
    }
    void privacyRequest(std::string_view service, std::function<void(bool)> completion) override {
        counted([&] {
            inner_.privacyRequest(service, std::move(completion));
            return 0;
        });
    }

    // Not owned: the wrapped back end has to outlive the forwarder.
    AudioBackend& inner_;
};

HardwareCallMeter::HardwareCallMeter() {
    // The current back end is fetched before the install, otherwise the forwarder would wrap
    // itself. The raw pointer is taken before the move, which leaves the unique_ptr empty.
    auto forwarder = std::make_unique<Forwarder>(AudioBackends::current());
    forwarder_ = forwarder.get();
    AudioBackends::install(std::move(forwarder));
}

HardwareCallMeter::~HardwareCallMeter() { AudioBackends::install(nullptr); }

void HardwareCallMeter::reset() {
    // Two separate stores, so reset while no hardware call is running: one in flight would lose
    // its count here and still add its time afterwards.
    forwarder_->calls = 0;
    forwarder_->insideNs = 0;
}

std::size_t HardwareCallMeter::calls() const { return forwarder_->calls.load(); }

std::chrono::nanoseconds HardwareCallMeter::inside() const {
    return std::chrono::nanoseconds(forwarder_->insideNs.load());
}

}  // namespace fw::bench
