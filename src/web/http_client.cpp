#include "web/http_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "pipeline/error.h"

namespace tessary::web {
namespace {

[[noreturn]] void fail(const std::wstring& message) { throw Error(L"Update check: " + message); }

std::wstring widen(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// Windows Sockets, started for as long as the object lives.
class WinsockScope {
 public:
  WinsockScope() {
    WSADATA data;
    const int result = WSAStartup(MAKEWORD(2, 2), &data);
    if (result != 0) fail(L"cannot start Windows Sockets. " + system_message(static_cast<unsigned long>(result)));
  }
  ~WinsockScope() { WSACleanup(); }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
};

// A socket, closed when it goes.
class Socket {
 public:
  Socket() = default;
  explicit Socket(SOCKET socket) : socket_(socket) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  Socket& operator=(Socket&& other) noexcept {
    std::swap(socket_, other.socket_);
    return *this;
  }
  ~Socket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  bool valid() const { return socket_ != INVALID_SOCKET; }
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

std::wstring socket_message() { return system_message(static_cast<unsigned long>(WSAGetLastError())); }

Socket connect_to(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (result != 0 || found == nullptr)
    fail(L"cannot find the server \"" + from_utf8(host) + L"\". " +
         system_message(static_cast<unsigned long>(result)));
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
  std::wstring reason;
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    Socket socket(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
    if (!socket.valid()) {
      reason = socket_message();
      continue;
    }
    if (connect(socket.get(), address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) return socket;
    reason = socket_message();
  }
  fail(L"cannot connect to \"" + from_utf8(host) + L":" + std::to_wstring(port) + L"\". " + reason);
}

void send_all(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 64 * 1024));
    const int sent = send(socket.get(), bytes.data(), chunk, 0);
    if (sent <= 0) fail(L"cannot send the request. " + socket_message());
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// The answer's bytes as they arrive, taken a line or a length at a time.
class Reader {
 public:
  explicit Reader(const Socket& socket) : socket_(socket) {}

  // The next line without its line end (LF, or CR LF). `budget` is what the line, line end included, may
  // still use; it shrinks by what was used.
  std::string read_line(std::size_t& budget, const wchar_t* what) {
    for (;;) {
      const std::size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos) {
        const std::size_t used = end + 1 - start_;
        if (used > budget) fail(std::wstring(what) + L" too long.");
        budget -= used;
        std::string line = buffer_.substr(start_, end - start_);
        start_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\r') != std::string::npos) fail(std::wstring(what) + L" malformed.");
        return line;
      }
      if (buffer_.size() - start_ >= budget) fail(std::wstring(what) + L" too long.");
      if (!fill()) fail(L"the answer ends inside " + std::wstring(what) + L".");
    }
  }

  void read_exact(std::size_t count, std::string& out) {
    while (buffer_.size() - start_ < count)
      if (!fill()) fail(L"the answer's body is cut short.");
    out.append(buffer_, start_, count);
    start_ += count;
  }

  void read_to_close(std::string& out, std::size_t cap) {
    for (;;) {
      if (buffer_.size() - start_ > cap - out.size()) fail(L"the answer's body is too long.");
      out.append(buffer_, start_, std::string::npos);
      buffer_.clear();
      start_ = 0;
      if (!fill()) return;
    }
  }

 private:
  // Adds what the server sent next; false once it has closed the connection.
  bool fill() {
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    char chunk[16 * 1024];
    const int received = recv(socket_.get(), chunk, sizeof chunk, 0);
    if (received < 0) fail(L"the connection broke. " + socket_message());
    buffer_.append(chunk, static_cast<std::size_t>(received));
    return received > 0;
  }

  const Socket& socket_;
  std::string buffer_;
  std::size_t start_ = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_token_char(char c) {
  if (c <= ' ' || c >= 0x7F) return false;
  return std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
}

// "HTTP/1.x SSS reason"; the reason may be empty or missing.
int parse_status_line(std::string_view line) {
  const bool shape = line.size() >= 12 && line.substr(0, 7) == "HTTP/1." && is_digit(line[7]) && line[8] == ' ' &&
                     is_digit(line[9]) && is_digit(line[10]) && is_digit(line[11]) &&
                     (line.size() == 12 || line[12] == ' ');
  if (!shape) fail(L"the answer's status line is malformed.");
  return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

std::pair<std::string, std::string> parse_header(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) fail(L"the answer has a malformed header.");
  const std::string_view name = line.substr(0, colon);
  if (!std::all_of(name.begin(), name.end(), is_token_char)) fail(L"the answer has a malformed header.");
  const std::string_view value = trim_blanks(line.substr(colon + 1));
  for (const char c : value)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) fail(L"the answer has a malformed header.");
  return {std::string(name), std::string(value)};
}

// Every comma-separated item of every header of that name, trimmed and in lower case.
std::vector<std::string> header_items(const HttpResponse& response, std::string_view name) {
  std::vector<std::string> items;
  for (const auto& [header_name, value] : response.headers) {
    if (lower(header_name) != lower(name)) continue;
    std::string_view rest = value;
    for (;;) {
      const std::size_t comma = rest.find(',');
      items.push_back(lower(trim_blanks(rest.substr(0, comma))));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return items;
}

// The declared body length, if there is one; every copy of it must agree.
std::optional<std::size_t> content_length(const HttpResponse& response) {
  std::optional<std::size_t> length;
  for (const std::string& item : header_items(response, "Content-Length")) {
    if (item.empty() || !std::all_of(item.begin(), item.end(), is_digit))
      fail(L"the answer's Content-Length \"" + widen(item) + L"\" is not a length.");
    std::size_t value = 0;
    for (const char c : item) {
      value = value * 10 + static_cast<std::size_t>(c - '0');
      if (value > kMaxBodyBytes) fail(L"the answer's body is too long.");
    }
    if (length && *length != value) fail(L"the answer declares two different lengths.");
    length = value;
  }
  return length;
}

void read_chunked_body(Reader& reader, std::string& body) {
  for (;;) {
    std::size_t line_budget = 1024;
    const std::string line = reader.read_line(line_budget, L"a chunk size line is");
    std::size_t size = 0;
    std::size_t digits = 0;
    for (; digits < line.size(); ++digits) {
      const char c = line[digits];
      int value;
      if (is_digit(c)) value = c - '0';
      else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
      else break;
      size = size * 16 + static_cast<std::size_t>(value);
      if (size > kMaxBodyBytes) fail(L"the answer's body is too long.");
    }
    const std::string_view extension = trim_blanks(std::string_view(line).substr(digits));
    if (digits == 0 || (!extension.empty() && extension.front() != ';'))
      fail(L"the answer has a malformed chunk size.");
    if (size == 0) break;
    if (size > kMaxBodyBytes - body.size()) fail(L"the answer's body is too long.");
    reader.read_exact(size, body);
    std::size_t end_budget = 2;
    if (!reader.read_line(end_budget, L"the end of a chunk is").empty()) fail(L"a chunk is longer than its size.");
  }
  std::size_t trailer_budget = kMaxHeaderBytes;
  while (!reader.read_line(trailer_budget, L"the trailer is").empty()) {
  }
}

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
  const std::size_t semicolon = value.find(';');
  std::string type = lower(trim_blanks(value.substr(0, semicolon)));
  std::optional<std::string> charset;
  std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
  while (!rest.empty()) {
    const std::size_t equals = rest.find_first_of("=;");
    const std::string name = lower(trim_blanks(rest.substr(0, equals)));
    if (equals == std::string_view::npos) break;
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
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        parameter += rest[i];
      }
      rest.remove_prefix(std::min(rest.size(), i + 1));
      const std::size_t next = rest.find(';');
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    } else {
      const std::size_t next = rest.find(';');
      parameter = std::string(trim_blanks(rest.substr(0, next)));
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    }
    if (name == "charset" && !charset) charset = lower(parameter);
  }
  return {std::move(type), std::move(charset)};
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [header_name, value] : headers)
    if (lower(header_name) == lower(name)) return value;
  return std::nullopt;
}

std::string build_request(std::string_view host, std::string_view path) {
  const auto printable = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) > ' ' && c != 0x7F;
    });
  };
  if (!printable(host) || !printable(path)) fail(L"the update server's address is malformed.");
  std::string request = "GET ";
  request.append(path);
  request += " HTTP/1.1\r\nHost: ";
  request.append(host);
  request +=
      "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
      "Library)\r\n\r\n";
  return request;
}

HttpResponse http_get(const std::string& host, std::uint16_t port, const std::string& path) {
  const std::string request = build_request(host, path);
  const WinsockScope winsock;
  const Socket socket = connect_to(host, port);
  send_all(socket, request);

  Reader reader(socket);
  HttpResponse response;
  std::size_t header_budget = kMaxHeaderBytes;
  response.status = parse_status_line(reader.read_line(header_budget, L"the status line and headers are"));
  for (;;) {
    const std::string line = reader.read_line(header_budget, L"the status line and headers are");
    if (line.empty()) break;
    response.headers.push_back(parse_header(line));
  }
  if (response.status < 200 || response.status > 299)
    fail(L"the server answered with status " + std::to_wstring(response.status) + L".");

  for (const std::string& coding : header_items(response, "Content-Encoding"))
    if (!coding.empty() && coding != "identity") fail(L"the answer's body is encoded as \"" + widen(coding) + L"\".");
  const std::vector<std::string> transfer = header_items(response, "Transfer-Encoding");
  const std::optional<std::size_t> length = content_length(response);
  if (response.status == 204) return response;
  if (!transfer.empty()) {
    if (transfer != std::vector<std::string>{"chunked"})
      fail(L"the answer's transfer coding is not supported.");
    if (length) fail(L"the answer declares both a length and chunks.");
    read_chunked_body(reader, response.body);
  } else if (length) {
    reader.read_exact(*length, response.body);
  } else {
    reader.read_to_close(response.body, kMaxBodyBytes);
  }
  return response;
}

std::wstring decode_body(const std::optional<std::string>& content_type, std::string_view body) {
  std::optional<UINT> code_page;  // nothing: byte for byte
  if (content_type) {
    const auto [type, charset] = parse_content_type(*content_type);
    if (charset) {
      code_page = code_page_of(*charset);
      if (!code_page) fail(L"the answer names the unknown character set \"" + widen(*charset) + L"\".");
    } else if (type.starts_with("text/")) {
      code_page = 28591;
    }
  }
  std::wstring text;
  if (!code_page || *code_page == 28591) {
    // ISO-8859-1 is the first 256 code points, byte for byte.
    text.assign(body.size(), L'\0');
    std::transform(body.begin(), body.end(), text.begin(),
                   [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); });
  } else if (*code_page == 20127) {
    if (std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      fail(L"the answer is not valid us-ascii text.");
    text.assign(body.begin(), body.end());
  } else if (!body.empty()) {
    // Wine has no GB18030 table; its two-byte part is GBK, and four-byte sequences then fail as invalid.
    if (*code_page == 54936 && !IsValidCodePage(54936)) code_page = 936;
    const int size = static_cast<int>(body.size());  // at most kMaxBodyBytes
    const int length = MultiByteToWideChar(*code_page, MB_ERR_INVALID_CHARS, body.data(), size, nullptr, 0);
    if (length <= 0) fail(L"the answer is not valid text in its character set.");
    text.assign(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(*code_page, MB_ERR_INVALID_CHARS, body.data(), size, text.data(), length);
  }
  const std::size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

std::wstring fetch_text(const std::string& host, std::uint16_t port, const std::string& path) {
  const HttpResponse response = http_get(host, port, path);
  return decode_body(response.header("Content-Type"), response.body);
}

}  // namespace tessary::web
