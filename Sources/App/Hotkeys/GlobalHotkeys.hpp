// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/Hotkeys/CardHotkey.hpp"
#include "App/Hotkeys/HotkeyAction.hpp"
#include "App/Hotkeys/HotkeyBinding.hpp"
#include "App/Hotkeys/HotkeyHookup.hpp"
#include "Foundation/RepeatingTimer.hpp"
#include "Foundation/Signal.hpp"
#include "Hotkeys/HotkeyBackend.hpp"

namespace fw {

class RepeatingTimer;

/// The one registry of the system-wide hot keys: it owns the bindings of the seven actions and the card
/// hotkeys with their stored form, registers them with the desktop through a back end, turns presses and
/// releases into calls of `onAction` and `onCard`, keeps push-to-talk and push-to-mute from sticking
/// when a release is lost (a watchdog polls the held key every 0.3 s and ends the hold at the fourth
/// poll in a row that finds it up), and answers which other hotkey uses a combination.
///
/// Actions are registered under the numbers 1 to 7, card hotkeys under 100 and up in list order. Every
/// change of keys, target, step or the card list stores the tables and registers everything again,
/// which first ends every hold in progress. The tables are read from the settings once, on first use;
/// from then on the ones in memory are the truth. Nothing is logged or reported: a refused combination
/// only lands in `failed` or `failedCards`.
/// Thread: main queue.
class GlobalHotkeys final : public HotkeyHookup {
public:
    static constexpr std::string_view enabledKey = "coughHotkeyEnabled";
    static constexpr std::uint32_t firstCardNumber = 100;

    /// Registers through `backEnd`, which must outlive the registry.
    explicit GlobalHotkeys(HotkeyBackend& backEnd);
    ~GlobalHotkeys() override;
    GlobalHotkeys(const GlobalHotkeys&) = delete;
    GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

    /// The program's: without a back end every combination is refused until setBackend().
    static GlobalHotkeys& shared();
    /// Registers through `backEnd` from the next syncFromDefaults() on (the program's start).
    void setBackend(HotkeyBackend& backEnd);
    /// Back to the state of a fresh process: nothing registered or held, no callbacks, the tables
    /// unread, no back end (tests, between two of them).
    void forgetState();
    HotkeyBackend& backEnd() const noexcept { return *backEnd_; }

    /// (action, pressed): hold actions on press and release, every other action on press only.
    std::function<void(HotkeyAction, bool)> onAction;
    std::function<void(const HotkeyCard&)> onCard;

    /// The master switch "coughHotkeyEnabled", read from the settings at every call (on when absent).
    bool isEnabled() const;

    const std::map<HotkeyAction, HotkeyBinding>& bindings();
    const std::vector<CardHotkey>& cardBindings();
    /// Actions and card hotkeys whose combination was refused at the last registration; empty while
    /// the hotkeys are switched off.
    const std::set<HotkeyAction>& failed() const noexcept { return failed_; }
    const std::set<UUID>& failedCards() const noexcept { return failedCards_; }
    /// After a combination the back end had accepted was refused later (the settings redraw).
    Signal<> failuresChanged;
    /// After the bindings, the card hotkeys or the outcome of registering them may have changed: after
    /// every registration (which each edit ends with) and every relabelling. For views that show them.
    Signal<> changed;

    /// The action's binding, or its default.
    HotkeyBinding binding(HotkeyAction action) override;
    void setBinding(const HotkeyBinding& binding, HotkeyAction action);
    void setTarget(const HotkeyTarget& target, HotkeyAction action);
    /// Stored as given, without a range check.
    void setStep(int stepPercent, HotkeyAction action);
    /// Keys, target and step back to the default, stored as an entry of its own.
    void resetBinding(HotkeyAction action);

    /// The first card hotkey of the card.
    std::optional<CardHotkey> cardBinding(const HotkeyCard& card);
    /// Takes the keys of `binding`: replaces the card's first hotkey in place (keeping its id and place)
    /// or appends a new one.
    void setCardBinding(const HotkeyBinding& binding, const HotkeyCard& card, std::string label);
    /// Relabels the card's first hotkey; stored without registering again.
    void renameCardBinding(const HotkeyCard& card, std::string label);
    /// Removes every card hotkey of the card, or with the id.
    void removeCardBinding(const HotkeyCard& card);
    void removeCardBinding(const UUID& id);

    /// The title of another action, else the label of a card hotkey (in list order), using the same
    /// key code and modifiers; target and step play no part. An action wins over a card hotkey.
    std::optional<std::string> conflictLabel(const HotkeyBinding& binding, std::optional<HotkeyAction> excludingAction,
                                             const std::optional<HotkeyCard>& excludingCard);

    /// Ends every hold, unregisters everything and, while switched on, registers every action in order
    /// and then every card hotkey; a combination without Command, Shift, Option or Control, or with
    /// Command alone on H, Q, W, M, Tab or Space, is refused without asking the desktop.
    void syncFromDefaults();
    /// Ends every hold in progress with `onAction(action, false)`.
    void releaseAllHeld();

    /// Whether a combination is refused without asking the desktop.
    static bool isReserved(std::uint32_t keyCode, std::uint32_t modifiers);
    /// The number an action is registered under.
    static std::uint32_t number(HotkeyAction action);

    // HotkeyHookup: actions and card keys go to the handlers, then the first registration.
    void connect(Handlers handlers) override;

    /// The held-key watchdog's period and how many polls in a row must find the key up.
    static constexpr double watchdogSeconds = 0.3;
    static constexpr int strikesToRelease = 4;
    bool isHeld(HotkeyAction action) const { return held_.contains(action); }

private:
    void saveBindings();
    void saveCardBindings();
    void installHandlerIfNeeded();
    void unregisterAll();
    void registerCards();
    void hotKey(std::uint32_t number, bool pressed);
    void refusedLater(std::uint32_t number);
    void dispatch(HotkeyAction action, bool pressed);
    void dispatchCard(std::uint32_t number);
    void release(HotkeyAction action);
    void startWatchdog();
    void stopWatchdog();
    void checkHeldKeys();

    HotkeyBackend* backEnd_;
    bool handlerInstalled_ = false;
    std::set<HotkeyAction> held_;
    std::unique_ptr<RepeatingTimer> watchdog_;
    std::set<HotkeyAction> failed_;
    std::map<HotkeyAction, HotkeyBackend::Reference> refs_;
    std::vector<HotkeyBackend::Reference> cardRefs_;
    std::optional<std::map<HotkeyAction, HotkeyBinding>> bindings_;
    std::optional<std::vector<CardHotkey>> cardBindings_;
    std::map<std::uint32_t, UUID> cardIDs_;
    std::set<UUID> failedCards_;
    std::map<HotkeyAction, int> strikes_;
    // Reports the back end queued for a registry that is gone are dropped.
    std::shared_ptr<GlobalHotkeys*> self_ = std::make_shared<GlobalHotkeys*>(this);
};

}  // namespace fw
