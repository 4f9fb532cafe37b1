// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlServer.hpp"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Base64.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"

namespace fw {

using FWLog::Category;

namespace {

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

}  // namespace

struct ControlServer::Network {
    NetworkThread thread{"fw.control-net"};
    std::unique_ptr<LoopbackListener> listener;
};

ControlServer::ControlServer(DevicesStore& devices, Options options)
    : devices_(devices.weakRef()), options_(std::move(options)), token_(makeToken()) {
    if (!options_.listen) return;
    network_ = std::make_unique<Network>();
    writeDiscovery();
    DispatchQueue::main().async([this, alive = std::weak_ptr<const void>(alive_)] {
        if (!alive.expired()) start(0);
    });
}

ControlServer::~ControlServer() {
    for (const auto& [key, lease] : filterHoldLeases_) lease.cancel();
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
        if (FileIO::readText(file) != text) withdrawDiscovery(file);
    }
}

// --- Listening ---------------------------------------------------------------------------------------------

void ControlServer::start(int attempt) {
    try {
        network_->listener = std::make_unique<LoopbackListener>(network_->thread, options_.port);
    } catch (const std::system_error& error) {
        network_->listener.reset();
        FWLog::warn(Category::server, "ControlServer-Bind fehlgeschlagen: " + error.code().message());
        retry(attempt);
        return;
    }
    network_->listener->start([this, alive = std::weak_ptr<const void>(alive_)](std::shared_ptr<LoopbackConnection> c) {
        if (alive.expired()) return c->cancel();
        receive(std::move(c), {});
    });
    writeDiscovery();
    FWLog::info(Category::server, "ControlServer bereit auf 127.0.0.1:" + std::to_string(network_->listener->port()));
}

void ControlServer::retry(int attempt) {
    if (attempt >= lastAttempt) {
        FWLog::error(Category::server, "ControlServer nach 10 Bind-Versuchen nicht verfügbar");
        // Nothing of this run will listen: the file written at construction must not keep pointing there.
        if (FileIO::readText(discoveryURL()).value_or("").find(token_) != std::string::npos)
            withdrawDiscovery(discoveryURL());
        return;
    }
    DispatchQueue::main().asyncAfter(options_.retryDelay, [this, alive = std::weak_ptr<const void>(alive_), attempt] {
        if (!alive.expired()) start(attempt + 1);
    });
}

// --- Reading -----------------------------------------------------------------------------------------------

void ControlServer::receive(std::shared_ptr<LoopbackConnection> connection, std::string buffer) {
    connection->read(16384, [this, alive = std::weak_ptr<const void>(alive_), connection,
                             buffer = std::move(buffer)](std::string chunk, bool finished) mutable {
        if (alive.expired()) return connection->cancel();
        buffer += chunk;
        if (finished && buffer.empty()) return connection->cancel();
        serve(connection, std::move(buffer), finished);
    });
}

void ControlServer::serve(const std::shared_ptr<LoopbackConnection>& connection, std::string buffer, bool finished) {
    const auto answer = [&](const ControlHTTPResponse& response, bool keep) {
        connection->fill(connection->reserve(), response.bytes(keep), !keep);
    };
    // A buffer may hold several pipelined requests: each is answered at once, in order.
    while (true) {
        ControlHTTPParseResult result = ControlHTTPParser::parse(buffer);
        if (const auto* failure = std::get_if<ControlHTTPFailure>(&result))
            return answer(encodedJSON(failure->status, ControlErrorResponse{.error = failure->error}), false);
        if (std::holds_alternative<ControlHTTPIncomplete>(result)) {
            if (finished) return answer(errorResponse(400, "invalid_request", "Incomplete HTTP request."), false);
            return receive(connection, std::move(buffer));
        }
        ControlHTTPRequest& request = std::get<ControlHTTPRequest>(result);
        const bool keep = request.keepAlive && !finished;
        const std::string_view path = std::string_view(request.path).substr(0, request.path.find('?'));
        if (request.method == "GET" && path == "/v1/state" && authorised(request)) {
            const std::uint64_t place = connection->reserve();
            encodeQueue().async([snapshot = state(), connection, place, keep] {
                connection->fill(place, encodedJSON(200, snapshot).bytes(keep), !keep);
            });
        } else {
            answer(route(request), keep);
        }
        if (!keep) return;
        buffer = std::move(request.rest);
        if (buffer.empty()) return receive(connection, {});
    }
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

bool ControlServer::authorised(const ControlHTTPRequest& request) const {
    const std::string* value = request.header("authorization");
    const std::string expected = "Bearer " + token_;
    if (!value || value->size() != expected.size()) return false;
    // Compared in constant time: how long the comparison takes tells nothing of the token.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>((*value)[i] ^ expected[i]);
    return difference == 0;
}

ControlHTTPResponse ControlServer::route(const ControlHTTPRequest& request) {
    // The routing path: the part before any "?"; a path of only "?" pieces is taken whole.
    std::string path = request.path;
    if (const auto query = path.find('?'); query != std::string::npos) {
        std::string first = path.substr(0, query);
        if (first.empty()) {
            const std::size_t next = path.find_first_not_of('?');
            if (next != std::string::npos) first = path.substr(next, path.find('?', next) - next);
        }
        if (!first.empty()) path = first;
    }
    const std::string& method = request.method;
    if (!path.starts_with("/v1/")) return errorResponse(404, "not_found", "Endpoint not found.");
    if (!authorised(request))
        return errorResponse(401, "unauthorized", "A valid bearer token is required.", {{"WWW-Authenticate", "Bearer"}});
    if (path.starts_with("/v1/icons/") && path.ends_with(".png") && path.size() >= 14) {
        if (method != "GET")
            return errorResponse(405, "method_not_allowed", "Use GET for icon assets.", {{"Allow", "GET"}});
        return iconResponse(path.substr(10, path.size() - 14));
    }
    if (method == "GET" && path == "/v1/state") return encodedJSON(200, state());
    if (method == "POST" && path == "/v1/commands") return commandResponse(request);
    if (path == "/v1/state")
        return errorResponse(405, "method_not_allowed", "Use GET for /v1/state.", {{"Allow", "GET"}});
    if (path == "/v1/commands")
        return errorResponse(405, "method_not_allowed", "Use POST for /v1/commands.", {{"Allow", "POST"}});
    return errorResponse(404, "not_found", "Endpoint not found.");
}

ControlHTTPResponse ControlServer::commandResponse(const ControlHTTPRequest& request) {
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
    const auto command = ControlCommandRequest::read(request.body);
    if (!command) return errorResponse(400, "invalid_json", "Command body does not match the v1 contract.");
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    if (std::all_of(command->requestId.begin(), command->requestId.end(), blank))
        return errorResponse(422, "invalid_request_id", "requestId must not be empty.");
    DevicesStore* devices = devices_.get();
    if (!devices) return errorResponse(503, "service_unavailable", "Ferrowave state is unavailable.");

    const std::uint64_t before = devices->controlRevision();
    try {
        execute(*command, *devices);
    } catch (const CommandFailure& failure) {
        return encodedJSON(failure.status, ControlErrorResponse{.error = failure.error});
    } catch (const std::exception&) {
        return errorResponse(500, "internal_error", "The command could not be applied.");
    }
    // Every applied command raises the revision, so the answer's snapshot is built anew.
    if (devices->controlRevision() == before) devices->bumpControlRevision();
    ControlState snapshot = state();
    return encodedJSON(200, ControlSuccessResponse{.revision = snapshot.revision, .state = std::move(snapshot)});
}

}  // namespace fw
