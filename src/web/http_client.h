// The update check's HTTP client: one GET over Winsock, HTTP/1.1, IPv4 only, no proxy, no redirects
// followed, no cookies, no time limits. The answer's body is read whole (declared length, chunked, or up to
// the close) and never decompressed.
//
// What a server can make the client hold is capped: status line and headers kMaxHeaderBytes, body
// kMaxBodyBytes. Past a cap, a malformed answer, a status outside 200-299 or a body cut short, the client
// throws tessary::Error; it never hands back part of a body as if it were whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::web {

inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;  // status line, headers and the empty line
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;  // the body after any chunk framing

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values trimmed, in order
  std::string body;

  // The value of the first header of that name (names compare without case), if there is one.
  std::optional<std::string> header(std::string_view name) const;
};

// The request bytes: "GET <path> HTTP/1.1", then Host, Accept, Accept-Encoding and User-Agent, CR LF line
// ends and an empty line.
std::string build_request(std::string_view host, std::string_view path);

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
