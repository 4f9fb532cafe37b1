// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/DebugServer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <deque>
#include <limits>
#include <type_traits>
#include <system_error>

#include "App/Control/ControlHTTPParser.hpp"
#include "App/Control/ControlJSONWriter.hpp"
#include "App/Control/LoopbackListener.hpp"
#include "App/Control/NetworkContext.hpp"
#include "App/Ducking/DuckCoordinator.hpp"
#include "App/PatchModel/EditRanges.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/RepeatingTimer.hpp"
#include "Foundation/StoredName.hpp"
#include "Foundation/TextCompare.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {

namespace {

/// The beginning of every answer the server sends for a request it routes.
constexpr std::string_view okStatusLine = "HTTP/1.1 200 OK\r\n";

std::string message(int status, const std::string& body) {
    const char* reason = status == 200   ? "OK"
                         : status == 403 ? "Forbidden"
                         : status == 431 ? "Request Header Fields Too Large"
                         : status == 503 ? "Service Unavailable"
                                         : "Bad Request";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string errorBody(std::string_view text) {
    ControlJSONWriter w(false);
    w.beginObject();
    w.key("error");
    w.string(text);
    w.endObject();
    return w.take();
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/// The targets the router acts on, in the order it tries them; every other one asks for the status.
constexpr std::string_view routedTargets[] = {"/ducks",    "/start",   "/stop",       "/scenarios",
                                              "/scenario", "/mictest", "/route",      "/channels",
                                              "/togglesink", "/toggleinputmute", "/logs"};

/// The second piece of a request line split at spaces, or "/status".
std::string targetOf(const std::string& requestLine) {
    const std::size_t first = requestLine.find(' ');
    if (first == std::string::npos) return "/status";
    return requestLine.substr(first + 1, requestLine.find(' ', first + 1) - first - 1);
}

/// A whole request head checked: its request line to route, or the answer that refuses it.
struct Screened {
    std::string line;
    std::optional<std::string> refusal;
};

/// The scheme, host and port that begin a URL ("http://127.0.0.1:43217" of "http://127.0.0.1:43217/status"),
/// lower-cased; empty when the text has no "//" after a scheme.
std::string originOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return {};
    const std::size_t end = url.find_first_of("/?#", scheme + 3);
    return lower(url.substr(0, end));
}

/// A head that has not ended: what is missing could be what tells of another site.
std::string incomplete() { return message(400, errorBody("Anfrage unvollständig")); }

/// `head` is a whole request head, up to the blank line that ends it.
Screened screen(const std::string& head, std::uint16_t listeningPort) {
    const std::size_t lineEnd = std::min(head.find("\r\n"), head.size());
    // Only a program on this machine that names this server directly, or the user's own browser
    // asked from its address bar or from a page of this server: Host us, and no sign of another site.
    const std::string port = std::to_string(listeningPort);
    const auto ours = [&](const std::string& origin) {
        return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
    };
    std::vector<std::string> hosts;
    bool foreign = false;
    for (std::size_t at = lineEnd + 2; at < head.size();) {
        const std::size_t end = std::min(head.find("\r\n", at), head.size());
        const std::string line = head.substr(at, end - at);
        at = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = lower(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        if (name == "host") hosts.push_back(lower(value));
        // What a browser sends with a request that a page of another site made: an image, a followed
        // link, a form, a script's fetch. Origin "null" (a sandboxed or local page) is another origin.
        if (name == "origin" && !ours(lower(value))) foreign = true;
        if (name == "referer" && !ours(originOf(value))) foreign = true;
        if (name == "sec-fetch-site" && lower(value) != "none" && lower(value) != "same-origin") foreign = true;
    }
    if (hosts.size() > 1) return {{}, message(400, errorBody("Mehrere Host-Zeilen werden nicht beantwortet"))};
    if (foreign) return {{}, message(403, errorBody("Anfragen aus Webseiten werden nicht beantwortet"))};
    if (hosts.empty() || (hosts[0] != "127.0.0.1:" + port && hosts[0] != "localhost:" + port))
        return {{},
                message(403, errorBody("Nur Anfragen an 127.0.0.1:" + port + " oder localhost:" + port +
                                       " werden beantwortet"))};
    const std::string line = head.substr(0, lineEnd);
    return {ControlHTTPParser::isValidUTF8(line) ? line : std::string(), std::nullopt};
}

}  // namespace

/// What the requests ask of the main queue, handed there one at a time. Network thread only.
struct DebugServer::Work {
    struct Asker {
        std::shared_ptr<Session> session;
        std::uint64_t place;
        /// The status line went out already (to see whether the peer still reads).
        bool statusLineSent;
    };
    struct Job {
        std::string requestLine;
        bool status = false;
        std::vector<Asker> askers;
    };
    std::deque<Job> jobs;
    bool running = false;
    /// Connections whose request has not come whole yet.
    std::vector<std::weak_ptr<Session>> arriving;
};

/// What the network thread knows of the server, which it touches only on the main queue and only
/// while `alive` holds.
struct DebugServer::Shared {
    DebugServer* server;
    std::weak_ptr<const void> alive;
    std::uint16_t port;
    std::weak_ptr<NetworkThread::Context> network;
    std::shared_ptr<Work> work;
};

struct DebugServer::Network {
    NetworkThread thread{"fw.debug-net"};
    std::unique_ptr<LoopbackListener> listener;
    std::unique_ptr<RepeatingTimer> sweep;
    std::shared_ptr<Work> work = std::make_shared<Work>();
};

/// One connection: its request head read whole on the network thread (a request line split across
/// reads would otherwise route a truncated target — another patch started, another scenario applied),
/// then answered once and closed. A head that has not ended when the limit, the peer's stream or the
/// reading time ends is refused and never routed: the headers that tell of another site may be the
/// ones cut off.
struct DebugServer::Session : std::enable_shared_from_this<Session> {
    Session(std::shared_ptr<LoopbackConnection> connection, std::shared_ptr<const Shared> shared)
        : connection(std::move(connection)), shared(std::move(shared)) {}

    std::shared_ptr<LoopbackConnection> connection;
    std::shared_ptr<const Shared> shared;
    // Network thread only.
    std::string head;
    const MonoTime arrived = Clock::now();
    bool taken = false;

    void read() {
        connection->read(maxRequestBytes - head.size(), [self = shared_from_this()](std::string chunk, bool finished) {
            if (self->taken) return;
            self->head += chunk;
            if (finished && self->head.empty()) return self->endedWithoutRequest();
            if (const std::size_t end = self->head.find("\r\n\r\n"); end != std::string::npos)
                return self->take(end);
            if (self->head.size() >= maxRequestBytes)
                return self->refuse(message(431, errorBody("Anfragen mit mehr als " + std::to_string(maxRequestBytes) +
                                                           " Bytes Kopf werden nicht beantwortet")));
            if (finished) return self->refuse(incomplete());
            self->read();
        });
    }

    /// Answers a head that has ended at `end`.
    void take(std::size_t end) {
        taken = true;
        Screened screened = screen(head.substr(0, end), shared->port);
        if (screened.refusal) return refuse(std::move(*screened.refusal));
        ask(std::move(screened.line), false);
    }

    void refuse(std::string answer) {
        taken = true;
        connection->fill(connection->reserve(), std::move(answer), true);
    }

    void endedWithoutRequest() {
        taken = true;
        // Closed here (its time was up, room was made, the server is going): nobody is there to ask.
        if (connection->closedHere()) return;
        // An empty request asks for the status report; a peer that closed altogether rather than
        // only its sending side cannot read one, and is not worth building it for.
        connection->probePeer(std::string(okStatusLine), [self = shared_from_this()](bool takes) {
            if (!takes) return self->connection->cancel();
            self->ask({}, true);
        });
    }

    void ask(std::string requestLine, bool statusLineSent) {
        Work& work = *shared->work;
        const bool status = asksForStatus(requestLine);
        Work::Asker asker{shared_from_this(), connection->reserve(), statusLineSent};
        // Everyone who asks for the status while a build waits for its turn shares that build.
        if (status && !work.jobs.empty() && work.jobs.back().status)
            work.jobs.back().askers.push_back(std::move(asker));
        else
            work.jobs.push_back({std::move(requestLine), status, {std::move(asker)}});
        runNext(shared);
    }

    static void runNext(const std::shared_ptr<const Shared>& shared) {
        Work& work = *shared->work;
        if (work.running || work.jobs.empty()) return;
        work.running = true;
        DispatchQueue::main().async([shared, job = std::move(work.jobs.front())]() mutable {
            if (shared->alive.expired()) return;
            std::string body = job.status ? shared->server->statusJSON() : shared->server->route(job.requestLine);
            NetworkThread::dispatch(shared->network, [shared, job = std::move(job), body = std::move(body)] {
                const std::string whole = message(200, body);
                for (const Work::Asker& asker : job.askers)
                    asker.session->connection->fill(
                        asker.place, asker.statusLineSent ? whole.substr(okStatusLine.size()) : whole, true);
                shared->work->running = false;
                runNext(shared);
            });
        });
        work.jobs.pop_front();
    }
};

DebugServer::DebugServer(DevicesStore& devices, Options options)
    : devices_(devices.weakRef()), options_(std::move(options)) {
    const bool enabled =
        options_.enabled.value_or(UserDefaults::standard().boolValue("debugServerEnabled").value_or(false));
    if (!enabled) return;
    network_ = std::make_unique<Network>();
    start(0);
}

DebugServer::~DebugServer() {
    // Waiting requests hold their sessions, which hold the work: the cycle is broken once the network
    // thread, which adds them, has ended.
    if (!network_) return;
    const auto work = network_->work;
    network_.reset();
    work->jobs.clear();
    work->arriving.clear();
}

std::optional<std::uint16_t> DebugServer::listeningPort() const {
    if (!network_ || !network_->listener) return std::nullopt;
    return network_->listener->port();
}

// --- Listening and reading ---------------------------------------------------------------------------------

void DebugServer::start(int attempt) {
    try {
        network_->listener = std::make_unique<LoopbackListener>(network_->thread, options_.port,
                                                                ConnectionBudget::join(options_.budget, 1));
    } catch (const std::system_error&) {
        network_->listener.reset();
        return retry(attempt);
    }
    auto shared = std::make_shared<const Shared>(
        Shared{this, alive_, network_->listener->port(), network_->thread.context(), network_->work});
    network_->listener->start(
        [shared](std::shared_ptr<LoopbackConnection> connection) {
            auto session = std::make_shared<Session>(std::move(connection), shared);
            auto& arriving = shared->work->arriving;
            std::erase_if(arriving, [](const auto& weak) {
                const auto s = weak.lock();
                return !s || s->taken;
            });
            arriving.push_back(session);
            session->read();
        },
        message(503, errorBody("Zu viele offene Verbindungen — bitte gleich noch einmal versuchen")));
    // Heads that take too long are refused; connections that sent nothing are closed.
    const Duration timeout = options_.readTimeout;
    network_->sweep = std::make_unique<RepeatingTimer>(DispatchQueue::main(), timeout / 2, [this, shared, timeout] {
        const MonoTime now = Clock::now();
        NetworkThread::dispatch(shared->network, [shared, now, timeout] {
            for (const auto& weak : shared->work->arriving)
                if (const auto session = weak.lock();
                    session && !session->taken && !session->head.empty() && now - session->arrived >= timeout)
                    session->refuse(incomplete());
        });
        network_->thread.closeStale(now, timeout);
    });
}

void DebugServer::retry(int attempt) {
    // A server that keeps failing stays silent until the next launch.
    if (attempt >= lastAttempt) return;
    DispatchQueue::main().asyncAfter(options_.retryDelay, [this, alive = std::weak_ptr<const void>(alive_), attempt] {
        if (!alive.expired()) start(attempt + 1);
    });
}

bool DebugServer::asksForStatus(const std::string& requestLine) {
    const std::string target = targetOf(requestLine);
    return std::none_of(std::begin(routedTargets), std::end(routedTargets),
                        [&](std::string_view prefix) { return target.starts_with(prefix); });
}

// --- Parameters ----------------------------------------------------------------------------------------------

namespace {

std::optional<std::string> queryOf(const std::string& target) {
    const std::size_t first = target.find('?');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = target.find('?', first + 1);
    return target.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= text.size()) return std::nullopt;
        const auto result = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (result.ec != std::errc() || result.ptr != text.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    if (!ControlHTTPParser::isValidUTF8(out)) return std::nullopt;
    return out;
}

/// A name asked for with a control character (a NUL, a line break) is no patch's name, though a
/// collation that passes over such characters would find it in every one.
bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

/// Whether `text` is one number as a request may write it: one sign at most, then digits, and for a
/// decimal number a fraction and an exponent; no spaces, no "inf" or "nan", no hexadecimal.
bool isNumberText(std::string_view text, bool decimal) {
    std::size_t at = 0;
    const auto sign = [&] {
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    };
    const auto digits = [&] {
        const std::size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at - first;
    };
    sign();
    std::size_t mantissa = digits();
    if (decimal && at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (decimal && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        sign();
        if (digits() == 0) return false;
    }
    return at == text.size();
}

/// A value a request gives: the value, or the answer that says why it cannot be taken (the parameter's
/// text cut to 64 characters); nothing when the parameter is absent.
template <typename Value>
struct Given {
    std::optional<Value> value;
    std::optional<std::string> refusal;
};

/// A text parameter. One whose escapes do not decode is refused, never taken as absent: the request
/// would act on a default it never asked for (the patch's own device for an unreadable output).
Given<std::string> givenText(const DebugServer::Parameter& parameter, std::string_view name) {
    if (!parameter.text || parameter.value) return {parameter.value, std::nullopt};
    return {std::nullopt, errorBody(fmt::format("{} ist nicht lesbar (ungültige %-Kodierung): {}", name,
                                                StoredName::prefix(*parameter.text, 64)))};
}

/// The one reading of the numbers of every request: a whole number for an integral `Number`, else a
/// decimal one that `Number` holds finite. Text whose escapes do not decode is no number.
template <typename Number>
Given<Number> given(const DebugServer::Parameter& parameter, std::string_view name, Number first, Number last) {
    if (!parameter.text) return {};
    constexpr bool whole = std::is_integral_v<Number>;
    const std::string* text = parameter.value ? &*parameter.value : &*parameter.text;
    const std::string shown(StoredName::prefix(*text, 64));
    if (!parameter.value)
        return {std::nullopt, errorBody(fmt::format("{} ist keine {}: {}", name, whole ? "ganze Zahl" : "Zahl", shown))};
    // from_chars takes a minus but no plus.
    std::string_view digits = *text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::conditional_t<whole, std::int64_t, double> value{};
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (!isNumberText(*text, !whole) || result.ec == std::errc::invalid_argument ||
        result.ptr != digits.data() + digits.size())
        return {std::nullopt, errorBody(fmt::format("{} ist keine {}: {}", name, whole ? "ganze Zahl" : "Zahl", shown))};
    // Digits beyond 64 bits, or beyond a double, still make a number: only a far one.
    if (result.ec != std::errc() || value < first || value > last)
        return {std::nullopt, errorBody(fmt::format("{} {} liegt außerhalb von {}…{}", name, shown, first, last))};
    return {static_cast<Number>(value), std::nullopt};
}

}  // namespace

DebugServer::Parameter DebugServer::param(const std::string& target, const std::string& name) {
    const auto query = queryOf(target);
    if (!query) return {};
    std::size_t at = 0;
    while (at <= query->size()) {
        const std::size_t end = std::min(query->find('&', at), query->size());
        const std::string piece = query->substr(at, end - at);
        if (piece.starts_with(name + "=")) {
            // The value runs to a second "=", if any.
            const std::size_t start = name.size() + 1;
            const std::size_t stop = piece.find('=', start);
            std::string text = piece.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
            auto value = percentDecoded(text);
            return {std::move(text), std::move(value)};
        }
        at = end + 1;
    }
    return {};
}

GraphStore* DebugServer::namedDevice(const std::string& target) const {
    const auto query = queryOf(target);
    DevicesStore* devices = devices_.get();
    if (!query || !devices) return nullptr;
    const std::size_t found = query->find("name=");
    if (found == std::string::npos) return nullptr;
    const std::string raw = query->substr(found + 5, query->find('&', found + 5) - found - 5);
    const auto name = percentDecoded(raw);
    if (!name || name->empty() || hasControlCharacter(*name)) return nullptr;
    for (const auto& patch : devices->devices())
        if (localizedCaseInsensitiveContains(patch->name(), *name)) return patch.get();
    return nullptr;
}

// --- Router --------------------------------------------------------------------------------------------------

namespace {

/// A compact answer with its members in the order they are put.
class Answer {
public:
    Answer() { w_.beginObject(); }
    Answer& ok(const char* action = nullptr) {
        w_.key("ok");
        w_.boolean(true);
        if (action) text("action", action);
        return *this;
    }
    Answer& text(const char* key, std::string_view value) {
        w_.key(key);
        w_.string(value);
        return *this;
    }
    Answer& flag(const char* key, bool value) {
        w_.key(key);
        w_.boolean(value);
        return *this;
    }
    Answer& count(const char* key, std::int64_t value) {
        w_.key(key);
        w_.integer(value);
        return *this;
    }
    ControlJSONWriter& writer() { return w_; }
    std::string done() {
        w_.endObject();
        return w_.take();
    }

private:
    ControlJSONWriter w_{false};
};

/// The error of a request that names an output the patch does not have.
constexpr std::string_view noSink = "Ziel-Gerät nicht gefunden";

const PatchEndpoint* sinkOf(const GraphStore& patch, const std::string& uid) {
    const auto& sinks = patch.sinks();
    const auto found = std::find_if(sinks.begin(), sinks.end(), [&](const PatchEndpoint& s) { return s.uid == uid; });
    return found == sinks.end() ? nullptr : &*found;
}

}  // namespace

std::string DebugServer::route(const std::string& requestLine) {
    const std::string target = targetOf(requestLine);
    const auto is = [&](const char* prefix) { return target.starts_with(prefix); };
    const std::string notFound = errorBody("Gerät nicht gefunden");
    DevicesStore* devices = devices_.get();

    if (is("/ducks")) return DuckCoordinator::shared().debugJSON();
    if (is("/start")) {
        GraphStore* patch = namedDevice(target);
        if (!patch || !devices) return notFound;
        devices->start(patch->id());
        return Answer().ok("start").text("device", patch->name()).flag("isRunning", patch->isRunning()).done();
    }
    if (is("/stop")) {
        GraphStore* patch = namedDevice(target);
        if (!patch || !devices) return notFound;
        devices->stop(patch->id());
        return Answer().ok("stop").text("device", patch->name()).done();
    }
    if (is("/scenarios")) {
        if (!devices) return errorBody("kein DevicesStore");
        Answer answer;
        answer.ok();
        auto& w = answer.writer();
        w.key("scenarios");
        w.beginArray();
        for (const auto& scenario : devices->scenarios().scenarios()) {
            const auto& configs = scenario.configs;
            const auto running = configs ? std::count_if(configs->begin(), configs->end(), [](const auto& c) { return c.running; }) : 0;
            w.beginObject();
            w.key("name");
            w.string(scenario.name);
            w.key("devices");
            w.integer(configs ? static_cast<std::int64_t>(configs->size()) : 0);
            w.key("running");
            w.integer(running);
            w.key("active");
            w.boolean(devices->scenarios().activeID() == scenario.id);
            w.endObject();
        }
        w.endArray();
        return answer.done();
    }
    if (is("/scenario")) {
        if (!devices) return errorBody("kein DevicesStore");
        const std::string lost = errorBody("Szenario nicht gefunden");
        const auto query = queryOf(target);
        if (!query || query->find("name=") == std::string::npos) return lost;
        const std::size_t found = query->find("name=");
        const auto name = percentDecoded(query->substr(found + 5, query->find('&', found + 5) - found - 5));
        if (!name) return lost;
        const auto scenario = devices->scenarios().scenario(*name);
        if (!scenario) return lost;
        devices->applyScenario(scenario->id);
        Answer answer;
        answer.ok("scenario").text("name", *name);
        auto& w = answer.writer();
        w.key("shouldRun");
        w.beginArray();
        if (const auto applied = devices->scenarios().scenario(*name); applied && applied->configs)
            for (const auto& config : *applied->configs)
                if (config.running)
                    if (const GraphStore* patch = devices->device(config.id)) w.string(patch->name());
        w.endArray();
        return answer.done();
    }
    if (is("/mictest")) {
        // One run at a time: a second would spoil the first's counts, and each takes threads.
        auto slot = MicAggregateProbe::RunSlot::take();
        if (!slot) return errorBody("Ein Mikrofontest läuft schon — Ergebnis: /logs?cat=bridge");
        try {
            options_.startProbe(std::move(*slot));
        } catch (const std::system_error&) {
            return errorBody("Mikrofontest nicht gestartet — das System gab keinen Thread her");
        }
        return Answer().ok("mictest").text("hint", "Ergebnis: /logs?cat=bridge (dauert ~5 s)").done();
    }
    if (is("/route")) {
        GraphStore* patch = namedDevice(target);
        if (!patch) return notFound;
        const auto id = param(target, "id").value;
        const auto routeID = id ? UUID::fromString(*id) : std::nullopt;
        if (!routeID) return errorBody("id fehlt oder ungültig — Route-IDs stehen im /status");
        // Only a pair the route's output has.
        const auto& routes = patch->routes();
        const auto route = std::find_if(routes.begin(), routes.end(), [&](const RouteConfig& r) { return r.id == *routeID; });
        // An ok for a route the patch does not have would read as an edit that took.
        if (route == routes.end()) return errorBody("Route nicht gefunden — Route-IDs stehen im /status");
        const int pairs = patch->document().pairCount(route->toUID);
        const auto toPair = given<int>(param(target, "toPair"), "toPair", 0, pairs - 1);
        if (toPair.refusal) return *toPair.refusal;
        // Any finite gain is taken; the store keeps it within 0…2.
        const auto gain = given<float>(param(target, "gain"), "gain", std::numeric_limits<float>::lowest(),
                                       std::numeric_limits<float>::max());
        if (gain.refusal) return *gain.refusal;
        const auto fromCh = givenText(param(target, "fromCh"), "fromCh");
        if (fromCh.refusal) return *fromCh.refusal;
        const auto toCh = givenText(param(target, "toCh"), "toCh");
        if (toCh.refusal) return *toCh.refusal;
        patch->updateRoute(*routeID, fromCh.value, toCh.value, gain.value, toPair.value);
        return Answer().ok("route").text("device", patch->name()).done();
    }
    if (is("/channels")) {
        GraphStore* patch = namedDevice(target);
        if (!patch) return notFound;
        const auto asked = param(target, "pairs");
        if (!asked.text) return errorBody("pairs fehlt (1…8)");
        const auto pairs = given<int>(asked, "pairs", 1, EditRanges::maxPairs);
        if (pairs.refusal) return *pairs.refusal;
        const auto named = givenText(param(target, "uid"), "uid");
        if (named.refusal) return *named.refusal;
        const std::string uid = named.value.value_or(patch->ownDeviceUID());
        if (uid.empty()) return errorBody("kein Ziel-Gerät");
        if (!sinkOf(*patch, uid)) return errorBody(noSink);
        patch->setSinkPairCount(uid, *pairs.value);
        // What the store kept: it holds the count to what the device offers.
        const PatchEndpoint* sink = sinkOf(*patch, uid);
        if (!sink) return errorBody(noSink);
        return Answer().ok("channels").text("device", patch->name()).text("uid", uid).count("pairs", sink->pairCount).done();
    }
    if (is("/togglesink")) {
        GraphStore* patch = namedDevice(target);
        if (!patch) return notFound;
        const auto named = givenText(param(target, "uid"), "uid");
        if (named.refusal) return *named.refusal;
        const auto& uid = named.value;
        if (!uid) return errorBody("uid fehlt");
        if (!sinkOf(*patch, *uid)) return errorBody(noSink);
        patch->toggleSinkEnabled(*uid);
        const PatchEndpoint* sink = sinkOf(*patch, *uid);
        if (!sink) return errorBody(noSink);
        return Answer().ok("togglesink").text("uid", *uid).flag("enabled", sink->enabled).flag("isRunning", patch->isRunning()).done();
    }
    if (is("/toggleinputmute")) {
        GraphStore* patch = namedDevice(target);
        if (!patch) return notFound;
        const auto named = givenText(param(target, "uid"), "uid");
        if (named.refusal) return *named.refusal;
        const auto& uid = named.value;
        if (!uid) return errorBody("uid fehlt");
        const auto controls = [&] { return patch->hardware().inputControlsOf(*uid); };
        if (!controls().muteSupported.value_or(false)) return errorBody("Quelle hat keinen Hardware-Mute");
        patch->toggleInputHWMute(*uid);
        return Answer().ok("toggleinputmute").text("uid", *uid).flag("muted", controls().muted.value_or(false)).done();
    }
    if (is("/logs")) {
        // A count that is not one whole number asks for the default.
        const auto limit = given<std::int64_t>(param(target, "n"), "n", std::numeric_limits<std::int64_t>::min(),
                                               std::numeric_limits<std::int64_t>::max());
        // An unreadable category is refused rather than read as none, which would list every entry.
        const auto category = givenText(param(target, "cat"), "cat");
        if (category.refusal) return *category.refusal;
        return logsJSON(static_cast<int>(std::clamp<std::int64_t>(limit.value.value_or(200), INT32_MIN, INT32_MAX)),
                        category.value);
    }
    return statusJSON();
}

}  // namespace fw
