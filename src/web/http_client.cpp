/*
 * Fetches a page over a plain TCP socket and turns its body into wide text. http_get builds the
 * request, connects, sends it and lets read_response pull the answer through a SocketSource;
 * decode_body then picks a code page from the Content-Type and converts the bytes. fetch_text
 * chains the two. Each call opens its own connection and shares no state with other calls.
 * Failures leave as an Error whose outer message is Msg::Http and whose inner one gives the
 * detail.
 */
#include "web/http_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/error.h"
#include "win/socket.h"

namespace tessary::web {
namespace {

[[noreturn]] void fail(Message message) { throw Error(Msg::Http, std::move(message)); }

std::wstring widen(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// Has to run straight after the failed call, because a later socket call can replace the thread's
// last error.
MessagePart socket_reason() { return system_reason(static_cast<unsigned long>(WSAGetLastError())); }

win::Socket connect_to(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  // The service argument is text, so port 80 goes in as "80". The error code is the return value
  // itself, which is why it goes to system_reason directly and not through socket_reason.
  const int result = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (result != 0 || found == nullptr)
    fail(Message(Msg::HttpServerNotFound, from_utf8(host), system_reason(static_cast<unsigned long>(result))));
  // Frees the address list on every way out, the throw at the end included.
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
  // Addresses are tried in the resolver's order and the first that connects wins. If none does,
  // the error carries the reason of the last attempt: with one refused and the next timed out, the
  // timeout is reported.
  MessagePart reason = L"";
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    win::Socket socket(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
    if (!socket) {
      reason = socket_reason();
      continue;
    }
    if (connect(socket.get(), address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) return socket;
    reason = socket_reason();
  }
  fail(Message(Msg::HttpCannotConnect, from_utf8(host), port, std::move(reason)));
}

void send_all(const win::Socket& socket, std::string_view bytes) {
  // send may take fewer bytes than offered, so only the count it reports is dropped and the rest
  // is offered again. The 64 KB limit also keeps the length within an int: 100,000 bytes are
  // offered as 65,536 first.
  while (!bytes.empty()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 64 * 1024));
    const int sent = send(socket.get(), bytes.data(), chunk, 0);
    if (sent <= 0) fail(Message(Msg::HttpCannotSend, socket_reason()));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// The socket's bytes as they arrive.
class SocketSource : public ByteSource {
 public:
  // Keeps a reference only, so the socket must outlive this source.
  explicit SocketSource(const win::Socket& socket) : socket_(socket) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    // recv returns 0 when the server has closed its side, which is just what ByteSource uses to
    // mark the end. Capping the request at 1 MB keeps the cast to int in range.
    const int received = recv(socket_.get(), buffer, static_cast<int>(std::min<std::size_t>(capacity, 1 << 20)), 0);
    if (received < 0) fail(Message(Msg::HttpConnectionBroke, socket_reason()));
    return static_cast<std::size_t>(received);
  }

 private:
  const win::Socket& socket_;
};


// Compares exactly, so the name must already be in lower case, as parse_content_type leaves it.
std::optional<UINT> code_page_of(std::string_view charset) {
  struct Known {
    std::string_view name;
    UINT code_page;
  };
  static constexpr Known kKnown[] = {
      {"utf-8", CP_UTF8},        {"utf8", CP_UTF8},         {"gbk", 936},
      {"gb2312", 936},           {"x-gbk", 936},            {"cp936", 936},
      {"gb18030", 54936},        {"big5", 950},             {"x-big5", 950},
      {"iso-8859-1", 28591},     {"iso8859-1", 28591},      {"iso_8859-1", 28591},
      {"latin1", 28591},         {"us-ascii", 20127},       {"ascii", 20127},
      {"windows-1250", 1250},    {"windows-1251", 1251},    {"windows-1252", 1252},
      {"windows-1253", 1253},    {"windows-1254", 1254},    {"windows-1255", 1255},
      {"windows-1256", 1256},    {"windows-1257", 1257},    {"windows-1258", 1258},
  };
  for (const Known& known : kKnown)
    if (known.name == charset) return known.code_page;
  return std::nullopt;
}

// The media type (lower case) and the charset parameter (lower case, unquoted) of a Content-Type value.
std::pair<std::string, std::optional<std::string>> parse_content_type(std::string_view value) {
  // For `text/html; Charset="GB2312"; x=1` the type is text/html; the loop then reads the name
  // charset with the value GB2312, moves past the next semicolon, reads x, and returns gb2312 as
  // the charset.
  const std::size_t semicolon = value.find(';');
  std::string type = lower_ascii(trim_blanks(value.substr(0, semicolon)));
  std::optional<std::string> charset;
  std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
  while (!rest.empty()) {
    const std::size_t equals = rest.find_first_of("=;");
    const std::string name = lower_ascii(trim_blanks(rest.substr(0, equals)));
    if (equals == std::string_view::npos) break;
    // A name with no value, as in "; foo; charset=gbk", is skipped and the search goes on behind
    // its semicolon.
    if (rest[equals] == ';') {
      rest.remove_prefix(equals + 1);
      continue;
    }
    rest.remove_prefix(equals + 1);
    rest = trim_blanks(rest);
    std::string parameter;
    if (!rest.empty() && rest.front() == '"') {
      std::size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        parameter += rest[i];
      }
      // With no closing quote, i is already the size, and min keeps the cut inside the text.
      rest.remove_prefix(std::min(rest.size(), i + 1));
      const std::size_t next = rest.find(';');
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    } else {
      const std::size_t next = rest.find(';');
      parameter = std::string(trim_blanks(rest.substr(0, next)));
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    }
    // The first charset wins. An empty one still counts as named, so "charset=" ends in the
    // unknown character set error and not in the default.
    if (name == "charset" && !charset) charset = lower_ascii(parameter);
  }
  return {std::move(type), std::move(charset)};
}

}  // namespace

HttpResponse http_get(const std::string& host, std::uint16_t port, const std::string& path) {
  // Built before any network work, so a malformed host or path fails without a connection.
  const std::string request = build_request(host, path);
  // Declared before the socket so that it is destroyed after it: Winsock has to stay started while
  // a socket is in use.
  const win::WinsockScope winsock;
  if (!winsock.started())
    fail(Message(Msg::HttpSocketsNotStarted, system_reason(static_cast<unsigned long>(winsock.result()))));
  const win::Socket socket = connect_to(host, port);
  send_all(socket, request);
  SocketSource source(socket);
  return read_response(source);
}

std::wstring decode_body(const std::optional<std::string>& content_type, std::string_view body) {
  std::optional<UINT> code_page;  // nothing: byte for byte
  if (content_type) {
    const auto [type, charset] = parse_content_type(*content_type);
    if (charset) {
      code_page = code_page_of(*charset);
      if (!code_page) fail(Message(Msg::HttpUnknownCharacterSet, widen(*charset)));
    } else if (type.starts_with("text/")) {
      code_page = 28591;
    }
  }
  std::wstring text;
  if (!code_page || *code_page == 28591) {
    // ISO-8859-1 is the first 256 code points, byte for byte.
    text.assign(body.size(), L'\0');
    // The step through unsigned char matters where char is signed: byte 0xE9 has to become U+00E9,
    // not a sign-extended U+FFE9.
    std::transform(body.begin(), body.end(), text.begin(),
                   [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); });
  } else if (*code_page == 20127) {
    if (std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      fail(Message(Msg::HttpNotUsAscii));
    text.assign(body.begin(), body.end());
  } else if (!body.empty()) {
    // Wine has no GB18030 table; its two-byte part is GBK, and four-byte sequences then fail as invalid.
    if (*code_page == 54936 && !IsValidCodePage(54936)) code_page = 936;
    const int size = static_cast<int>(body.size());  // at most kMaxBodyBytes
    // The first call only measures and the second fills the text. MB_ERR_INVALID_CHARS makes a bad
    // sequence fail here instead of turning into a replacement character.
    const int length = MultiByteToWideChar(*code_page, MB_ERR_INVALID_CHARS, body.data(), size, nullptr, 0);
    if (length <= 0) fail(Message(Msg::HttpNotValidText));
    text.assign(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(*code_page, MB_ERR_INVALID_CHARS, body.data(), size, text.data(), length);
  }
  // Cut after decoding, so the whole body is checked first: invalid bytes behind a NUL still
  // throw.
  const std::size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

std::wstring fetch_text(const std::string& host, std::uint16_t port, const std::string& path) {
  const HttpResponse response = http_get(host, port, path);
  return decode_body(response.header("Content-Type"), response.body);
}

}  // namespace tessary::web
