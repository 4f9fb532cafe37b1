// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "HID/HidapiHIDSystem.hpp"

#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <thread>

namespace fw {
namespace {

// Provides HID access on Linux. enumerate() merges hidapi's listing into one entry per device node
// and adds what udev knows of it, open() wraps a hidapi handle in a connection, and watch() wraps
// a udev monitor. Each connection and each watch owns a thread that makes its callbacks; the
// destructor stops and joins that thread before releasing the handles it uses. For that reason
// neither may be destroyed from inside its own callback, where the thread would have to join
// itself.
std::optional<std::string> utf8(const wchar_t* text) {
    if (!text || !*text) return std::nullopt;
    std::string out;
    for (; *text; ++text) {
        // wchar_t has 32 bits on Linux, so each element is a whole code point and no surrogate
        // pairs need joining.
        const auto c = static_cast<std::uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes, for example U+00E9: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits
            // 0x29 give 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            // Four bytes reach up to U+10FFFF; larger values match no branch and are left out of
            // the text.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/// Reads one device's input reports on a thread of its own until it goes.
class HidapiConnection final : public HIDConnection {
public:
    HidapiConnection(hid_device* device, HIDSystem::ConnectionCallbacks callbacks)
        : device_(device), reader_([this, callbacks = std::move(callbacks)] { read(callbacks); }) {}

    // The order matters: the reader uses device_ until it is joined, so the handle is closed last.
    // The join can wait for a read time-out of 100 ms, or for a callback still running.
    ~HidapiConnection() override {
        stop_.store(true, std::memory_order_relaxed);
        reader_.join();
        hid_close(device_);
    }

    IOReturn write(std::span<const std::uint8_t> report) override {
        // hidapi takes the report id first: 0 for a device without numbered reports.
        std::vector<unsigned char> bytes(report.size() + 1, 0);
        // Byte 0 stays zero as the report id, so a report {1, 2} goes out as {0, 1, 2}.
        std::copy(report.begin(), report.end(), bytes.begin() + 1);
        // Cleared first so that a failure that sets no errno is reported as EIO and not as some
        // older, unrelated error.
        errno = 0;
        if (hid_write(device_, bytes.data(), bytes.size()) < 0) return IOReturnCode::fromErrno(errno ? errno : EIO);
        return IOReturnCode::success;
    }

private:
    void read(const HIDSystem::ConnectionCallbacks& callbacks) {
        std::vector<unsigned char> buffer(4096);
        // A short time-out keeps the thread answering to stop; reports are read as soon as they come.
        while (!stop_.load(std::memory_order_relaxed)) {
            errno = 0;
            // Gives the number of bytes read, 0 when the time-out passes without a report, and a
            // negative value on failure.
            const int n = hid_read_timeout(device_, buffer.data(), buffer.size(), 100);
            if (n > 0 && callbacks.report) callbacks.report({buffer.begin(), buffer.begin() + n});
            if (n < 0) {
                // The thread ends after the first failure, so this callback runs at most once per
                // connection. The connection object still has to be destroyed to join the thread
                // and close the handle.
                if (callbacks.failed) callbacks.failed(IOReturnCode::fromErrno(errno ? errno : EIO));
                return;
            }
        }
    }

    hid_device* device_;
    std::atomic<bool> stop_{false};
    // Declared last, because members are initialised in order of declaration and the thread uses
    // device_ and stop_ from its start.
    std::thread reader_;
};

/// Listens to the kernel's hidraw device events (after udev has applied its rules) on a thread, with
/// a udev context of its own (a context serves one thread).
class UdevWatch final : public HIDWatch {
public:
    // Takes over the context, the monitor and the wake descriptor; the destructor releases all
    // three.
    UdevWatch(udev* context, udev_monitor* monitor, int wake, std::function<void()> changed)
        : context_(context),
          monitor_(monitor),
          wake_(wake),
          thread_([this, changed = std::move(changed)] { run(changed); }) {}

    ~UdevWatch() override {
        const std::uint64_t one = 1;
        // Makes the wake descriptor readable, which ends a poll that otherwise waits without a
        // time limit.
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        thread_.join();
        ::close(wake_);
        udev_monitor_unref(monitor_);
        udev_unref(context_);
    }

private:
    void run(const std::function<void()>& changed) {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wake_, POLLIN, 0}};
        while (::poll(fds, 2, -1) >= 0 || errno == EINTR) {
            // Checked before the device events, so a stop request wins over events still waiting
            // and no further callback is made.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            // The event's details are dropped: the callback learns only that something changed.
            // The device must be received all the same, to take the event off the socket.
            if (udev_device* device = udev_monitor_receive_device(monitor_)) {
                udev_device_unref(device);
                changed();
            }
        }
    }

    udev* context_;
    udev_monitor* monitor_;
    int wake_;
    std::thread thread_;
};

}  // namespace

// udev_new() may give null; enumerate() then still lists devices, but without kernel path and
// device number.
HidapiHIDSystem::HidapiHIDSystem() : udev_(udev_new()) { hid_init(); }

HidapiHIDSystem::~HidapiHIDSystem() {
    if (udev_) udev_unref(udev_);
}

std::vector<HIDDeviceInfo> HidapiHIDSystem::enumerate(std::int64_t vendorID, std::int64_t productID) {
    // One entry per node: hidapi may list a node once per top-level collection; the vendor page, the
    // highest, is the one that tells the node's purpose.
    std::map<std::string, HIDDeviceInfo> byPath;
    hid_device_info* list = hid_enumerate(static_cast<unsigned short>(vendorID), static_cast<unsigned short>(productID));
    for (const hid_device_info* d = list; d; d = d->next) {
        if (!d->path) continue;
        HIDDeviceInfo& info = byPath[d->path];
        // An empty path marks an entry that the map has just created. Otherwise the higher usage
        // page wins: after 0x0C, 0xFF00 replaces the entry, and a later 0x01 is skipped.
        if (!info.path.empty() && info.primaryUsagePage >= d->usage_page) continue;
        info.path = d->path;
        info.vendorID = d->vendor_id;
        info.productID = d->product_id;
        info.primaryUsagePage = d->usage_page;
        info.serialNumber = utf8(d->serial_number);
        info.product = utf8(d->product_string);
        info.manufacturer = utf8(d->manufacturer_string);
    }
    hid_free_enumeration(list);

    std::vector<HIDDeviceInfo> devices;
    std::lock_guard lock(udevLock_);
    for (auto& [path, info] : byPath) {
        // udev looks nodes up by their bare name: "/dev/hidraw3" becomes "hidraw3".
        const std::string name = std::filesystem::path(path).filename();
        if (udev_device* node = udev_ ? udev_device_new_from_subsystem_sysname(udev_, "hidraw", name.c_str()) : nullptr) {
            if (const char* devpath = udev_device_get_devpath(node)) info.sysfsPath = devpath;
            // udev gives 0 when there is no device number; the field then stays empty.
            if (const dev_t number = udev_device_get_devnum(node)) info.registryEntryID = number;
            udev_device_unref(node);
        }
        // The map makes the result sorted by path as text, so hidraw10 comes before hidraw2.
        devices.push_back(std::move(info));
    }
    return devices;
}

std::unique_ptr<HIDWatch> HidapiHIDSystem::watch(std::function<void()> changed, IOReturn& status) {
    udev* context = udev_new();
    udev_monitor* monitor = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    const int wake = monitor ? eventfd(0, EFD_CLOEXEC) : -1;
    // A negative wake also stands for a missing context or monitor, so the calls after it are
    // reached only with a valid monitor.
    if (wake < 0 || udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        // Read before the clean-up below, whose calls may change errno.
        status = IOReturnCode::fromErrno(errno ? errno : EIO);
        if (wake >= 0) ::close(wake);
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
        return nullptr;
    }
    status = IOReturnCode::success;
    // Receiving is already enabled, so events that come before the thread first polls wait in the
    // socket.
    return std::make_unique<UdevWatch>(context, monitor, wake, std::move(changed));
}

std::unique_ptr<HIDConnection> HidapiHIDSystem::open(const HIDDeviceInfo& device, ConnectionCallbacks callbacks,
                                                     IOReturn& status) {
    errno = 0;
    hid_device* handle = hid_open_path(device.path.c_str());
    if (!handle) {
        status = IOReturnCode::fromErrno(errno ? errno : ENODEV);
        return nullptr;
    }
    status = IOReturnCode::success;
    return std::make_unique<HidapiConnection>(handle, std::move(callbacks));
}

}  // namespace fw
