// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/UserDefaults.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "Foundation/Base64.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/LogBackend.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SaveHealth.hpp"

namespace fw {

// Keeps typed settings in memory and saves them to one JSON file. set() and remove() change the
// values under mutex_, leave the saving to a delayed task on the queue and notify observers
// through the main queue; write() copies the values and then works on the file holding only
// writeMutex_, so readers do not wait for the disk. Code that needs both mutexes takes writeMutex_
// first, or two threads could block each other. The observer list has a mutex of its own and is
// held by shared pointer, so notifications and subscriptions may outlive the store.
struct UserDefaults::ObserverList {
    struct Observer {
        std::string key;
        std::function<void()> onChange;
    };
    std::mutex mutex;
    std::map<std::uint64_t, Observer> entries;
    std::uint64_t nextID = 0;
};

namespace {

using nlohmann::json;

// JSON has no binary type: data is kept as {"$data": "<Base64>"}.
constexpr const char* kDataTag = "$data";

json toJson(const PlistValue& value) {
    struct Visitor {
        json operator()(const PlistDictionary& dict) const {
            json object = json::object();
            for (const auto& [key, item] : dict) object[key] = toJson(item);
            return object;
        }
        json operator()(const PlistArray& array) const {
            json list = json::array();
            for (const auto& item : array) list.push_back(toJson(item));
            return list;
        }
        json operator()(const std::string& s) const { return s; }
        json operator()(std::int64_t i) const { return i; }
        json operator()(double d) const { return d; }
        json operator()(bool b) const { return b; }
        // The double braces make an object with one key; a single pair of braces would give an
        // array of two strings.
        json operator()(const PlistData& data) const { return json{{kDataTag, Base64::encode(data)}}; }
    };
    return std::visit(Visitor{}, value.storage());
}

std::optional<PlistValue> fromJson(const json& value) {
    switch (value.type()) {
        case json::value_t::object: {
            // Only an object with this single key and a string that decodes counts as data. If
            // decoding fails, it is read as an ordinary dictionary below.
            if (value.size() == 1 && value.contains(kDataTag) && value[kDataTag].is_string())
                if (auto data = Base64::decode(value[kDataTag].get<std::string>())) return PlistValue(std::move(*data));
            PlistDictionary dict;
            for (const auto& [key, item] : value.items())
                if (auto converted = fromJson(item)) dict.emplace(key, std::move(*converted));
            return PlistValue(std::move(dict));
        }
        case json::value_t::array: {
            PlistArray array;
            for (const auto& item : value)
                if (auto converted = fromJson(item)) array.push_back(std::move(*converted));
            return PlistValue(std::move(array));
        }
        case json::value_t::string: return PlistValue(value.get<std::string>());
        case json::value_t::boolean: return PlistValue(value.get<bool>());
        case json::value_t::number_integer: return PlistValue(value.get<std::int64_t>());
        // The parser gives this type to integers without a minus sign, so 5 arrives here and -5 in
        // the case above.
        case json::value_t::number_unsigned: return PlistValue(static_cast<std::int64_t>(value.get<std::uint64_t>()));
        case json::value_t::number_float: return PlistValue(value.get<double>());
        // JSON null has no counterpart among the values. The callers above drop such items: [1,
        // null, 2] loads as [1, 2], and a key holding null is absent.
        default: return std::nullopt;
    }
}

void logError(const std::string& message) {
    LogBackend::write("design.kelvane.Ferrowave", "app", LogBackend::Type::error, message);
}

// The settings load before the single-instance guard is taken: a temporary file younger than this may
// belong to a save of another instance still under way.
constexpr std::chrono::seconds kLeftoverAge{60};

}  // namespace

// The first call builds the store and so reads the file; the language makes concurrent first calls
// wait for it. Its destructor runs at program exit and does the last write.
UserDefaults& UserDefaults::standard() {
    static UserDefaults instance(Paths::configuration() / "defaults.json");
    return instance;
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : file_(std::move(file)),
      observers_(std::make_shared<ObserverList>()),
      queue_(std::make_unique<DispatchQueue>("design.kelvane.ferrowave.defaults")) {
    std::lock_guard lock(mutex_);
    loadLocked();
}

UserDefaults::~UserDefaults() {
    // The queue first: a write under way ends, none starts; then what it had not written yet.
    queue_.reset();
    // Nobody is left to tell: the program's own store goes while the process exits.
    write(false);
}

// Waits for a write under way, so the old file is complete before the switch. A delayed task from
// before may still fire: it finds dirty_ clear and does nothing, or writes newer changes to the
// new file a little early.
void UserDefaults::reopen(std::filesystem::path file) {
    std::lock_guard writing(writeMutex_);
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    values_.clear();
    dirty_ = false;
    writeScheduled_ = false;
    loadLocked();
}

std::filesystem::path UserDefaults::file() const {
    std::lock_guard lock(mutex_);
    return file_;
}

// The caller holds mutex_ and passes in an empty values_, since the failing paths return without
// clearing it. kept_ is reset first because it describes the file loaded now, not the one before.
void UserDefaults::loadLocked() {
    kept_ = false;
    FileIO::removeLeftoverTemporaries(file_, kLeftoverAge);
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = FileIO::readExisting(file_, JsonCoding::Limits{}.maxBytes);
    } catch (const FileError& error) {
        // Starting empty and writing through would replace the user's settings with defaults.
        kept_ = true;
        logError(fmt::format("Einstellungen nicht lesbar, die Datei bleibt unverändert und bis zum nächsten Start "
                             "wird nichts gesichert: {}",
                             error.what()));
        return;
    }
    // No bytes is not a failure: kept_ stays false, so the first change writes the file.
    if (!bytes) return;
    std::string problem;
    try {
        const json root = JsonCoding::parseBounded<json>(*bytes);
        if (root.is_object()) {
            if (auto converted = fromJson(root); converted && converted->dictionary())
                values_ = std::move(*converted->dictionary());
            return;
        }
        // Valid JSON of another kind takes the same way out as a syntax error: [1, 2] is reported
        // as "array statt eines Objekts" and set aside.
        problem = fmt::format("{} statt eines Objekts", root.type_name());
    } catch (const DecodingError& error) {
        problem = error.description();
    }
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(Clock::wallNow().time_since_epoch()).count();
    std::filesystem::path aside = file_;
    aside += fmt::format(".corrupt-{}", stamp);
    std::error_code ec;
    // A rename replaces what has the name: a file set aside earlier within the same second keeps it.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n) {
        aside = file_;
        aside += fmt::format(".corrupt-{}-{}", stamp, n);
    }
    // rename sets ec afresh, so what the search for a free name left in it does not count as a
    // failure.
    std::filesystem::rename(file_, aside, ec);
    if (ec) {
        // Still in place: the first change would write over it.
        kept_ = true;
        logError(fmt::format("Einstellungen unlesbar ({}); Beiseitelegen als {} fehlgeschlagen: {} — die Datei bleibt "
                             "unverändert und bis zum nächsten Start wird nichts gesichert",
                             problem, aside.string(), ec.message()));
        return;
    }
    logError(fmt::format("Einstellungen unlesbar ({}), beiseitegelegt als {}", problem, aside.string()));
}

// The caller holds mutex_. Later changes do not restart the delay: changes at 0, 200 and 450 ms
// are written together at about 500 ms, and one at 600 ms at about 1100 ms. Restarting it would
// put off the write for as long as a slider keeps moving.
void UserDefaults::scheduleWriteLocked() {
    dirty_ = true;
    if (writeScheduled_) return;
    writeScheduled_ = true;
    // `this` outlives the task: the destructor ends the queue before anything else goes.
    queue_->asyncAfter(writeDelay, [this] {
        {
            // Cleared before write() takes the values, so a change made during the write schedules
            // another one; cleared afterwards, that change could be left without a write. The lock
            // must be released before write(), which locks mutex_ itself.
            std::lock_guard lock(mutex_);
            writeScheduled_ = false;
        }
        write(true);
    });
}

// Writes on the calling thread. A delayed task still waiting then finds dirty_ clear and returns.
void UserDefaults::flush() { write(true); }

// Holding writeMutex_ means that no write is under way once this returns, and write() starts none
// afterwards. Nothing sets the flag back, not even reopen(). removeAll() does not look at it and
// still deletes the file.
void UserDefaults::stopWriting() {
    std::lock_guard writing(writeMutex_);
    std::lock_guard lock(mutex_);
    writingStopped_ = true;
}

void UserDefaults::write(bool tell) {
    std::lock_guard writing(writeMutex_);
    PlistDictionary values;
    std::filesystem::path file;
    bool kept;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_ || writingStopped_) return;
        // Cleared in the same locked step that copies the values: a change after the copy sets it
        // again and is caught by the next write.
        dirty_ = false;
        kept = kept_;
        file = file_;
        if (!kept) values = values_;
    }
    const std::string name = file.filename().string();
    const auto outcome = [&](std::optional<std::string> failure) {
        if (tell) report(name, std::move(failure));
    };
    if (kept) return outcome(SaveFailure::keptUnreadable());
    try {
        // dump() throws on a string that is not valid UTF-8. It runs before writeAtomically() is
        // entered, so the file on disk is not touched in that case.
        FileIO::writeAtomically(file, toJson(PlistValue(std::move(values))).dump(2) + "\n");
    } catch (const FileError& error) {
        logError(fmt::format("Einstellungen nicht gespeichert: {}", error.what()));
        return outcome(SaveFailure::writeFailed(error));
    } catch (const json::exception& error) {
        logError(fmt::format("Einstellungen nicht gespeichert: {}", error.what()));
        return outcome(SaveFailure::notUTF8());
    }
    outcome(std::nullopt);
}

// The caller holds writeMutex_. The state starts as success, so a first good save is silent; a run
// of good, failed, failed with the same text, good tells SaveHealth twice, once of the failure and
// once of the recovery.
void UserDefaults::report(const std::string& name, std::optional<std::string> failure) {
    if (failure == reportedFailure_) return;
    reportedFailure_ = failure;
    // The health is kept on the main queue; settings are written on their own queue.
    DispatchQueue::main().async([name, failure = std::move(failure)] {
        if (failure)
            SaveHealth::shared().failed(name, *failure);
        else
            SaveHealth::shared().succeeded(name);
    });
}

// Returns a copy, so the result stays valid when another thread changes the store. A stored value
// hides the registered one even if its type is wrong: with 0.5 registered and "loud" stored,
// doubleValue() finds nothing rather than 0.5.
std::optional<PlistValue> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    auto value = object(key);
    return value ? value->boolean() : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const {
    auto value = object(key);
    return value ? value->integer() : std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    auto value = object(key);
    return value ? value->number() : std::nullopt;
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    auto value = object(key);
    return value ? value->string() : std::nullopt;
}

std::optional<PlistData> UserDefaults::dataValue(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->data()) return std::nullopt;
    // Copied out because the pointer leads into the local value, which ends with this call.
    return *value->data();
}

std::optional<PlistArray> UserDefaults::arrayValue(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->array()) return std::nullopt;
    return *value->array();
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayValue(std::string_view key) const {
    auto array = arrayValue(key);
    if (!array) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(array->size());
    for (const auto& item : *array) {
        auto s = item.string();
        // One item of another type voids the whole result: ["a", 3] gives nothing, not ["a"]. An
        // empty array gives an empty list.
        if (!s) return std::nullopt;
        strings.push_back(std::move(*s));
    }
    return strings;
}

std::optional<PlistDictionary> UserDefaults::dictionaryValue(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->dictionary()) return std::nullopt;
    return *value->dictionary();
}

void UserDefaults::set(std::string_view key, PlistValue value) {
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        // Storing an equal value neither writes nor notifies. The comparison is with stored values
        // only, so setting a key to its registered default still stores it.
        if (it != values_.end() && it->second == value) return;
        values_.insert_or_assign(std::string(key), std::move(value));
        scheduleWriteLocked();
    }
    notify(std::string(key));
}

// A registered default for the key answers again afterwards. Removing a key that is not stored
// does nothing, even if a default is registered for it.
void UserDefaults::remove(std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) return;
        values_.erase(it);
        scheduleWriteLocked();
    }
    notify(std::string(key));
}

void UserDefaults::removeAll() {
    std::vector<std::string> removed;
    {
        // Rare and deliberate: waits for a write under way, which would otherwise bring the file back.
        std::lock_guard writing(writeMutex_);
        std::lock_guard lock(mutex_);
        // Noted before clearing, because the observers are told only after both locks are
        // released.
        for (const auto& entry : values_) removed.push_back(entry.first);
        values_.clear();
        dirty_ = false;
        const std::string name = file_.filename().string();
        std::error_code ec;
        if (kept_) {
            report(name, SaveFailure::keptUnreadable());
        } else if (!std::filesystem::remove(file_, ec) && ec) {
            logError(fmt::format("Einstellungen nicht entfernt: {} ({})", file_.string(), ec.message()));
            const FileError error(ec.message(), ec.value());
            report(name, SaveFailure::writeFailed(error));
        } else {
            report(name, std::nullopt);
        }
    }
    for (auto& key : removed) notify(std::move(key));
}

// Neither marks the store dirty nor tells observers, even when the value read for a key changes.
void UserDefaults::registerDefaults(const PlistDictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

// Does not call onChange for the present value. Ids only grow, so the map keeps observers in the
// order they were added. The weak pointer lets a subscription end harmlessly after the store is
// gone.
Subscription UserDefaults::observe(std::string key, std::function<void()> onChange) {
    std::uint64_t id;
    {
        std::lock_guard lock(observers_->mutex);
        id = observers_->nextID++;
        observers_->entries.emplace(id, ObserverList::Observer{std::move(key), std::move(onChange)});
    }
    return Subscription([weak = std::weak_ptr<ObserverList>(observers_), id] {
        if (auto list = weak.lock()) {
            std::lock_guard lock(list->mutex);
            list->entries.erase(id);
        }
    });
}

// Observers are picked when the task runs, not when the value changes. They receive no value and
// read the current one, so after two quick changes both calls may see the second.
void UserDefaults::notify(std::string key) {
    DispatchQueue::main().async([weak = std::weak_ptr<ObserverList>(observers_), key = std::move(key)] {
        auto list = weak.lock();
        if (!list) return;
        std::vector<std::pair<std::uint64_t, std::function<void()>>> due;
        {
            std::lock_guard lock(list->mutex);
            for (const auto& [id, observer] : list->entries)
                if (observer.key == key) due.emplace_back(id, observer.onChange);
        }
        for (auto& [id, onChange] : due) {
            // An observer removed by an earlier callback of this round is not called.
            bool stillRegistered;
            {
                std::lock_guard lock(list->mutex);
                stillRegistered = list->entries.count(id) != 0;
            }
            // Called without the list's mutex, so a callback may add or end subscriptions without
            // deadlock. It runs from a copy, so ending its own subscription does not destroy the
            // function being executed.
            if (stillRegistered) onChange();
        }
    });
}

}  // namespace fw
