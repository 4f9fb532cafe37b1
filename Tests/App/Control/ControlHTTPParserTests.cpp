// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <string>

#include "App/Control/ControlHTTPParser.hpp"

namespace fw {
namespace {

// Feeds raw bytes to ControlHTTPParser::parse and checks which of its three results comes back:
// incomplete, failure or request. Requests are mostly built by head, which adds the blank line but
// expects each header to bring its own CRLF. The limit and failure table goes through outcome,
// which flattens a result to one comparable string, while the field and body tests go through
// request, which unwraps a successful parse.
std::string head(std::string requestLine, const std::string& headers = "") {
    return requestLine + "\r\n" + headers + "\r\n";
}

/// "ok", "incomplete" or "<status> <code> <message>".
std::string outcome(const std::string& input) {
    const auto result = ControlHTTPParser::parse(input);
    if (std::holds_alternative<ControlHTTPIncomplete>(result)) return "incomplete";
    if (const auto* failure = std::get_if<ControlHTTPFailure>(&result))
        return std::to_string(failure->status) + " " + failure->error.code + " " + failure->error.message;
    // The result is neither of the other two alternatives, so it holds a request.
    return "ok";
}

// A parse without a request fails the test here and shows its outcome. The caller then goes on
// with a default request, since std::get on the wrong alternative would throw.
ControlHTTPRequest request(const std::string& input) {
    const auto result = ControlHTTPParser::parse(input);
    EXPECT_TRUE(std::holds_alternative<ControlHTTPRequest>(result)) << outcome(input);
    return std::holds_alternative<ControlHTTPRequest>(result) ? std::get<ControlHTTPRequest>(result)
                                                              : ControlHTTPRequest{};
}

TEST(ControlHTTPParser, LimitsAndFailuresInTheirOrder) {
    const std::string get = "GET /v1/state HTTP/1.1";
    const std::string line = get + "\r\n";
    // The 7 is the length of "X-Pad: ". The line takes 24 bytes, so a head of 16384 gets 16353
    // letters; the blank line that ends the head is not counted. The subtraction is unsigned, so
    // headBytes must be at least 31.
    const auto padded = [&](std::size_t headBytes) {
        // One header line filling the head up to exactly headBytes.
        return line + "X-Pad: " + std::string(headBytes - line.size() - 7, 'a');
    };
    const std::string malformedHeaders = "400 invalid_request Malformed HTTP headers.";
    const std::string tooLarge = "431 headers_too_large Request headers are too large.";
    const std::string badLength = "400 invalid_request Invalid Content-Length.";
    // Several rows break two rules at once to fix which one is reported: size comes before invalid
    // bytes, and Transfer-Encoding before a bad Content-Length. 16384 bytes without an end may
    // still become the longest allowed head, so they are incomplete, while one more byte can't. A
    // length of 65537 is refused before any body arrives. A sign is allowed when digits follow, so
    // +5 reads as 5 and -0 as 0, but -1 and a lone + fail.
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", "incomplete"},
        {std::string(16384, 'a'), "incomplete"},
        {std::string(16385, 'a'), tooLarge},
        {padded(16384) + "\r\n\r\n", "ok"},
        // Past the limit whether its end has come or not, and before anything else is looked at.
        {padded(16385) + "\r\n\r\n", tooLarge},
        {"\xff" + padded(20000).substr(1) + "\r\n\r\n", tooLarge},
        {"GET /\xff HTTP/1.1\r\n\r\n", malformedHeaders},
        {"GET /\xc0\xaf HTTP/1.1\r\n\r\n", malformedHeaders},  // overlong "/"
        {"GET /v1/state HTTP/1.1\nHost: x\n\n", "incomplete"},  // bare line feeds never end the head
        {"\r\n\r\n", "400 invalid_request Malformed HTTP request line."},
        {head("GET /v1/state HTTP/2"), "400 invalid_request Malformed HTTP request line."},
        {head("GET /v1/state"), "400 invalid_request Malformed HTTP request line."},
        {head("GET\t/v1/state HTTP/1.1"), "400 invalid_request Malformed HTTP request line."},
        {head("GET /v1/state http/1.1"), "400 invalid_request Malformed HTTP request line."},
        {head(get, "   \r\n"), "400 invalid_request Malformed HTTP header."},
        {head(get, "Host:x\r\nhost: y\r\n"), "400 invalid_request Duplicate or empty HTTP header."},
        {head(get, " : v\r\n"), "400 invalid_request Duplicate or empty HTTP header."},
        {head(get, "Transfer-Encoding: identity\r\n"),
         "400 unsupported_transfer_encoding Chunked requests are not supported."},
        {head(get, "Transfer-Encoding: chunked\r\nContent-Length: x\r\n"),
         "400 unsupported_transfer_encoding Chunked requests are not supported."},
        {head(get, "Content-Length: -1\r\n"), badLength},
        {head(get, "Content-Length: 5 bytes\r\n"), badLength},
        {head(get, "Content-Length: 0x10\r\n"), badLength},
        {head(get, "Content-Length:\r\n"), badLength},
        {head(get, "Content-Length: +\r\n"), badLength},
        {head(get, "Content-Length: 99999999999999999999\r\n"), badLength},
        {head(get, "Content-Length: 65537\r\n"), "413 body_too_large Request body is too large."},
        {head(get, "Content-Length: 65536\r\n") + std::string(65536, 'b'), "ok"},
        {head(get, "Content-Length: 65536\r\n") + std::string(65535, 'b'), "incomplete"},
        {head(get, "Content-Length: +5\r\n") + "12345", "ok"},
        {head(get, "Content-Length: -0\r\n"), "ok"},
    };
    // The inputs run to more than 65536 bytes, so a failure prints just the first 80.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.input.substr(0, 80);
}

TEST(ControlHTTPParser, RequestFieldsAndKeepAlive) {
    // The method is raised to upper case and runs of spaces count as one separator, while the
    // target keeps its query and its %20 undecoded. Header names are trimmed and lowered, and a
    // line splits at its first colon, so "Value: a:b" gives "a:b".
    auto r = request(head("post   /v1/commands?x=%20  HTTP/1.1", " X-A : 1 \r\nValue: a:b\r\nEmpty:\r\n"));
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/commands?x=%20");
    EXPECT_EQ(r.headers, (std::map<std::string, std::string>{{"x-a", "1"}, {"value", "a:b"}, {"empty", ""}}));
    EXPECT_TRUE(r.keepAlive);
    EXPECT_TRUE(r.body.empty());

    // Unicode space separators are trimmed like spaces and tabs.
    r = request(head("GET / HTTP/1.1", "\xc2\xa0Name\t:\xe2\x80\x83v\xe3\x80\x80\r\n"));
    // The name had a no-break space before it and a tab behind it; the value stood between an em
    // space and an ideographic space.
    EXPECT_EQ(r.headers.at("name"), "v");

    // Just HTTP/1.1 keeps the connection, and there a Connection value that is "close" in any case
    // ends it. The value is compared whole, so "keep-alive, close" doesn't count as close. Asking
    // for keep-alive under HTTP/1.0 changes nothing, and HTTP/1.2 parses but is not kept alive.
    const struct {
        std::string version;
        std::string connection;
        bool keepAlive;
    } cases[] = {
        {"HTTP/1.1", "", true},
        {"HTTP/1.1", "Connection: Close\r\n", false},
        {"HTTP/1.1", "Connection: keep-alive, close\r\n", true},
        {"HTTP/1.0", "Connection: keep-alive\r\n", false},
        {"HTTP/1.2", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request(head("GET / " + c.version, c.connection)).keepAlive, c.keepAlive) << c.version << c.connection;
}

TEST(ControlHTTPParser, BodiesAndTheBytesAfterThem) {
    const std::string first = head("POST /v1/commands HTTP/1.1", "Content-Length: 3\r\n") + "abc";
    const std::string second = head("GET /v1/state HTTP/1.1");
    // Content-Length cuts the body after 3 bytes. What follows goes to rest unparsed, so the stray
    // XY causes no failure in this call.
    auto r = request(first + "XY" + second);
    EXPECT_EQ(r.body, "abc");
    EXPECT_EQ(r.rest, "XY" + second);

    // A body that has not arrived whole is incomplete until it has, and the same call then gives it.
    const std::string partial = head("POST / HTTP/1.1", "Content-Length: 4\r\n") + "ab";
    EXPECT_EQ(outcome(partial), "incomplete");
    EXPECT_EQ(request(partial + "cd").body, "abcd");
    // A body that ends exactly with the input leaves nothing over for a next request.
    EXPECT_EQ(request(partial + "cd").rest, "");
}

}  // namespace
}  // namespace fw
