// Reading an HTTP/1.1 answer: the status line, the headers and the body framed by its declared length, by
// chunks, or by the close of the connection. The bytes come from a ByteSource (a socket in the program, a
// plain string in tests and fuzzing), so nothing here needs a socket or windows.h.
//
// What a server can make the reader hold is capped: status line and headers kMaxHeaderBytes, body
// kMaxBodyBytes. Past a cap, a malformed answer, a status outside 200-299 or a body cut short, the reader
// throws tessary::Error; it never hands back part of a body as if it were whole. The body is never
// decompressed: an answer that declares a content or transfer coding other than identity and chunked fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::web {

inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;  // status line, headers and the empty line
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;  // the body after any chunk framing
inline constexpr std::size_t kMaxChunkLineBytes = 1024;    // a chunk's size line, extension and line end included

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values trimmed, in order
  std::string body;

  // The value of the first header of that name (names compare without case), if there is one.
  std::optional<std::string> header(std::string_view name) const;
};

// Where the answer's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Puts the next bytes (1 to `capacity`) into `buffer` and says how many; 0 once the other side has closed.
  // Throws tessary::Error when the connection fails.
  virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
};

// The bytes of a string, at most `step` at a time (so a test can cut an answer anywhere), then the close.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes, std::size_t step = 16 * 1024);
  std::size_t read(char* buffer, std::size_t capacity) override;

 private:
  std::string_view bytes_;
  std::size_t step_;
};

// The request bytes: "GET <path> HTTP/1.1", then Host, Accept, Accept-Encoding and User-Agent, CR LF line
// ends and an empty line. A host or path that is empty or holds a blank or a control character would change
// the request: Error.
std::string build_request(std::string_view host, std::string_view path);

// Reads one answer from the source, as described above.
HttpResponse read_response(ByteSource& source);

// Blanks (space, tab) off both ends; ASCII letters in lower case. Shared with the client's header parsing.
std::string_view trim_blanks(std::string_view text);
std::string lower_ascii(std::string_view text);

}  // namespace tessary::web
