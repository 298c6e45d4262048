/*
 * Builds a GET request and parses the answer from a stream of bytes that can arrive in pieces of
 * any size. read_response drives the parsing: status line, headers up to the empty line, checks on
 * status and codings, then one of three ways to read the body. One Reader serves the whole answer,
 * because bytes fetched while looking for a line end may already belong to the body. Sizes are
 * checked against their caps before bytes are added to the body, and every failure throws.
 */
#include "web/http_reader.h"

#include <algorithm>
#include <utility>

#include "base/error.h"

namespace tessary::web {
namespace {

[[noreturn]] void fail(Message message) { throw Error(Msg::Http, std::move(message)); }

std::wstring widen(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// The answer's bytes as they arrive, taken a line or a length at a time.
class Reader {
 public:
  // Bytes of buffer_ from start_ on have been received but not used yet; those before it are
  // spent. The source is held by reference and must outlive the reader.
  explicit Reader(ByteSource& source) : source_(source) {}

  // The next line without its line end (LF, or CR LF). `budget` is what the line, line end included, may
  // still use; it shrinks by what was used.
  std::string read_line(std::size_t& budget, const Message& what) {
    for (;;) {
      const std::size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos) {
        const std::size_t used = end + 1 - start_;
        // "HTTP/1.1 200 OK" with CR LF uses 17 bytes, so a budget of 65,536 drops to 65,519 for
        // the lines after it.
        if (used > budget) fail(Message(Msg::HttpTooLong, what));
        budget -= used;
        std::string line = buffer_.substr(start_, end - start_);
        start_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only one CR directly before the LF belongs to the line end. A CR left anywhere else
        // makes the line malformed.
        if (line.find('\r') != std::string::npos) fail(Message(Msg::HttpMalformed, what));
        return line;
      }
      // With no LF so far, the line needs at least one byte more than is pending, so reaching the
      // budget already means it cannot fit.
      if (buffer_.size() - start_ >= budget) fail(Message(Msg::HttpTooLong, what));
      if (!fill()) fail(Message(Msg::HttpEndsInside, what));
    }
  }

  void read_exact(std::size_t count, std::string& out) {
    // Bytes left over from earlier reads count first; a count of 0 returns without touching the
    // source. Anything beyond count stays in the buffer.
    while (buffer_.size() - start_ < count)
      if (!fill()) fail(Message(Msg::HttpBodyCutShort));
    out.append(buffer_, start_, count);
    start_ += count;
  }

  void read_to_close(std::string& out, std::size_t cap) {
    for (;;) {
      // out never grows past cap, so the subtraction cannot wrap around. The check comes before
      // the append to keep it that way.
      if (buffer_.size() - start_ > cap - out.size()) fail(Message(Msg::HttpBodyTooLong));
      out.append(buffer_, start_, std::string::npos);
      buffer_.clear();
      start_ = 0;
      if (!fill()) return;
    }
  }

 private:
  // Adds what the server sent next; false once it has closed the connection.
  bool fill() {
    // Spent bytes are removed only once they make up half of the buffer, so many short lines do
    // not each shift all the rest.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    char chunk[16 * 1024];
    const std::size_t received = source_.read(chunk, sizeof chunk);
    buffer_.append(chunk, std::min(received, sizeof chunk));
    return received > 0;
  }

  ByteSource& source_;
  std::string buffer_;
  std::size_t start_ = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The result points into the caller's text, which must stay alive. Text made only of blanks gives
// an empty view.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Works without the locale and leaves bytes outside A-Z alone.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_token_char(char c) {
  // Bytes from 0x80 up are refused whether char is signed or not: they are either negative or at
  // least 0x7F.
  if (c <= ' ' || c >= 0x7F) return false;
  return std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
}

// "HTTP/1.x SSS reason"; the reason may be empty or missing.
int parse_status_line(std::string_view line) {
  // The length test comes first so that the indexing stays in bounds. "HTTP/1.1 2000" fails, as a
  // fourth digit stands where a space or the end must be.
  const bool shape = line.size() >= 12 && line.substr(0, 7) == "HTTP/1." && is_digit(line[7]) && line[8] == ' ' &&
                     is_digit(line[9]) && is_digit(line[10]) && is_digit(line[11]) &&
                     (line.size() == 12 || line[12] == ' ');
  if (!shape) fail(Message(Msg::HttpStatusLineMalformed));
  return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

std::pair<std::string, std::string> parse_header(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) fail(Message(Msg::HttpHeaderMalformed));
  const std::string_view name = line.substr(0, colon);
  // A blank is no token character, so "Name : x" and a continuation line that starts with a blank
  // both fail.
  if (!std::all_of(name.begin(), name.end(), is_token_char)) fail(Message(Msg::HttpHeaderMalformed));
  const std::string_view value = trim_blanks(line.substr(colon + 1));
  // High bytes pass, because the cast keeps them from comparing as negative numbers.
  for (const char c : value)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) fail(Message(Msg::HttpHeaderMalformed));
  return {std::string(name), std::string(value)};
}

// Every comma-separated item of every header of that name, trimmed and in lower case.
std::vector<std::string> header_items(const HttpResponse& response, std::string_view name) {
  std::vector<std::string> items;
  for (const auto& [header_name, value] : response.headers) {
    if (lower_ascii(header_name) != lower_ascii(name)) continue;
    std::string_view rest = value;
    for (;;) {
      const std::size_t comma = rest.find(',');
      // Empty items are kept: "gzip," gives "gzip" and "". A header with an empty value still
      // gives one item, so an empty list means the header is absent.
      items.push_back(lower_ascii(trim_blanks(rest.substr(0, comma))));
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
    // "5, 5" is accepted as 5, "5, 6" fails as two lengths, and an empty value or a sign is no
    // length.
    if (item.empty() || !std::all_of(item.begin(), item.end(), is_digit))
      fail(Message(Msg::HttpContentLengthNotALength, widen(item)));
    std::size_t value = 0;
    for (const char c : item) {
      value = value * 10 + static_cast<std::size_t>(c - '0');
      // Tested after each digit, so a very long number stops here before it can overflow.
      if (value > kMaxBodyBytes) fail(Message(Msg::HttpBodyTooLong));
    }
    if (length && *length != value) fail(Message(Msg::HttpTwoLengths));
    length = value;
  }
  return length;
}

void read_chunked_body(Reader& reader, std::string& body) {
  for (;;) {
    std::size_t line_budget = kMaxChunkLineBytes;
    const std::string line = reader.read_line(line_budget, Message(Msg::HttpChunkSizeLine));
    std::size_t size = 0;
    std::size_t digits = 0;
    // For "1a;x=1" the loop reads two digits, 1 * 16 + 10 = 26 bytes, and leaves ";x=1" as the
    // extension, which is checked for its semicolon and otherwise ignored.
    for (; digits < line.size(); ++digits) {
      const char c = line[digits];
      int value;
      if (is_digit(c)) value = c - '0';
      else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
      else break;
      size = size * 16 + static_cast<std::size_t>(value);
      if (size > kMaxBodyBytes) fail(Message(Msg::HttpBodyTooLong));
    }
    const std::string_view extension = trim_blanks(std::string_view(line).substr(digits));
    if (digits == 0 || (!extension.empty() && extension.front() != ';'))
      fail(Message(Msg::HttpChunkSizeMalformed));
    if (size == 0) break;
    // The cap holds for all chunks together; body.size() is never above it, so the subtraction
    // cannot wrap.
    if (size > kMaxBodyBytes - body.size()) fail(Message(Msg::HttpBodyTooLong));
    reader.read_exact(size, body);
    // Two bytes leave room for CR LF and nothing more, so data running past the declared size
    // fails here.
    std::size_t end_budget = 2;
    if (!reader.read_line(end_budget, Message(Msg::HttpChunkEnd)).empty()) fail(Message(Msg::HttpChunkLongerThanSize));
  }
  // Trailer lines share one budget and are dropped. They are still read up to the empty line, so
  // an answer cut off before it fails.
  std::size_t trailer_budget = kMaxHeaderBytes;
  while (!reader.read_line(trailer_budget, Message(Msg::HttpTrailer)).empty()) {
  }
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [header_name, value] : headers)
    if (lower_ascii(header_name) == lower_ascii(name)) return value;
  return std::nullopt;
}

std::string build_request(std::string_view host, std::string_view path) {
  // A CR or LF in either part would end its line early and add headers of its own. Bytes from 0x80
  // up are let through.
  const auto printable = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) > ' ' && c != 0x7F;
    });
  };
  if (!printable(host) || !printable(path)) fail(Message(Msg::HttpAddressOrPathMalformed));
  std::string request = "GET ";
  request.append(path);
  request += " HTTP/1.1\r\nHost: ";
  request.append(host);
  // Asks for an unencoded body, since read_response refuses any other content coding.
  request +=
      "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
      "Library)\r\n\r\n";
  return request;
}

// A step of 0 is raised to 1; otherwise read would return 0 and look like the close.
StringSource::StringSource(std::string_view bytes, std::size_t step) : bytes_(bytes), step_(std::max<std::size_t>(step, 1)) {}

std::size_t StringSource::read(char* buffer, std::size_t capacity) {
  // "abcde" with step 2 comes out as 2, 2 and 1 bytes, then 0.
  const std::size_t count = std::min({capacity, step_, bytes_.size()});
  std::copy_n(bytes_.data(), count, buffer);
  bytes_.remove_prefix(count);
  return count;
}

HttpResponse read_response(ByteSource& source) {
  Reader reader(source);
  HttpResponse response;
  // One budget for the status line and all headers together, so many short headers hit the cap
  // just as one long one does.
  std::size_t header_budget = kMaxHeaderBytes;
  response.status = parse_status_line(reader.read_line(header_budget, Message(Msg::HttpStatusLineAndHeaders)));
  for (;;) {
    const std::string line = reader.read_line(header_budget, Message(Msg::HttpStatusLineAndHeaders));
    if (line.empty()) break;
    response.headers.push_back(parse_header(line));
  }
  if (response.status < 200 || response.status > 299)
    fail(Message(Msg::HttpStatus, response.status));

  for (const std::string& coding : header_items(response, "Content-Encoding"))
    if (!coding.empty() && coding != "identity") fail(Message(Msg::HttpBodyEncoded, widen(coding)));
  const std::vector<std::string> transfer = header_items(response, "Transfer-Encoding");
  const std::optional<std::size_t> length = content_length(response);
  // A 204 answer has no body, so waiting for one could block. Its codings and length have been
  // checked by now.
  if (response.status == 204) return response;
  if (!transfer.empty()) {
    // The list must be exactly one "chunked": "gzip, chunked" fails, and so does a repeated
    // "chunked".
    if (transfer != std::vector<std::string>{"chunked"})
      fail(Message(Msg::HttpTransferCodingNotSupported));
    // A length and chunks could disagree on where the body ends, so having both is an error.
    if (length) fail(Message(Msg::HttpLengthAndChunks));
    read_chunked_body(reader, response.body);
  } else if (length) {
    reader.read_exact(*length, response.body);
  } else {
    reader.read_to_close(response.body, kMaxBodyBytes);
  }
  return response;
}


}  // namespace tessary::web
