// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Hotkeys/X11Hotkeys.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/DispatchQueue.hpp"
#include "Hotkeys/HotkeyKeyMap.hpp"

// The XKB header names a field `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace fw {
namespace {

// Grabs key combinations on the X root window and reports their presses and releases on the main
// queue. connect() opens the connection and reads the keyboard setup, installHandler() starts a
// reader thread, and registerHotkey() turns a stored key code into a keysym, then into X keycodes,
// and grabs them. The main queue owns the grabs and publishes a copy under a lock, in which the
// reader looks up each new press. On destruction the grabs are released first, then the reader is
// woken and joined before the connection closes.
constexpr std::uint32_t kNumLockKeysym = 0xFF7F;
// Stays in force when findNumLock() gets no mapping or finds no Num Lock key in it.
constexpr std::uint16_t kDefaultNumLock = 1 << 4;  // Mod2 on nearly every layout

// The modifiers a combination is made of; the locks are grabbed in every state instead.
constexpr std::uint16_t kCombinationMask =
    HotkeyKeyMap::xShift | HotkeyKeyMap::xControl | HotkeyKeyMap::xMod1 | HotkeyKeyMap::xMod4;

// xcb hands out replies, events and errors as malloc'ed memory that the caller must release with
// free(), not delete.
template <typename T>
struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

}  // namespace

struct X11Hotkeys::Connection {
    // A keysym can sit on several keys, so one registration may cover several keycodes. The
    // modifiers are kept without lock bits, the form numberOf() compares against.
    struct Grab {
        std::vector<xcb_keycode_t> keycodes;
        std::uint16_t modifiers;
        std::uint32_t number;
    };

    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;
    std::uint16_t numLock = kDefaultNumLock;
    // An eventfd that the destructor writes to, to wake the reader out of poll().
    int wakeFd = -1;
    std::thread reader;

    // Main queue only.
    std::map<Reference, Grab> grabs;
    // Only counts up, so a reference already given back does not come to mean a later
    // registration.
    Reference nextReference = 1;
    // Alive while the back end is: reports queued for the main queue check it before they run.
    std::shared_ptr<Events> events;

    // What the reader looks up; written on the main queue under the lock.
    std::mutex lock;
    // A copy of the grabs, so that the reader does not touch the map the main queue works on.
    std::vector<Grab> table;

    // The reader must be finished before anything is released, since it polls wakeFd and reads
    // from the connection. If installHandler() was never called there is no thread to join.
    ~Connection() {
        if (reader.joinable()) {
            const std::uint64_t one = 1;
            (void)::write(wakeFd, &one, sizeof one);
            reader.join();
        }
        if (wakeFd >= 0) ::close(wakeFd);
        if (symbols) xcb_key_symbols_free(symbols);
        if (xcb) xcb_disconnect(xcb);
    }

    // X compares a grab's modifiers exactly, so a combination grabbed only without locks would not
    // fire while Caps Lock or Num Lock is on. With the default Num Lock the four variants are
    // 0x00, 0x02, 0x10 and 0x12.
    std::vector<std::uint16_t> lockVariants() const {
        return {0, HotkeyKeyMap::xLock, numLock, static_cast<std::uint16_t>(HotkeyKeyMap::xLock | numLock)};
    }

    std::vector<xcb_keycode_t> keycodesOf(std::uint32_t keysym) const {
        std::vector<xcb_keycode_t> codes;
        // The list ends with XCB_NO_SYMBOL and may be null. A key carrying the keysym more than
        // once can be listed repeatedly, hence the check for duplicates.
        Reply<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols, keysym));
        for (const xcb_keycode_t* code = list.get(); code && *code != XCB_NO_SYMBOL; ++code)
            if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
        return codes;
    }

    // Finds which modifier bit Num Lock has on this keyboard. The mapping is eight rows of
    // keycodes, one row per modifier: with four per row, a match at index 17 lies in row 4 and
    // gives 1 << 4. It needs symbols to be allocated already.
    void findNumLock() {
        Reply<xcb_get_modifier_mapping_reply_t> mapping(
            xcb_get_modifier_mapping_reply(xcb, xcb_get_modifier_mapping(xcb), nullptr));
        if (!mapping) return;
        const auto numLockCodes = keycodesOf(kNumLockKeysym);
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int i = 0; i < perModifier; ++i)
                if (std::find(numLockCodes.begin(), numLockCodes.end(), codes[modifier * perModifier + i]) !=
                    numLockCodes.end())
                    numLock = static_cast<std::uint16_t>(1 << modifier);
    }

    // Must follow each change to grabs, or the reader goes on matching the old set.
    void publishTable() {
        std::lock_guard guard(lock);
        table.clear();
        for (const auto& [reference, grab] : grabs) table.push_back(grab);
    }

    std::optional<std::uint32_t> numberOf(xcb_keycode_t keycode, std::uint16_t state) {
        std::lock_guard guard(lock);
        // Drops lock and mouse button bits: Control with Num Lock on Mod2 arrives as 0x14 and is
        // compared as 0x04.
        const std::uint16_t modifiers = state & kCombinationMask;
        for (const Grab& grab : table)
            if (grab.modifiers == modifiers &&
                std::find(grab.keycodes.begin(), grab.keycodes.end(), keycode) != grab.keycodes.end())
                return grab.number;
        return std::nullopt;
    }

    void report(std::uint32_t number, bool pressed) {
        DispatchQueue::main().async([weak = std::weak_ptr(events), number, pressed] {
            // The locked pointer also keeps the events alive during the call, even if the handler
            // destroys the back end.
            if (const auto alive = weak.lock(); alive && alive->key) alive->key(number, pressed);
        });
    }

    // The reader: each key of a grab reports its first press and its release, matched on the key,
    // since the modifiers may come up first. Further presses while it is down are auto-repeat.
    void read() {
        // Keeps the number reported at the press, so the release goes out under the same number
        // even if the registration has been removed in between.
        std::map<xcb_keycode_t, std::uint32_t> down;
        pollfd fds[2] = {{xcb_get_file_descriptor(xcb), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        while (true) {
            // Events that xcb has already read from the socket wait in its own queue, where poll()
            // cannot see them, so the queue is emptied before each wait.
            while (xcb_generic_event_t* raw = xcb_poll_for_event(xcb)) {
                Reply<xcb_generic_event_t> event(raw);
                // The top bit only marks events sent by a client with SendEvent; masking it off
                // leaves the event type.
                switch (event->response_type & 0x7F) {
                    case XCB_KEY_PRESS: {
                        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
                        if (down.contains(press->detail)) break;
                        if (const auto number = numberOf(press->detail, press->state)) {
                            down[press->detail] = *number;
                            report(*number, true);
                        }
                        break;
                    }
                    case XCB_KEY_RELEASE: {
                        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event.get());
                        if (const auto it = down.find(release->detail); it != down.end()) {
                            report(it->second, false);
                            down.erase(it);
                        }
                        break;
                    }
                    default: break;  // errors of unchecked requests, mapping changes: nothing to do here
                }
            }
            if (xcb_connection_has_error(xcb)) return;
            // poll() may leave these untouched when a signal interrupts it, and the wake check
            // below must not read an old value.
            fds[0].revents = fds[1].revents = 0;
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
        }
    }
};

// Returns null when any required step fails; the Connection's destructor then releases whatever
// had been set up so far.
std::unique_ptr<X11Hotkeys> X11Hotkeys::connect(const char* display) {
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->xcb = xcb_connect(display, &screenNumber);
    // xcb_connect() returns an object even when connecting failed, so the error has to be asked
    // for separately.
    if (!connection->xcb || xcb_connection_has_error(connection->xcb)) return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    // Steps to the screen the display string names; rem reaching 0 means there is no such screen.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return nullptr;
    connection->root = screens.data->root;
    connection->symbols = xcb_key_symbols_alloc(connection->xcb);
    if (!connection->symbols) return nullptr;
    connection->findNumLock();

    // Without detectable auto-repeat a held key would report a release before every repeat.
    Reply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(connection->xcb, xcb_xkb_use_extension(connection->xcb, 1, 0), nullptr));
    // A client has to announce its use of XKB before other XKB requests. Without XKB, connecting
    // still goes on.
    if (xkb && xkb->supported) {
        Reply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
            connection->xcb,
            xcb_xkb_per_client_flags(connection->xcb, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
    }
    connection->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->wakeFd < 0) return nullptr;
    return std::unique_ptr<X11Hotkeys>(new X11Hotkeys(std::move(connection)));
}

X11Hotkeys::X11Hotkeys(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

// numLock is set only in connect(), so lockVariants() yields the same masks that were grabbed. The
// flush sends the requests before the connection is taken down.
X11Hotkeys::~X11Hotkeys() {
    for (const auto& [reference, grab] : connection_->grabs)
        for (const xcb_keycode_t keycode : grab.keycodes)
            for (const std::uint16_t variant : connection_->lockVariants())
                xcb_ungrab_key(connection_->xcb, keycode, connection_->root, grab.modifiers | variant);
    xcb_flush(connection_->xcb);
}

// Events are stored before the thread starts, so the reader finds them. A second call replaces
// them and keeps the running reader; reports still queued for the old events are dropped.
bool X11Hotkeys::installHandler(Events events) {
    connection_->events = std::make_shared<Events>(std::move(events));
    if (!connection_->reader.joinable()) connection_->reader = std::thread([this] { connection_->read(); });
    return true;
}

// Either all grabs of a combination succeed or none is kept. A keysym on one key takes four grabs,
// one per lock variant, and a keysym on two keys takes eight.
std::optional<HotkeyBackend::Reference> X11Hotkeys::registerHotkey(const Registration& registration) {
    Connection& c = *connection_;
    const auto keysym = HotkeyKeyMap::keysym(registration.keyCode);
    if (!keysym) return std::nullopt;
    Connection::Grab grab{c.keycodesOf(*keysym), HotkeyKeyMap::xModifiers(registration.modifiers), registration.number};
    // The table knows the key, but the current layout has it on no keycode.
    if (grab.keycodes.empty()) return std::nullopt;
    // One combination, one registration: a second grab of our own would take over the first.
    for (const auto& [reference, other] : c.grabs)
        if (other.modifiers == grab.modifiers &&
            std::any_of(grab.keycodes.begin(), grab.keycodes.end(), [&](xcb_keycode_t k) {
                // One shared keycode is enough to refuse, even if the others differ.
                return std::find(other.keycodes.begin(), other.keycodes.end(), k) != other.keycodes.end();
            }))
            return std::nullopt;

    // Records just the grabs that succeeded, for undoing them after a refusal.
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> grabbed;
    bool refused = false;
    for (const xcb_keycode_t keycode : grab.keycodes) {
        for (const std::uint16_t variant : c.lockVariants()) {
            const std::uint16_t mask = grab.modifiers | variant;
            // Waits for the server's answer to each grab, so a refusal is known here and does not
            // reach the reader as an error event.
            Reply<xcb_generic_error_t> error(xcb_request_check(
                c.xcb, xcb_grab_key_checked(c.xcb, 1, c.root, mask, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
            if (error) {
                refused = true;
                break;
            }
            grabbed.emplace_back(keycode, mask);
        }
        if (refused) break;
    }
    if (refused) {
        // Another client holds this combination: let go of what was grabbed, so nothing half-works.
        for (const auto& [keycode, mask] : grabbed) xcb_ungrab_key(c.xcb, keycode, c.root, mask);
        xcb_flush(c.xcb);
        return std::nullopt;
    }
    const Reference reference = c.nextReference++;
    c.grabs.emplace(reference, std::move(grab));
    // Until this runs, a press of the new combination finds no entry and is ignored.
    c.publishTable();
    return reference;
}

void X11Hotkeys::unregisterHotkey(Reference reference) {
    Connection& c = *connection_;
    const auto it = c.grabs.find(reference);
    // An unknown or already released reference is ignored.
    if (it == c.grabs.end()) return;
    for (const xcb_keycode_t keycode : it->second.keycodes)
        for (const std::uint16_t variant : c.lockVariants())
            xcb_ungrab_key(c.xcb, keycode, c.root, it->second.modifiers | variant);
    xcb_flush(c.xcb);
    // Erased only after the ungrabs, which read the keycodes through the iterator.
    c.grabs.erase(it);
    c.publishTable();
}

// Asks the server for the current state of the keyboard instead of relying on the reader's events,
// so it also works for keys that are not registered.
bool X11Hotkeys::isKeyDown(std::uint32_t keyCode) {
    Connection& c = *connection_;
    const auto keysym = HotkeyKeyMap::keysym(keyCode);
    if (!keysym) return true;
    Reply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c.xcb, xcb_query_keymap(c.xcb), nullptr));
    if (!keymap) return true;
    for (const xcb_keycode_t keycode : c.keycodesOf(*keysym))
        if (keymap->keys[keycode / 8] & (1 << (keycode % 8))) return true;
    return false;
}

std::optional<std::uint32_t> X11Hotkeys::keyCodeOfScanCode(std::uint32_t scanCode) {
    // X keycodes have eight bits; without this check the cast would turn 256 into 0.
    if (scanCode > 255) return std::nullopt;
    // Column 0 is the key's unshifted symbol, so the result follows the layout: the key that types
    // "a" gives 0x00 wherever it sits.
    const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(connection_->symbols, static_cast<xcb_keycode_t>(scanCode), 0);
    return keysym == XCB_NO_SYMBOL ? std::nullopt : HotkeyKeyMap::keyCode(keysym);
}

}  // namespace fw
