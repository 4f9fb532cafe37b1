// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Hotkeys/GlobalHotkeys.hpp"

#include <algorithm>
#include <array>

#include "App/Hotkeys/HotkeyDefaults.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

// Registration numbers of the actions, as earlier versions registered them.
constexpr std::array<std::pair<HotkeyAction, std::uint32_t>, 7> kNumbers{{
    {HotkeyAction::micMute, 1},
    {HotkeyAction::masterMute, 2},
    {HotkeyAction::masterUp, 3},
    {HotkeyAction::masterDown, 4},
    {HotkeyAction::patchToggle, 5},
    {HotkeyAction::pushToTalk, 6},
    {HotkeyAction::pushToMute, 7},
}};

// Reverse of number(): finds the action behind a registration number. Numbers outside the table,
// such as 0 or 8, give nothing, so callers have to check the result.
std::optional<HotkeyAction> actionNumbered(std::uint32_t number) {
    for (const auto& [action, n] : kNumbers)
        if (n == number) return action;
    return std::nullopt;
}

}  // namespace

GlobalHotkeys::GlobalHotkeys(HotkeyBackend& backEnd) : backEnd_(&backEnd) {}

GlobalHotkeys::~GlobalHotkeys() {
    // Let go of the desktop's combinations; no callback runs any more.
    onAction = nullptr;
    // Both callbacks go before the teardown, so nothing that happens during unregistering can call
    // into their owner.
    onCard = nullptr;
    stopWatchdog();
    unregisterAll();
    backEnd_->commit();
}

GlobalHotkeys& GlobalHotkeys::shared() {
    static GlobalHotkeys registry(HotkeyBackend::none());
    return registry;
}

void GlobalHotkeys::setBackend(HotkeyBackend& backEnd) {
    // Setting the same back end again must not drop the live registrations, since nothing here
    // would register them anew.
    if (&backEnd == backEnd_) return;
    // The stored references came from the old back end, so they have to be handed back to it
    // before the pointer changes.
    unregisterAll();
    backEnd_->commit();
    backEnd_ = &backEnd;
    // The new back end has no event handlers from this registry yet; clearing the flag makes the
    // next syncFromDefaults() install them.
    handlerInstalled_ = false;
}

void GlobalHotkeys::forgetState() {
    onAction = nullptr;
    onCard = nullptr;
    // Holds are dropped without a release call: the callbacks are already empty, and clearing the
    // set keeps isHeld() from reporting an old hold.
    held_.clear();
    stopWatchdog();
    unregisterAll();
    backEnd_ = &HotkeyBackend::none();
    handlerInstalled_ = false;
    // An empty optional means "not read yet", which differs from a table that was read and has no
    // entries. The next access therefore loads from the settings again.
    bindings_.reset();
    cardBindings_.reset();
}

bool GlobalHotkeys::isEnabled() const { return UserDefaults::standard().boolValue(enabledKey).value_or(true); }

const std::map<HotkeyAction, HotkeyBinding>& GlobalHotkeys::bindings() {
    if (!bindings_) bindings_ = HotkeyDefaults::loadBindings();
    return *bindings_;
}

const std::vector<CardHotkey>& GlobalHotkeys::cardBindings() {
    if (!cardBindings_) cardBindings_ = HotkeyDefaults::loadCardBindings();
    return *cardBindings_;
}

// An action without an entry in the stored table still has keys: it falls back to its default, so
// callers need no check for missing entries.
HotkeyBinding GlobalHotkeys::binding(HotkeyAction action) {
    const auto& table = bindings();
    const auto it = table.find(action);
    return it == table.end() ? defaultBinding(action) : it->second;
}

void GlobalHotkeys::setBinding(const HotkeyBinding& binding, HotkeyAction action) {
    // Called for its side effect: it fills the optional on first use. Without it the dereference
    // below could hit an empty optional, and the save would lose the stored entries of the other
    // actions.
    bindings();
    (*bindings_)[action] = binding;
    saveBindings();
    syncFromDefaults();
}

// Starts from the effective binding, so an action that had no entry gets a full one with its
// default keys and step plus the new target.
void GlobalHotkeys::setTarget(const HotkeyTarget& target, HotkeyAction action) {
    HotkeyBinding changed = binding(action);
    changed.target = target;
    setBinding(changed, action);
}

// Works like setTarget(): with no entry for masterUp, a step of 10 stores key code 126, Option and
// Command, the active device and step 10.
void GlobalHotkeys::setStep(int stepPercent, HotkeyAction action) {
    HotkeyBinding changed = binding(action);
    changed.stepPercent = stepPercent;
    setBinding(changed, action);
}

void GlobalHotkeys::resetBinding(HotkeyAction action) { setBinding(defaultBinding(action), action); }

std::optional<CardHotkey> GlobalHotkeys::cardBinding(const HotkeyCard& card) {
    for (const CardHotkey& hotkey : cardBindings())
        if (hotkey.card == card) return hotkey;
    return std::nullopt;
}

void GlobalHotkeys::setCardBinding(const HotkeyBinding& binding, const HotkeyCard& card, std::string label) {
    // Loads the list before it is changed through the optional, as in setBinding().
    cardBindings();
    CardHotkey made{.card = card, .keyCode = binding.keyCode, .modifiers = binding.modifiers, .label = std::move(label)};
    const auto existing = std::find_if(cardBindings_->begin(), cardBindings_->end(),
                                       [&](const CardHotkey& hotkey) { return hotkey.card == card; });
    if (existing != cardBindings_->end()) {
        // `made` was created with a fresh random id. Taking over the old one keeps the hotkey's
        // identity, so a caller holding that id can still remove it.
        made.id = existing->id;
        *existing = std::move(made);
    } else {
        cardBindings_->push_back(std::move(made));
    }
    saveCardBindings();
    syncFromDefaults();
}

void GlobalHotkeys::renameCardBinding(const HotkeyCard& card, std::string label) {
    cardBindings();
    const auto existing = std::find_if(cardBindings_->begin(), cardBindings_->end(),
                                       [&](const CardHotkey& hotkey) { return hotkey.card == card; });
    // An unknown card or an unchanged label ends here, without a write to the settings or a
    // `changed` signal.
    if (existing == cardBindings_->end() || existing->label == label) return;
    existing->label = std::move(label);
    saveCardBindings();
    changed();
}

void GlobalHotkeys::removeCardBinding(const HotkeyCard& card) {
    cardBindings();
    // Erases all matches, whereas setting and renaming touch just the first. With no match the
    // list is still saved and everything registered again.
    std::erase_if(*cardBindings_, [&](const CardHotkey& hotkey) { return hotkey.card == card; });
    saveCardBindings();
    syncFromDefaults();
}

void GlobalHotkeys::removeCardBinding(const UUID& id) {
    cardBindings();
    std::erase_if(*cardBindings_, [&](const CardHotkey& hotkey) { return hotkey.id == id; });
    saveCardBindings();
    syncFromDefaults();
}

std::optional<std::string> GlobalHotkeys::conflictLabel(const HotkeyBinding& binding,
                                                        std::optional<HotkeyAction> excludingAction,
                                                        const std::optional<HotkeyCard>& excludingCard) {
    // Compares the effective bindings, so the default of an action without a stored entry also
    // counts as taken. An empty `excludingAction` equals no action and skips none.
    for (const HotkeyAction action : allHotkeyActions) {
        if (action == excludingAction) continue;
        // The parameter `binding` hides the method of the same name, hence `this->`.
        const HotkeyBinding other = this->binding(action);
        if (other.keyCode == binding.keyCode && other.modifiers == binding.modifiers) return title(action);
    }
    for (const CardHotkey& hotkey : cardBindings()) {
        if (excludingCard && hotkey.card == *excludingCard) continue;
        // Modifiers are compared as whole values, including bits that isReserved() masks out; two
        // combinations that differ in such a bit do not conflict here.
        if (hotkey.keyCode == binding.keyCode && hotkey.modifiers == binding.modifiers) return hotkey.label;
    }
    return std::nullopt;
}

// Only the four known modifier bits count. Command (0x0100) with key code 12 is reserved; Command
// and Shift (0x0300) with 12 is not, because the masked value is no longer Command alone. Shift
// alone (0x0200) passes with any key.
bool GlobalHotkeys::isReserved(std::uint32_t keyCode, std::uint32_t modifiers) {
    const std::uint32_t masked =
        modifiers & (HotkeyBinding::cmdKey | HotkeyBinding::shiftKey | HotkeyBinding::optionKey | HotkeyBinding::controlKey);
    if (masked == 0) return true;
    // Command alone with H, Q, W, M, Tab or Space belongs to every program's own commands.
    constexpr std::array<std::uint32_t, 6> commandKeys{4, 12, 13, 46, 48, 49};
    return masked == HotkeyBinding::cmdKey &&
           std::find(commandKeys.begin(), commandKeys.end(), keyCode) != commandKeys.end();
}

// The numbers do not follow the enum order: pushToTalk is the second case but has number 6.
// Deriving the number from the case's position would therefore break the match with
// actionNumbered().
std::uint32_t GlobalHotkeys::number(HotkeyAction action) {
    for (const auto& [a, n] : kNumbers)
        if (a == action) return n;
    return 0;
}

void GlobalHotkeys::syncFromDefaults() {
    // Holds must end before the references go: hotKey() ignores reports for actions without a
    // reference, so a release arriving in between would be lost.
    releaseAllHeld();
    unregisterAll();
    if (!isEnabled()) {
        // The switched-off path commits too, after the removals, and leaves both failure sets
        // empty.
        backEnd_->commit();
        changed();
        return;
    }
    // Handlers come before the first registration, so an event for a new combination finds a
    // receiver.
    installHandlerIfNeeded();
    for (const HotkeyAction action : allHotkeyActions) {
        const HotkeyBinding keys = binding(action);
        if (isReserved(keys.keyCode, keys.modifiers)) {
            failed_.insert(action);
            continue;
        }
        // The reference has two uses: unregisterAll() hands it back, and its presence in `refs_`
        // marks the action as live for hotKey() and refusedLater().
        if (const auto ref = backEnd_->registerHotkey(
                {keys.keyCode, keys.modifiers, number(action), std::string(toRaw(action)), title(action)})) {
            refs_[action] = *ref;
            failed_.erase(action);
        } else {
            failed_.insert(action);
        }
    }
    registerCards();
    backEnd_->commit();
    changed();
}

void GlobalHotkeys::releaseAllHeld() {
    // Emptying the set before the calls means isHeld() is already false inside the callback, and a
    // callback that gets back here finds nothing left to end, so no release is reported twice.
    const std::set<HotkeyAction> ending = std::exchange(held_, {});
    for (const HotkeyAction action : ending)
        if (onAction) onAction(action, false);
    stopWatchdog();
}

void GlobalHotkeys::connect(Handlers handlers) {
    // The handlers are set before the sync, so holds it ends are reported to the new ones.
    onAction = std::move(handlers.action);
    onCard = std::move(handlers.card);
    syncFromDefaults();
}

void GlobalHotkeys::saveBindings() { HotkeyDefaults::saveBindings(bindings()); }

void GlobalHotkeys::saveCardBindings() { HotkeyDefaults::saveCardBindings(cardBindings()); }

// Runs at every sync but installs once per back end. The flag takes the result of the
// installation, so a failed attempt is repeated at the next sync.
void GlobalHotkeys::installHandlerIfNeeded() {
    if (handlerInstalled_) return;
    HotkeyBackend::Events events;
    // The weak pointer refers to `self_`, which dies with the registry; a late event then fails to
    // lock and does nothing. Capturing `this` would leave a dangling pointer.
    events.key = [weak = std::weak_ptr(self_)](std::uint32_t number, bool pressed) {
        if (const auto self = weak.lock()) (*self)->hotKey(number, pressed);
    };
    events.refused = [weak = std::weak_ptr(self_)](std::uint32_t number) {
        if (const auto self = weak.lock()) (*self)->refusedLater(number);
    };
    handlerInstalled_ = backEnd_->installHandler(std::move(events));
}

// Clears the lookup tables along with the references, so later reports for the old numbers find no
// action or card. Holds are left alone; callers end them first where a release has to be reported.
void GlobalHotkeys::unregisterAll() {
    for (const auto& [action, ref] : refs_) backEnd_->unregisterHotkey(ref);
    refs_.clear();
    failed_.clear();
    for (const auto ref : cardRefs_) backEnd_->unregisterHotkey(ref);
    cardRefs_.clear();
    cardIDs_.clear();
    failedCards_.clear();
}

void GlobalHotkeys::registerCards() {
    cardIDs_.clear();
    failedCards_.clear();
    const auto& hotkeys = cardBindings();
    for (std::size_t i = 0; i < hotkeys.size(); ++i) {
        const CardHotkey& hotkey = hotkeys[i];
        if (isReserved(hotkey.keyCode, hotkey.modifiers)) {
            failedCards_.insert(hotkey.id);
            continue;
        }
        // The number follows the list position, so a refused entry still uses one up: with three
        // hotkeys and the second reserved, 100 and 102 are registered. Numbers can shift when the
        // list changes, which is why each sync rebuilds `cardIDs_`.
        const auto number = firstCardNumber + static_cast<std::uint32_t>(i);
        if (const auto ref = backEnd_->registerHotkey(
                {hotkey.keyCode, hotkey.modifiers, number, "card-" + hotkey.id.uuidString(), hotkey.label})) {
            cardRefs_.push_back(*ref);
            cardIDs_[number] = hotkey.id;
        } else {
            failedCards_.insert(hotkey.id);
        }
    }
}

// Splits reports by number range: below 100 are actions, from 100 up cards. Cards react to the
// press alone, so their releases end here.
void GlobalHotkeys::hotKey(std::uint32_t number, bool pressed) {
    if (number < firstCardNumber) {
        // A report still on its way when its combination was let go counts no more.
        if (const auto action = actionNumbered(number); action && refs_.contains(*action)) dispatch(*action, pressed);
    } else if (pressed) {
        dispatchCard(number);
    }
}

void GlobalHotkeys::refusedLater(std::uint32_t number) {
    if (number < firstCardNumber) {
        const auto action = actionNumbered(number);
        // A refusal for something no longer registered is stale: it must neither mark a failure
        // nor raise the signal.
        if (!action || !refs_.contains(*action)) return;
        refs_.erase(*action);
        failed_.insert(*action);
    } else {
        const auto id = cardIDs_.find(number);
        if (id == cardIDs_.end()) return;
        failedCards_.insert(id->second);
        cardIDs_.erase(id);
    }
    failuresChanged();
}

void GlobalHotkeys::dispatch(HotkeyAction action, bool pressed) {
    // Actions that are not held fire on the press and swallow the release, so `onAction` never
    // gets `false` for them.
    if (!isHold(action)) {
        if (pressed && onAction) onAction(action, true);
        return;
    }
    if (!pressed) {
        release(action);
        return;
    }
    // A repeated press while held changes nothing.
    if (!held_.insert(action).second) return;
    if (onAction) onAction(action, true);
    startWatchdog();
}

// Goes from number to id and from id to list entry, so the callback gets the card as the list
// holds it now. An unknown number or id does nothing.
void GlobalHotkeys::dispatchCard(std::uint32_t number) {
    const auto id = cardIDs_.find(number);
    if (id == cardIDs_.end()) return;
    for (const CardHotkey& hotkey : cardBindings())
        if (hotkey.id == id->second) {
            if (onCard) onCard(hotkey.card);
            return;
        }
}

void GlobalHotkeys::release(HotkeyAction action) {
    // The watchdog may have ended this hold already. The release that arrives afterwards finds no
    // entry and is not reported a second time.
    if (!held_.erase(action)) return;
    if (onAction) onAction(action, false);
    if (held_.empty()) stopWatchdog();
}

void GlobalHotkeys::startWatchdog() {
    // One timer serves all holds. A second hold joins the running one, so the strikes counted for
    // the first are kept.
    if (watchdog_) return;
    strikes_.clear();
    watchdog_ = std::make_unique<RepeatingTimer>(DispatchQueue::main(), fromSeconds(watchdogSeconds),
                                                 [weak = std::weak_ptr(self_)] {
                                                     if (const auto self = weak.lock()) (*self)->checkHeldKeys();
                                                 });
}

void GlobalHotkeys::stopWatchdog() {
    watchdog_.reset();
    strikes_.clear();
}

void GlobalHotkeys::checkHeldKeys() {
    // Only the key itself is polled: letting go of the modifiers first keeps the hold.
    const std::set<HotkeyAction> holding = held_;
    for (const HotkeyAction action : holding) {
        if (backEnd_->isKeyDown(binding(action).keyCode)) {
            // The polls that find the key up must be consecutive, so a single one that finds it
            // down starts the count over.
            strikes_[action] = 0;
            continue;
        }
        // The first three polls that find the key up only count; the fourth ends the hold. With a
        // poll every 0.3 s that is about 0.9 to 1.2 s after the key came up.
        if (++strikes_[action] < strikesToRelease) continue;
        held_.erase(action);
        if (onAction) onAction(action, false);
        // Stopping the timer from its own tick is safe: the tick runs to its end.
        if (held_.empty()) {
            stopWatchdog();
            return;
        }
    }
}

}  // namespace fw
