// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlServer.hpp"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <deque>

#include "App/Control/ControlStateCache.hpp"
#include "App/Meters/MeterDemand.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Base64.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/RepeatingTimer.hpp"
#include "Foundation/SaveQueue.hpp"

namespace fw {

using FWLog::Category;

namespace {

// The discovery file holds a port and a token; a larger one is not this program's.
constexpr std::size_t maxDiscoveryBytes = 64 * 1024;

// Takes away a discovery file that names a port or token this run does not answer on.
void withdrawDiscovery(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::remove(file, error))
        FWLog::warn(Category::server, "ControlServer-Discovery entfernt: " + file.string() +
                                          " nannte einen Port oder Token, auf den dieser Lauf nicht antwortet.");
    else if (error)
        FWLog::error(Category::server, "ControlServer-Discovery nicht entfernbar: " + file.string() +
                                           " nennt weiter einen Port oder Token, auf den dieser Lauf nicht antwortet (" +
                                           error.message() + ").");
}

/// How an answer leaves its connection: open, closed, or open unless the peer has ended its stream
/// by the time it goes out (the answer to the last request the peer sent so far).
enum class Keep { no, yes, unlessEnded };

bool isIconPath(const std::string& path) {
    return path.starts_with("/v1/icons/") && path.ends_with(".png") && path.size() >= 14;
}

}  // namespace

struct ControlServer::Network {
    NetworkThread thread{"fw.control-net"};
    std::unique_ptr<LoopbackListener> listener;
    std::shared_ptr<ControlStateCache> stateCache;
    std::shared_ptr<CommandTurns> commands;
    std::unique_ptr<RepeatingTimer> staleSweep;
    Subscription revisionWatch;
};

/// The commands the connections wait on, one at most per connection, in the order they came.
struct ControlServer::CommandTurns {
    struct Waiting {
        std::shared_ptr<Session> session;
        ControlCommandRequest command;
        std::uint64_t place;
        Keep keep;
    };
    std::mutex mutex;
    std::deque<Waiting> waiting;
    /// A turn is on the main queue, or running.
    bool turnPending = false;

    /// Queues a command; true when the caller is to have a turn taken for it.
    bool add(Waiting command) {
        std::lock_guard lock(mutex);
        waiting.push_back(std::move(command));
        return !std::exchange(turnPending, true);
    }
    /// The next command of the turn, or none, which ends the turns until a command comes.
    std::optional<Waiting> next() {
        std::lock_guard lock(mutex);
        if (waiting.empty()) {
            turnPending = false;
            return std::nullopt;
        }
        Waiting command = std::move(waiting.front());
        waiting.pop_front();
        return command;
    }
    /// Lets go of every waiting command unanswered (the server is going).
    void abandon() {
        std::deque<Waiting> dropped;
        std::lock_guard lock(mutex);
        dropped.swap(waiting);
    }
};

ControlServer::ControlServer(DevicesStore& devices, Options options)
    : devices_(devices.weakRef()), options_(std::move(options)), token_(makeToken()) {
    if (!options_.listen) return;
    network_ = std::make_unique<Network>();
    network_->stateCache = std::make_shared<ControlStateCache>(options_.stateAnswerAge);
    network_->stateCache->setRevision(devices.controlRevision());
    network_->commands = std::make_shared<CommandTurns>();
    network_->revisionWatch = devices.changed.connect([this] { publishRevision(); });
    network_->staleSweep = std::make_unique<RepeatingTimer>(DispatchQueue::main(), std::chrono::seconds(1), [this] {
        network_->thread.closeStale(Clock::now(), options_.requestTimeout);
    });
    writeDiscovery();
    DispatchQueue::main().async([this, alive = std::weak_ptr<const void>(alive_)] {
        if (!alive.expired()) start(0);
    });
}

ControlServer::~ControlServer() {
    for (const auto& [key, lease] : filterHoldLeases_) lease.cancel();
    nextStateAnswer_.cancel();
    // Waiting requests hold their sessions, which hold the cache and the commands: the cycle is broken
    // once the network thread, which adds them, has ended.
    if (network_) {
        const auto cache = network_->stateCache;
        const auto commands = network_->commands;
        network_.reset();
        cache->abandon();
        commands->abandon();
    }
}

std::optional<std::uint16_t> ControlServer::listeningPort() const {
    if (!network_ || !network_->listener) return std::nullopt;
    return network_->listener->port();
}

// --- Token and discovery file ------------------------------------------------------------------------------

std::string ControlServer::makeToken() {
    std::vector<std::uint8_t> bytes(32);
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::string hex = UUID::random().uuidString();
        hex.erase(std::remove(hex.begin(), hex.end(), '-'), hex.end());
        return hex;
    }
    std::string token = Base64::encode(bytes);
    std::replace(token.begin(), token.end(), '+', '-');
    std::replace(token.begin(), token.end(), '/', '_');
    token.erase(std::remove(token.begin(), token.end(), '='), token.end());
    return token;
}

std::filesystem::path ControlServer::discoveryURL() { return Paths::applicationSupport() / "control.json"; }

void ControlServer::writeDiscovery() const {
    const std::filesystem::path file = discoveryURL();
    const std::filesystem::path folder = file.parent_path();
    const std::uint16_t port = listeningPort().value_or(options_.port);
    const std::string text = ControlProtocol::encode(ControlDiscovery{.port = port, .token = token_});
    try {
        std::filesystem::create_directories(folder);
        // Group and other lose their rights, the owner keeps what it had: a new folder becomes 0700, a
        // read-only one stays read-only (and the write below then fails for what it is).
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0)
            throw std::filesystem::filesystem_error("stat", folder, std::error_code(errno, std::generic_category()));
        const mode_t narrowed = info.st_mode & 07700;
        if ((info.st_mode & 07777) != narrowed && ::chmod(folder.c_str(), narrowed) != 0)
            throw std::filesystem::filesystem_error("chmod", folder, std::error_code(errno, std::generic_category()));
        // The mode is set on the new file before it replaces the old one, never wider than either.
        FileIO::writeAtomically(file, text, 0600);
    } catch (const std::exception& error) {
        FWLog::error(Category::server, std::string("ControlServer-Discovery konnte nicht geschrieben werden: ") + error.what());
        // A file of an earlier run (or one naming another port) would send controllers to a port and
        // token this run does not answer on; one that already says what this run would write stays.
        if (FileIO::readText(file, maxDiscoveryBytes) != text) withdrawDiscovery(file);
    }
}

// --- Reading -----------------------------------------------------------------------------------------------

/// One connection's requests, read, parsed and (where no state is needed) answered on the network
/// thread. While a request waits for the main queue the next one is not taken, so each answer shows
/// the state between the requests before and after it; while the peer leaves too many answers
/// untaken, nothing more is read.
struct ControlServer::Session : std::enable_shared_from_this<Session> {
    Session(std::shared_ptr<LoopbackConnection> connection, std::shared_ptr<const Shared> shared)
        : connection(std::move(connection)), shared(std::move(shared)) {}

    std::shared_ptr<LoopbackConnection> connection;
    std::shared_ptr<const Shared> shared;
    // Network thread only.
    std::string buffer;
    bool finished = false;
    bool awaitingMain = false;
    /// An answer that closes the connection was given: nothing after it is taken, and the request it
    /// answered, still in the buffer, is never served again when its answer resumes the session.
    bool closing = false;

    void read() {
        if (buffer.empty()) connection->awaitingRequest();
        connection->read(16384, [self = shared_from_this()](std::string chunk, bool finished) {
            self->received(std::move(chunk), finished);
        });
    }

    void received(std::string chunk, bool ended) {
        buffer += chunk;
        finished = finished || ended;
        // Closed once the answers still being made have gone out, the last of them saying so.
        if (finished && buffer.empty()) return connection->finish();
        serve();
    }

    /// Places an answer. Thread: any.
    void fill(std::uint64_t place, const ControlHTTPResponse& response, Keep keep) {
        connection->fill(place, response.bytes(keep != Keep::no), keep == Keep::no, keep == Keep::unlessEnded);
    }
    void fill(std::uint64_t place, const ControlStateCache::Entry& answer, Keep keep) {
        connection->fill(place, keep == Keep::no ? answer.close : answer.keepAlive, keep == Keep::no,
                         keep == Keep::unlessEnded);
    }
    /// The answer in hand goes out as it is, shared with every other read of it.
    void fill(std::uint64_t place, const std::shared_ptr<const ControlStateCache::Entry>& answer, Keep keep) {
        const std::string& bytes = keep == Keep::no ? answer->close : answer->keepAlive;
        connection->fill(place, std::shared_ptr<const std::string>(answer, &bytes), keep == Keep::no,
                         keep == Keep::unlessEnded);
    }
    void answer(const ControlHTTPResponse& response, Keep keep) { fill(connection->reserve(), response, keep); }
    /// Takes the next request once the main queue's answer is placed. Thread: any.
    void resume() {
        connection->dispatch([self = shared_from_this()] {
            self->awaitingMain = false;
            self->serve();
        });
    }

    void serve() {
        while (!awaitingMain && !closing) {
            if (connection->backlogged())
                return connection->whenDrained([self = shared_from_this()] { self->serve(); });
            ControlHTTPParseResult result = ControlHTTPParser::parse(buffer);
            if (const auto* failure = std::get_if<ControlHTTPFailure>(&result))
                return lastAnswer(encodedJSON(failure->status, ControlErrorResponse{.error = failure->error}));
            if (std::holds_alternative<ControlHTTPIncomplete>(result)) {
                if (finished) return lastAnswer(errorResponse(400, "invalid_request", "Incomplete HTTP request."));
                return read();
            }
            ControlHTTPRequest& request = std::get<ControlHTTPRequest>(result);
            std::string rest = std::move(request.rest);
            // Requests that came before the end of the stream are each answered; the last closes.
            const Keep keep = !request.keepAlive || (finished && rest.empty()) ? Keep::no
                              : rest.empty()                                   ? Keep::unlessEnded
                                                                               : Keep::yes;
            if (request.method == "GET" && routingPath(request.path) == "/v1/state" &&
                authorised(request, shared->token))
                serveState(keep);
            else if (const auto response = answerWithoutState(request, shared->token))
                answer(*response, keep);
            else if (isIconPath(routingPath(request.path)))
                serveOnMain(std::move(request), keep);
            else
                serveCommand(request, keep);
            buffer = std::move(rest);
            closing = keep == Keep::no;
        }
    }

    void lastAnswer(const ControlHTTPResponse& response) {
        closing = true;
        answer(response, Keep::no);
    }

    void serveState(Keep keep) {
        const std::uint64_t place = connection->reserve();
        const auto read = shared->stateCache->read(Clock::now(), [self = shared_from_this(), place, keep](const auto& e) {
            self->fill(place, e, keep);
            self->resume();
        });
        if (read.entry)
            fill(place, read.entry, keep);
        else  // the next request waits for this answer, so a command after it cannot change what it shows
            awaitingMain = true;
        if (read.make)
            DispatchQueue::main().async([shared = shared] {
                if (!shared->alive.expired()) shared->server->makeStateAnswer();
            });
    }

    // A command is read here, applied on the main queue in its connection's turn, and its answer
    // written on the encoding queue: the full state every answer carries costs more to write than to
    // gather.
    void serveCommand(const ControlHTTPRequest& request, Keep keep) {
        auto read = readCommand(request);
        if (const auto* refusal = std::get_if<ControlHTTPResponse>(&read)) return answer(*refusal, keep);
        awaitingMain = true;
        const bool first = shared->commands->add(
            {shared_from_this(), std::get<ControlCommandRequest>(std::move(read)), connection->reserve(), keep});
        if (first)
            DispatchQueue::main().async([shared = shared] {
                if (!shared->alive.expired()) shared->server->takeCommandTurn();
            });
    }

    void serveOnMain(ControlHTTPRequest request, Keep keep) {
        awaitingMain = true;
        DispatchQueue::main().async(
            [self = shared_from_this(), request = std::move(request), place = connection->reserve(), keep] {
                if (self->shared->alive.expired()) return self->connection->cancel();
                ControlServer& server = *self->shared->server;
                const ControlHTTPResponse response = server.route(request);
                server.publishRevision();
                self->fill(place, response, keep);
                self->resume();
            });
    }
};

// --- Listening ---------------------------------------------------------------------------------------------

void ControlServer::start(int attempt) {
    try {
        network_->listener = std::make_unique<LoopbackListener>(network_->thread, options_.port,
                                                                ConnectionBudget::join(options_.budget, 3));
    } catch (const std::system_error& error) {
        network_->listener.reset();
        FWLog::warn(Category::server, "ControlServer-Bind fehlgeschlagen: " + error.code().message());
        retry(attempt);
        return;
    }
    auto shared = std::make_shared<const Shared>(Shared{this, alive_, token_, network_->stateCache, network_->commands});
    network_->listener->start(
        [shared](std::shared_ptr<LoopbackConnection> connection) {
            std::make_shared<Session>(std::move(connection), shared)->read();
        },
        errorResponse(503, "service_unavailable", "Too many open connections; try again shortly.",
                      {{"Retry-After", "1"}})
            .bytes(false));
    writeDiscovery();
    FWLog::info(Category::server, "ControlServer bereit auf 127.0.0.1:" + std::to_string(network_->listener->port()));
}

void ControlServer::retry(int attempt) {
    if (attempt >= lastAttempt) {
        FWLog::error(Category::server, "ControlServer nach 10 Bind-Versuchen nicht verfügbar");
        // Nothing of this run will listen: the file written at construction must not keep pointing there.
        if (FileIO::readText(discoveryURL(), maxDiscoveryBytes).value_or("").find(token_) != std::string::npos)
            withdrawDiscovery(discoveryURL());
        return;
    }
    DispatchQueue::main().asyncAfter(options_.retryDelay, [this, alive = std::weak_ptr<const void>(alive_), attempt] {
        if (!alive.expired()) start(attempt + 1);
    });
}

void ControlServer::publishRevision() {
    if (!network_) return;
    DevicesStore* devices = devices_.get();
    if (!devices || devices->controlRevision() == network_->stateCache->revision()) return;
    network_->stateCache->setRevision(devices->controlRevision());
    // While clients read, the new revision's answer is made now rather than at the next meter refresh.
    if (nextStateAnswer_.isValid()) {
        nextStateAnswer_.cancel();
        makeStateAnswer();
    }
}

void ControlServer::makeStateAnswer() {
    nextStateAnswer_ = {};
    const std::shared_ptr<ControlStateCache> cache = network_->stateCache;
    if (DevicesStore* devices = devices_.get()) cache->setRevision(devices->controlRevision());
    const std::uint64_t revision = cache->revision();
    ControlState snapshot = state();
    // The meters keep their full rate for the clients' reads, not for the answers made between them.
    if (const auto lastRead = cache->lastRead()) MeterDemand::shared().setLastClientAccess(*lastRead);
    const MonoTime takenAt = Clock::now();
    encodeQueue().async([this, alive = std::weak_ptr<const void>(alive_), cache, revision, takenAt,
                         snapshot = std::move(snapshot)] {
        const ControlHTTPResponse response = encodedJSON(200, snapshot);
        cache->store(std::make_shared<const ControlStateCache::Entry>(
            ControlStateCache::Entry{revision, takenAt, response.bytes(true), response.bytes(false)}));
        DispatchQueue::main().async([this, alive] {
            if (!alive.expired()) stateAnswerMade();
        });
    });
}

void ControlServer::stateAnswerMade() {
    const auto next = network_->stateCache->next(Clock::now());
    if (!next) return;
    if (*next == Duration::zero()) return makeStateAnswer();
    nextStateAnswer_ = DispatchQueue::main().asyncAfter(*next, [this, alive = std::weak_ptr<const void>(alive_)] {
        if (!alive.expired()) makeStateAnswer();
    });
}

void ControlServer::takeCommandTurn() {
    struct Applied {
        CommandTurns::Waiting command;
        /// The refusal, or the snapshot right after the command.
        std::variant<ControlHTTPResponse, ControlState> outcome;
    };
    std::vector<Applied> applied;
    bool drained = false;
    const auto end = std::chrono::steady_clock::now() + options_.commandTurn;
    do {
        auto next = network_->commands->next();
        if (!next) {
            drained = true;
            break;
        }
        auto refusal = applyCommand(next->command);
        if (refusal)
            applied.push_back({std::move(*next), std::move(*refusal)});
        else
            applied.push_back({std::move(*next), state()});
    } while (std::chrono::steady_clock::now() < end);
    // Commands still wait: the next turn comes after the work that queued up behind this one.
    if (!drained)
        DispatchQueue::main().async([this, alive = std::weak_ptr<const void>(alive_)] {
            if (!alive.expired()) takeCommandTurn();
        });
    publishRevision();
    encodeQueue().async([cache = network_->stateCache, applied = std::move(applied), takenAt = Clock::now()] {
        std::vector<ControlHTTPResponse> answers;
        answers.reserve(applied.size());
        const ControlState* newest = nullptr;
        ControlHTTPResponse newestState;
        for (const Applied& a : applied) {
            const auto* snapshot = std::get_if<ControlState>(&a.outcome);
            if (!snapshot) {
                answers.push_back(std::get<ControlHTTPResponse>(a.outcome));
                continue;
            }
            ControlHTTPResponse state = encodedJSON(200, *snapshot);
            answers.push_back(commandAnswer(snapshot->revision, state));
            newest = snapshot;
            newestState = std::move(state);
        }
        // The state after the turn also answers reads, before any of its commands' connections reads
        // again: a read after a command never sees the state before it.
        if (newest && newestState.status == 200)
            cache->store(std::make_shared<const ControlStateCache::Entry>(ControlStateCache::Entry{
                newest->revision, takenAt, newestState.bytes(true), newestState.bytes(false)}));
        for (std::size_t i = 0; i < applied.size(); ++i) {
            applied[i].command.session->fill(applied[i].command.place, answers[i], applied[i].command.keep);
            applied[i].command.session->resume();
        }
    });
}

DispatchQueue& ControlServer::encodeQueue() {
    static DispatchQueue queue("design.kelvane.ferrowave.control-encode");
    return queue;
}

// --- Routing -----------------------------------------------------------------------------------------------

ControlHTTPResponse ControlServer::errorResponse(int status, const char* code, const char* message,
                                                 std::map<std::string, std::string> headers) {
    return encodedJSON(status, ControlErrorResponse{.error = {code, message}}, std::move(headers));
}

bool ControlServer::authorised(const ControlHTTPRequest& request, const std::string& token) {
    const std::string* value = request.header("authorization");
    const std::string expected = "Bearer " + token;
    if (!value || value->size() != expected.size()) return false;
    // Compared in constant time: how long the comparison takes tells nothing of the token.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>((*value)[i] ^ expected[i]);
    return difference == 0;
}

std::string ControlServer::routingPath(const std::string& path) {
    // The part before any "?"; a path of only "?" pieces is taken whole.
    const auto query = path.find('?');
    if (query == std::string::npos) return path;
    std::string first = path.substr(0, query);
    if (first.empty()) {
        const std::size_t next = path.find_first_not_of('?');
        if (next != std::string::npos) first = path.substr(next, path.find('?', next) - next);
    }
    return first.empty() ? path : first;
}

std::optional<ControlHTTPResponse> ControlServer::answerWithoutState(const ControlHTTPRequest& request,
                                                                    const std::string& token) {
    const std::string path = routingPath(request.path);
    const std::string& method = request.method;
    if (!path.starts_with("/v1/")) return errorResponse(404, "not_found", "Endpoint not found.");
    if (!authorised(request, token))
        return errorResponse(401, "unauthorized", "A valid bearer token is required.", {{"WWW-Authenticate", "Bearer"}});
    if (isIconPath(path)) {
        if (method != "GET")
            return errorResponse(405, "method_not_allowed", "Use GET for icon assets.", {{"Allow", "GET"}});
        return std::nullopt;
    }
    if (method == "GET" && path == "/v1/state") return std::nullopt;
    if (method == "POST" && path == "/v1/commands") return std::nullopt;
    if (path == "/v1/state")
        return errorResponse(405, "method_not_allowed", "Use GET for /v1/state.", {{"Allow", "GET"}});
    if (path == "/v1/commands")
        return errorResponse(405, "method_not_allowed", "Use POST for /v1/commands.", {{"Allow", "POST"}});
    return errorResponse(404, "not_found", "Endpoint not found.");
}

ControlHTTPResponse ControlServer::route(const ControlHTTPRequest& request) {
    if (auto answer = answerWithoutState(request, token_)) return std::move(*answer);
    const std::string path = routingPath(request.path);
    if (isIconPath(path)) return iconResponse(path.substr(10, path.size() - 14));
    if (path == "/v1/state") return encodedJSON(200, state());
    return commandResponse(request);
}

ControlHTTPResponse ControlServer::commandResponse(const ControlHTTPRequest& request) {
    auto command = readCommand(request);
    if (auto* refusal = std::get_if<ControlHTTPResponse>(&command)) return std::move(*refusal);
    if (auto refusal = applyCommand(std::get<ControlCommandRequest>(command))) return std::move(*refusal);
    ControlState snapshot = state();
    const auto revision = snapshot.revision;
    return encodedJSON(200, ControlSuccessResponse{.revision = revision, .state = std::move(snapshot)});
}

std::variant<ControlCommandRequest, ControlHTTPResponse> ControlServer::readCommand(const ControlHTTPRequest& request) {
    // The media type before any parameter, trimmed of spaces and tabs, in any case.
    std::string type;
    if (const std::string* header = request.header("content-type")) {
        std::size_t start = 0;
        while (start < header->size() && (*header)[start] == ';') ++start;
        type = header->substr(start, header->find(';', start) - start);
        const auto first = type.find_first_not_of(" \t");
        type = first == std::string::npos ? "" : type.substr(first, type.find_last_not_of(" \t") - first + 1);
        std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    if (type != "application/json")
        return errorResponse(415, "unsupported_media_type", "Content-Type must be application/json.");
    auto command = ControlCommandRequest::read(request.body);
    if (!command) return errorResponse(400, "invalid_json", "Command body does not match the v1 contract.");
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    if (std::all_of(command->requestId.begin(), command->requestId.end(), blank))
        return errorResponse(422, "invalid_request_id", "requestId must not be empty.");
    return std::move(*command);
}

std::optional<ControlHTTPResponse> ControlServer::applyCommand(const ControlCommandRequest& command) {
    DevicesStore* devices = devices_.get();
    if (!devices) return errorResponse(503, "service_unavailable", "Ferrowave state is unavailable.");
    // Once the program ends, an edit answered as done must be on disk: one that can no longer be saved is
    // refused. Asked again after it is applied, as the end's last write may have begun meanwhile on
    // another thread; one seen not yet begun takes this edit, which the mutation hook has held by then.
    const auto ending = [devices] { return devices->isSavingDisabled() || SaveQueue::isFinishing(); };
    if (ending())
        return errorResponse(503, "service_unavailable",
                             "Ferrowave is quitting; the command was not applied.");

    const std::uint64_t before = devices->controlRevision();
    try {
        execute(command, *devices);
    } catch (const CommandFailure& failure) {
        return encodedJSON(failure.status, ControlErrorResponse{.error = failure.error});
    } catch (const std::exception&) {
        return errorResponse(500, "internal_error", "The command could not be applied.");
    }
    // Every applied command raises the revision, so the answer's snapshot is built anew.
    if (devices->controlRevision() == before) devices->bumpControlRevision();
    if (ending())
        return errorResponse(503, "service_unavailable",
                             "Ferrowave is quitting; the command may not have been saved.");
    return std::nullopt;
}

ControlHTTPResponse ControlServer::commandAnswer(std::uint64_t revision, const ControlHTTPResponse& state) {
    // A state that could not be written leaves the fixed failure as it is.
    if (state.status != 200) return state;
    return ControlHTTPResponse{
        200, state.headers, R"({"ok":true,"revision":)" + std::to_string(revision) + R"(,"state":)" + state.body + "}"};
}

}  // namespace fw
