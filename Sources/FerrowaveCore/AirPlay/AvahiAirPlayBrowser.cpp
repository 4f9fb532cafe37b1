// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <algorithm>
#include <map>
#include <vector>

#include "FerrowaveCore/AirPlay/AirPlayBrowser.hpp"

// The AirPlay browser over the Avahi daemon. Avahi reports services one by one (new, removed) and gives
// a service's TXT record and address only to a resolver, so this keeps the set of services, resolves each
// new one for its TXT record (again a little later when that fails), and reports the services whose
// record it knows. Every Avahi callback runs on the threaded poll's own thread; calls from other threads
// take the poll's lock.

namespace fw {
namespace {

// Finds AirPlay receivers and hands the caller the full list whenever it changes. start() opens
// the client, whose running state starts the browser; each service found there is resolved for its
// record and then appears in report(). probe() separately asks for a receiver's current IPv4
// address. The maps of services and probes are shared between the poll's thread and callers, so
// they are touched only under the poll's lock once the thread runs.
constexpr const char* kServiceType = "_raop._tcp";
// A receiver whose TXT record could not be read (asleep, a lost answer) is asked again this much later.
constexpr unsigned kTXTRetryMilliseconds = 5000;

class AvahiAirPlayBrowser final : public AirPlayBrowser {
public:
    ~AvahiAirPlayBrowser() override {
        // Stopping waits for the poll's thread to end, so no callback can run while the members
        // are being freed.
        if (poll_) avahi_threaded_poll_stop(poll_);
        // Freeing the client frees its browser and resolvers: no callback comes after this.
        if (client_) avahi_client_free(client_);
        // The poll goes last, because the client's watches and timeouts live in it until the
        // client is freed.
        if (poll_) avahi_threaded_poll_free(poll_);
    }

    void start(Results results) override {
        if (poll_) return;
        // Stored before the thread starts, since report() calls it from there.
        results_ = std::move(results);
        poll_ = avahi_threaded_poll_new();
        if (!poll_) return;
        const AvahiPoll* api = avahi_threaded_poll_get(poll_);
        // Without a time the timeout is created disarmed; txtResolved() arms it after a failed
        // lookup.
        txtRetry_ = api->timeout_new(api, nullptr, &retryTXT, this);
        connect();
        avahi_threaded_poll_start(poll_);
    }

    // The completion runs on the poll's thread once a lookup has begun, or on the calling thread
    // when none could be started. Must not be called on the poll's thread, so not from a results
    // callback either: Avahi's lock is not to be taken there.
    void probe(const std::string& name, Address completion) override {
        if (!poll_) return completion(std::nullopt, std::nullopt);
        avahi_threaded_poll_lock(poll_);
        AvahiServiceResolver* resolver = nullptr;
        const auto found = services_.find(name);
        if (client_ && found != services_.end() && !found->second.instances.empty()) {
            const Instance& instance = preferredInstance(found->second);
            // Asks for an IPv4 address even where the instance was seen over IPv6. The lock is
            // still held when the probe is stored, so addressResolved() finds it however fast the
            // answer comes.
            resolver = avahi_service_resolver_new(
                client_, instance.interface, instance.protocol, name.c_str(), kServiceType,
                instance.domain.c_str(), AVAHI_PROTO_INET, AvahiLookupFlags(0), &addressResolved, this);
            if (resolver) probes_.emplace(resolver, std::move(completion));
        }
        avahi_threaded_poll_unlock(poll_);
        // Answered after unlocking, so the completion may probe again without a deadlock. With a
        // resolver the completion has been moved into probes_ and is not called here.
        if (!resolver && completion) completion(std::nullopt, std::nullopt);
    }

private:
    // One place where a service was seen: Avahi announces the same name separately for each
    // interface and protocol.
    struct Instance {
        AvahiIfIndex interface;
        AvahiProtocol protocol;
        std::string domain;
        friend bool operator==(const Instance&, const Instance&) = default;
    };
    // What is known of one service name over all its instances. A set txt means the record was
    // read, a set txtResolver that a lookup is under way; resolveTXT() starts nothing in either
    // case.
    struct Service {
        std::vector<Instance> instances;
        std::uint64_t announcement = 0;
        std::optional<std::map<std::string, std::string>> txt;
        AvahiServiceResolver* txtResolver = nullptr;
    };

    // Takes the first IPv4 instance, else the first of any kind. The service must have at least
    // one instance, which both callers check beforehand.
    static const Instance& preferredInstance(const Service& service) {
        for (const auto& instance : service.instances)
            if (instance.protocol == AVAHI_PROTO_INET) return instance;
        return service.instances.front();
    }

    void connect() {
        int error = 0;
        // Without a daemon the client waits for one to appear.
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, &clientChanged, this,
                                   &error);
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* context) {
        auto* self = static_cast<AvahiAirPlayBrowser*>(context);
        // The running state can come more than once in a client's life, for example after a host
        // name change, so browser_ guards against a second browser. The client argument is used
        // because Avahi may call this from inside avahi_client_new(), before connect() has stored
        // client_.
        if (state == AVAHI_CLIENT_S_RUNNING && !self->browser_) {
            self->browser_ =
                avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType, nullptr,
                                          AvahiLookupFlags(0), &browsed, self);
        } else if (state == AVAHI_CLIENT_FAILURE && avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            // The daemon went away: nothing is seen until it is back.
            self->browser_ = nullptr;
            // Resolvers still held by the services need no freeing one by one; they go with the
            // client below.
            self->services_.clear();
            self->probes_.clear();
            self->report();
            avahi_client_free(client);
            self->client_ = nullptr;
            // A disconnected client cannot be used again. The new one starts a new browser when
            // the daemon runs, which needs browser_ to be null by then.
            self->connect();
        }
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char*, const char* domain,
                        AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<AvahiAirPlayBrowser*>(context);
        switch (event) {
            case AVAHI_BROWSER_NEW: {
                // Instances of the same name share one entry; added is true only for the first.
                const auto [found, added] = self->services_.try_emplace(name);
                Service& service = found->second;
                const Instance instance{interface, protocol, domain ? domain : ""};
                const bool again = std::ranges::find(service.instances, instance) != service.instances.end();
                if (!again) service.instances.push_back(instance);
                // New, or announced again where it already was (a restart whose removal never showed).
                if (added || again) {
                    // A receiver seen first on one interface gets a number, say 1. Turning up on a
                    // second interface keeps 1, as that is no restart; the first interface
                    // announcing it again gives it a new number.
                    service.announcement = ++self->announcements_;
                    if (!added && service.txt) self->report();
                }
                self->resolveTXT(name, service);
                break;
            }
            case AVAHI_BROWSER_REMOVE: {
                // The service goes only with its last instance; losing one interface of two
                // changes nothing for the caller.
                const auto found = self->services_.find(name);
                if (found == self->services_.end()) break;
                std::erase(found->second.instances, Instance{interface, protocol, domain ? domain : ""});
                if (!found->second.instances.empty()) break;
                // The entry holds the pointer to its lookup, so the lookup is cancelled before the
                // entry is erased.
                if (found->second.txtResolver) avahi_service_resolver_free(found->second.txtResolver);
                self->services_.erase(found);
                self->report();
                break;
            }
            case AVAHI_BROWSER_ALL_FOR_NOW:
                // Services whose record could not be read are asked again.
                for (auto& [serviceName, service] : self->services_) self->resolveTXT(serviceName, service);
                break;
            default: break;
        }
    }

    void resolveTXT(const std::string& name, Service& service) {
        // Makes the call harmless to repeat, so the browser events and the retry timer can simply
        // ask for every service.
        if (service.txt || service.txtResolver || service.instances.empty() || !client_) return;
        const Instance& instance = preferredInstance(service);
        service.txtResolver = avahi_service_resolver_new(
            client_, instance.interface, instance.protocol, name.c_str(), kServiceType,
            instance.domain.c_str(), instance.protocol, AvahiLookupFlags(0), &txtResolved, this);
    }

    static void txtResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                            AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
                            const AvahiAddress*, uint16_t, AvahiStringList* txt, AvahiLookupResultFlags,
                            void* context) {
        auto* self = static_cast<AvahiAirPlayBrowser*>(context);
        const auto found = self->services_.find(name);
        // Only the lookup that the service still holds may change its entry.
        if (found != self->services_.end() && found->second.txtResolver == resolver) {
            found->second.txtResolver = nullptr;
            if (event == AVAHI_RESOLVER_FOUND) {
                found->second.txt = record(txt);
                self->report();
            } else if (self->txtRetry_) {
                // One timer serves all services, and each failure moves it: failures at 0 s and 3
                // s lead to one retry at 8 s.
                timeval when{};
                avahi_elapse_time(&when, kTXTRetryMilliseconds, 0);
                avahi_threaded_poll_get(self->poll_)->timeout_update(self->txtRetry_, &when);
            }
        }
        // An Avahi resolver goes on reporting changes until freed; freeing it after the first
        // answer makes each lookup a single question.
        avahi_service_resolver_free(resolver);
    }

    static void retryTXT(AvahiTimeout* timeout, void* context) {
        auto* self = static_cast<AvahiAirPlayBrowser*>(context);
        // Disarms the timer until another lookup fails.
        avahi_threaded_poll_get(self->poll_)->timeout_update(timeout, nullptr);
        for (auto& [serviceName, service] : self->services_) self->resolveTXT(serviceName, service);
    }

    static void addressResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                                AvahiResolverEvent event, const char*, const char*, const char*, const char*,
                                const AvahiAddress* address, uint16_t port, AvahiStringList*,
                                AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<AvahiAirPlayBrowser*>(context);
        const auto found = self->probes_.find(resolver);
        if (found == self->probes_.end()) return;
        // Taken out of the map and the resolver freed before the call, so each probe is answered
        // once and leaves nothing behind.
        Address completion = std::move(found->second);
        self->probes_.erase(found);
        avahi_service_resolver_free(resolver);
        if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            completion(std::string(text), port);
        } else {
            completion(std::nullopt, std::nullopt);
        }
    }

    static std::map<std::string, std::string> record(AvahiStringList* txt) {
        std::map<std::string, std::string> entries;
        for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
            char* key = nullptr;
            char* value = nullptr;
            // Entries that cannot be split are skipped. A key without a value is kept with an
            // empty text, and a repeated key keeps its last value.
            if (avahi_string_list_get_pair(item, &key, &value, nullptr) != 0) continue;
            entries[key] = value ? value : "";
            avahi_free(key);
            avahi_free(value);
        }
        return entries;
    }

    // Sends the whole list, not the change, ordered by name. Services whose record is still unread
    // are left out until txtResolved() reports them.
    void report() {
        std::vector<Result> results;
        for (const auto& [name, service] : services_)
            if (service.txt) results.push_back({name, *service.txt, service.announcement});
        if (results_) results_(std::move(results));
    }

    Results results_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    /// Armed while a TXT record is to be asked for again; the poll frees it.
    AvahiTimeout* txtRetry_ = nullptr;
    std::map<std::string, Service> services_;
    // Never reset, so a receiver found again after a daemon restart gets a number it did not have
    // before.
    std::uint64_t announcements_ = 0;
    // Keyed by resolver, so several probes for the same name can run side by side.
    std::map<AvahiServiceResolver*, Address> probes_;
};

}  // namespace

std::unique_ptr<AirPlayBrowser> makeAvahiAirPlayBrowser() {
    return std::make_unique<AvahiAirPlayBrowser>();
}

}  // namespace fw
