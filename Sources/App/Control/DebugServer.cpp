// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/DebugServer.hpp"

#include <charconv>
#include <thread>

#include "App/Control/ControlHTTPParser.hpp"
#include "App/Control/ControlJSONWriter.hpp"
#include "App/Control/LoopbackListener.hpp"
#include "App/Control/MicAggregateProbe.hpp"
#include "App/Ducking/DuckCoordinator.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/TextCompare.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {

struct DebugServer::Network {
    NetworkThread thread{"fw.debug-net"};
    std::unique_ptr<LoopbackListener> listener;
};

DebugServer::DebugServer(DevicesStore& devices, Options options)
    : devices_(devices.weakRef()), options_(std::move(options)) {
    if (!options_.startProbe)
        options_.startProbe = [] { std::thread([] { MicAggregateProbe::run(); }).detach(); };
    const bool enabled =
        options_.enabled.value_or(UserDefaults::standard().boolValue("debugServerEnabled").value_or(false));
    if (!enabled) return;
    network_ = std::make_unique<Network>();
    start(0);
}

DebugServer::~DebugServer() = default;

std::optional<std::uint16_t> DebugServer::listeningPort() const {
    if (!network_ || !network_->listener) return std::nullopt;
    return network_->listener->port();
}

// --- Listening and reading ---------------------------------------------------------------------------------

void DebugServer::start(int attempt) {
    try {
        network_->listener = std::make_unique<LoopbackListener>(network_->thread, options_.port);
    } catch (const std::system_error&) {
        network_->listener.reset();
        return retry(attempt);
    }
    network_->listener->start([this, alive = std::weak_ptr<const void>(alive_)](std::shared_ptr<LoopbackConnection> c) {
        if (alive.expired()) return c->cancel();
        handle(std::move(c));
    });
}

void DebugServer::retry(int attempt) {
    // A server that keeps failing stays silent until the next launch.
    if (attempt >= lastAttempt) return;
    DispatchQueue::main().asyncAfter(options_.retryDelay, [this, alive = std::weak_ptr<const void>(alive_), attempt] {
        if (!alive.expired()) start(attempt + 1);
    });
}

namespace {

std::string message(int status, const std::string& body) {
    const char* reason = status == 200 ? "OK" : status == 403 ? "Forbidden" : "Bad Request";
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

}  // namespace

namespace {

/// The head of one request as it arrives, until it is answered.
struct PendingHead {
    std::string bytes;
    bool answered = false;
};

void readHead(const std::shared_ptr<LoopbackConnection>& connection, const std::shared_ptr<PendingHead>& pending,
              const std::function<void()>& respond, const std::weak_ptr<const void>& alive) {
    connection->read(DebugServer::maxRequestBytes - pending->bytes.size(),
                     [connection, pending, respond, alive](std::string chunk, bool finished) {
                         if (alive.expired()) return connection->cancel();
                         if (pending->answered) return;
                         pending->bytes += chunk;
                         if (finished || pending->bytes.size() >= DebugServer::maxRequestBytes ||
                             pending->bytes.find("\r\n\r\n") != std::string::npos)
                             return respond();
                         readHead(connection, pending, respond, alive);
                     });
}

}  // namespace

void DebugServer::handle(std::shared_ptr<LoopbackConnection> connection) {
    // A request is routed only once its head is whole (or the reading time is up): a request line
    // split across reads would otherwise route a truncated target — another patch started, another
    // scenario applied.
    auto pending = std::make_shared<PendingHead>();
    const std::function<void()> respond = [this, connection, pending] {
        if (pending->answered) return;
        pending->answered = true;
        connection->fill(connection->reserve(), answer(pending->bytes), true);
    };
    const std::weak_ptr<const void> alive = alive_;
    DispatchQueue::main().asyncAfter(options_.readTimeout, [respond, alive] {
        if (!alive.expired()) respond();
    });
    readHead(connection, pending, respond, alive);
}

std::string DebugServer::answer(const std::string& head) {
    if (head.empty()) return message(200, statusJSON());  // a connection closed without data
    const std::size_t lineEnd = head.find("\r\n");
    if (lineEnd == std::string::npos) return message(400, errorBody("Anfrage unvollständig"));
    // Only a program on this machine that names this server directly: no Origin, Host us.
    std::optional<std::string> host;
    bool origin = false;
    for (std::size_t at = lineEnd + 2; at < head.size();) {
        const std::size_t end = std::min(head.find("\r\n", at), head.size());
        const std::string line = head.substr(at, end - at);
        at = end + 2;
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = lower(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        if (name == "origin") origin = true;
        if (name == "host") host = lower(value);
    }
    const std::string port = std::to_string(listeningPort().value_or(options_.port));
    if (origin) return message(403, errorBody("Anfragen aus Webseiten werden nicht beantwortet"));
    if (!host || (*host != "127.0.0.1:" + port && *host != "localhost:" + port))
        return message(403, errorBody("Nur Anfragen an 127.0.0.1:" + port + " oder localhost:" + port + " werden beantwortet"));
    const std::string line = head.substr(0, lineEnd);
    return message(200, route(ControlHTTPParser::isValidUTF8(line) ? line : std::string()));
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

std::optional<std::int64_t> integer(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view digits = *text;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<float> number(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    float value = 0;
    const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
    if (result.ec != std::errc() || result.ptr != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> DebugServer::param(const std::string& target, const std::string& name) {
    const auto query = queryOf(target);
    if (!query) return std::nullopt;
    std::size_t at = 0;
    while (at <= query->size()) {
        const std::size_t end = std::min(query->find('&', at), query->size());
        const std::string piece = query->substr(at, end - at);
        if (piece.starts_with(name + "=")) {
            // The value runs to a second "=", if any.
            const std::size_t start = name.size() + 1;
            const std::size_t stop = piece.find('=', start);
            return percentDecoded(std::string_view(piece).substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        }
        at = end + 1;
    }
    return std::nullopt;
}

GraphStore* DebugServer::namedDevice(const std::string& target) const {
    const auto query = queryOf(target);
    DevicesStore* devices = devices_.get();
    if (!query || !devices) return nullptr;
    const std::size_t found = query->find("name=");
    if (found == std::string::npos) return nullptr;
    const std::string raw = query->substr(found + 5, query->find('&', found + 5) - found - 5);
    const auto name = percentDecoded(raw);
    if (!name || name->empty()) return nullptr;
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

}  // namespace

std::string DebugServer::route(const std::string& requestLine) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at <= requestLine.size();) {
        const std::size_t end = std::min(requestLine.find(' ', at), requestLine.size());
        pieces.push_back(requestLine.substr(at, end - at));
        at = end + 1;
    }
    const std::string target = pieces.size() >= 2 ? pieces[1] : "/status";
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
        options_.startProbe();
        return Answer().ok("mictest").text("hint", "Ergebnis: /logs?cat=bridge (dauert ~5 s)").done();
    }
    if (is("/route")) {
        GraphStore* patch = namedDevice(target);
        if (!patch) return notFound;
        const auto id = param(target, "id");
        const auto routeID = id ? UUID::fromString(*id) : std::nullopt;
        if (!routeID) return errorBody("id fehlt oder ungültig — Route-IDs stehen im /status");
        const auto toPair = integer(param(target, "toPair"));
        patch->updateRoute(*routeID, param(target, "fromCh"), param(target, "toCh"), number(param(target, "gain")),
                           toPair ? std::optional<int>(static_cast<int>(std::clamp<std::int64_t>(*toPair, INT32_MIN, INT32_MAX)))
                                  : std::nullopt);
        return Answer().ok("route").text("device", patch->name()).done();
    }
    if (is("/channels")) {
        GraphStore* patch = namedDevice(target);
        if (!patch) return notFound;
        const auto pairs = integer(param(target, "pairs"));
        if (!pairs) return errorBody("pairs fehlt (1…8)");
        const std::string uid = param(target, "uid").value_or(patch->ownDeviceUID());
        if (uid.empty()) return errorBody("kein Ziel-Gerät");
        patch->setSinkPairCount(uid, static_cast<int>(std::clamp<std::int64_t>(*pairs, INT32_MIN, INT32_MAX)));
        return Answer().ok("channels").text("device", patch->name()).text("uid", uid).count("pairs", *pairs).done();
    }
    if (is("/togglesink")) {
        GraphStore* patch = namedDevice(target);
        if (!patch) return notFound;
        const auto uid = param(target, "uid");
        if (!uid) return errorBody("uid fehlt");
        patch->toggleSinkEnabled(*uid);
        bool enabled = false;
        for (const auto& sink : patch->sinks())
            if (sink.uid == *uid) {
                enabled = sink.enabled;
                break;
            }
        return Answer().ok("togglesink").text("uid", *uid).flag("enabled", enabled).flag("isRunning", patch->isRunning()).done();
    }
    if (is("/toggleinputmute")) {
        GraphStore* patch = namedDevice(target);
        if (!patch) return notFound;
        const auto uid = param(target, "uid");
        if (!uid) return errorBody("uid fehlt");
        const auto controls = [&] { return patch->hardware().inputControlsOf(*uid); };
        if (!controls().muteSupported.value_or(false)) return errorBody("Quelle hat keinen Hardware-Mute");
        patch->toggleInputHWMute(*uid);
        return Answer().ok("toggleinputmute").text("uid", *uid).flag("muted", controls().muted.value_or(false)).done();
    }
    if (is("/logs")) return logsJSON(static_cast<int>(std::clamp<std::int64_t>(integer(param(target, "n")).value_or(200), INT32_MIN, INT32_MAX)),
                                     param(target, "cat"));
    return statusJSON();
}

}  // namespace fw
