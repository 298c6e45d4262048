// The general HTTP client: one GET over Winsock, HTTP/1.1, IPv4 only, no proxy, no redirects followed, no
// cookies, no time limits. The answer is read by read_response (http_reader.h), with its caps; this file adds
// the socket and the body's character set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/http_reader.h"

namespace tessary::web {

// Connects to `host`:`port` (IPv4), sends build_request(host, path) and reads the answer. Throws
// tessary::Error on every failure, a status outside 200-299 included.
HttpResponse http_get(const std::string& host, std::uint16_t port, const std::string& path);

// The body as text in the character set the Content-Type names (`content_type` is the header's value, or
// nothing when the answer had none): a text/* type naming none is ISO-8859-1, no Content-Type at all is
// byte for byte (each byte one character U+0000-U+00FF). A byte-order mark is kept; a NUL ends the text.
// An unknown character set, or bytes that are not valid in the named one, throw tessary::Error.
std::wstring decode_body(const std::optional<std::string>& content_type, std::string_view body);

// http_get, then decode_body with the answer's Content-Type.
std::wstring fetch_text(const std::string& host, std::uint16_t port, const std::string& path);

}  // namespace tessary::web
