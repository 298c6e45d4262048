// The HTTP reader's framing from plain byte strings, no socket: lengths, chunks, the close, the caps and
// malformed answers, each answer also handed over one byte and a few bytes at a time.
#include "web/http_reader.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/error.h"

namespace tessary::web {
namespace {

// One answer as sent and what the reader must make of it. The status is compared only when a body
// is expected.
struct Framing {
  const char* name;
  std::string answer;
  std::optional<std::string> body;  // nothing: the answer is refused
  int status = 200;
};

// The reader's outcome on `answer` with each of a few step sizes, which must all agree.
void expect_framing(const Framing& c) {
  // One byte at a time splits every CR LF and every number between two reads, five bytes cut at
  // shifting places, and 16 KB hands over a short answer at once. A reader that relied on where a
  // read ends would differ between them.
  for (const std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{16 * 1024}}) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(step) + " bytes at a time");
    StringSource source(c.answer, step);
    try {
      const HttpResponse response = read_response(source);
      // An answer that should be refused but was taken ends up here. The ASSERT also keeps the
      // body comparison below from reading an empty optional.
      ASSERT_TRUE(c.body.has_value()) << "taken, body of " << response.body.size() << " bytes";
      EXPECT_EQ(response.status, c.status);
      // EXPECT_TRUE and not EXPECT_EQ, because a mismatch would otherwise print bodies of up to a
      // megabyte; the message shows the size and the first 80 bytes.
      EXPECT_TRUE(response.body == *c.body) << response.body.size() << " bytes: " << response.body.substr(0, 80);
    } catch (const Error& e) {
      // The counterpart of the check above: an Error is right only for a case without a body.
      EXPECT_FALSE(c.body.has_value()) << e.what();
      // The general reader speaks of HTTP, never of what its caller uses it for.
      EXPECT_TRUE(e.message().starts_with(L"HTTP: ")) << e.what();
    }
  }
}

const std::string kHead = "HTTP/1.1 200 OK\r\n";
// Built from kHead, so it must stay below it: constants in one file are initialised in the order
// they stand. It ends with the empty line, so a case goes on with its first chunk size.
const std::string kChunked = kHead + "Transfer-Encoding: chunked\r\n\r\n";

TEST(HttpReader, Framing) {
  // The header cases subtract 7 for "X: " and the closing CR LF CR LF, which makes the block
  // exactly as long as the cap; subtracting 6 makes it one byte longer. The chunks past the cap
  // are 0x80000 + 0x80001 = 1048577 bytes, one more than the 1048576 allowed, though each is well
  // below it. Repeated lengths pass when they agree, but different ones, or a length beside
  // chunks, are refused because the end of the body would be ambiguous.
  const Framing cases[] = {
      {"declared length", kHead + "Content-Length: 5\r\n\r\nhello", "hello"},
      {"declared length, more bytes after it", kHead + "Content-Length: 3\r\n\r\nhello", "hel"},
      {"same length twice", kHead + "Content-Length: 3\r\nContent-Length: 3, 3\r\n\r\nabc", "abc"},
      {"zero length", kHead + "Content-Length: 0\r\n\r\n", ""},
      {"LF line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", "ok"},
      {"status line without reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", "ok"},
      {"header value trimmed", kHead + "Content-Length: \t 2 \t\r\n\r\nok", "ok"},
      {"HTTP/1.0 read to the close", "HTTP/1.0 200 OK\r\n\r\nto the end\r\n", "to the end\r\n"},
      {"chunks", kChunked + "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde"},
      {"chunk sizes in hex, either case", kChunked + "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n",
       "0123456789abcdefghijk"},
      {"chunk extension and trailer", kChunked + "3;name=value\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n", "abc"},
      {"chunks with LF only", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n3\nabc\n0\n\n", "abc"},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", "", 204},
      {"identity coding", kHead + "Content-Encoding: identity\r\nContent-Length: 1\r\n\r\nx", "x"},
      {"headers at the cap", kHead + "X: " + std::string(kMaxHeaderBytes - kHead.size() - 7, 'a') + "\r\n\r\n",
       ""},
      {"headers one byte past the cap",
       kHead + "X: " + std::string(kMaxHeaderBytes - kHead.size() - 6, 'a') + "\r\n\r\n", std::nullopt},
      {"body at the cap, declared", kHead + "Content-Length: 1048576\r\n\r\n" + std::string(kMaxBodyBytes, 'b'),
       std::string(kMaxBodyBytes, 'b')},
      {"body past the cap, declared", kHead + "Content-Length: 1048577\r\n\r\n" + std::string(kMaxBodyBytes + 1, 'b'),
       std::nullopt},
      {"body at the cap, to the close", "HTTP/1.0 200 OK\r\n\r\n" + std::string(kMaxBodyBytes, 'c'),
       std::string(kMaxBodyBytes, 'c')},
      {"body past the cap, to the close", "HTTP/1.0 200 OK\r\n\r\n" + std::string(kMaxBodyBytes + 1, 'c'),
       std::nullopt},
      {"chunks past the cap together", kChunked + "80000\r\n" + std::string(0x80000, 'd') + "\r\n80001\r\n" +
                                           std::string(0x80001, 'd') + "\r\n0\r\n\r\n",
       std::nullopt},
      {"chunk size line too long", kChunked + "3;" + std::string(2000, 'x') + "\r\nabc\r\n0\r\n\r\n", std::nullopt},
      // "3;" + extension + CR LF: the whole line at the cap, and one byte past it.
      {"chunk size line at the cap", kChunked + "3;" + std::string(kMaxChunkLineBytes - 4, 'x') + "\r\nabc\r\n0\r\n\r\n",
       "abc"},
      {"chunk size line one byte past the cap",
       kChunked + "3;" + std::string(kMaxChunkLineBytes - 3, 'x') + "\r\nabc\r\n0\r\n\r\n", std::nullopt},
      {"chunk size with junk after its digits", kChunked + "3x\r\nabc\r\n0\r\n\r\n", std::nullopt},
      {"empty answer", "", std::nullopt},
      {"status outside 200-299", "HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n", std::nullopt},
      {"status line malformed", "HTTP/1.1 2x0 OK\r\n\r\n", std::nullopt},
      {"bare CR inside a line", kHead + "X: a\rb\r\nContent-Length: 0\r\n\r\n", std::nullopt},
      {"control character in a value", kHead + "X: a\x01" "b\r\nContent-Length: 0\r\n\r\n", std::nullopt},
      {"header name with a blank", kHead + "Content Length: 2\r\n\r\nok", std::nullopt},
      {"answer ends in the headers", kHead + "Content-Length: 2\r\n", std::nullopt},
      {"body cut short", kHead + "Content-Length: 9\r\n\r\nshort", std::nullopt},
      {"length with a sign", kHead + "Content-Length: +2\r\n\r\nok", std::nullopt},
      {"two different lengths", kHead + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nok!", std::nullopt},
      {"length and chunks", kHead + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       std::nullopt},
      {"gzip content", kHead + "Content-Encoding: gzip\r\nContent-Length: 1\r\n\r\nx", std::nullopt},
      {"chunked then gzip", kHead + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", std::nullopt},
      {"chunk size not hex", kChunked + "g\r\nabc\r\n0\r\n\r\n", std::nullopt},
      {"chunk size empty", kChunked + "\r\nabc\r\n0\r\n\r\n", std::nullopt},
      {"chunk size overflows", kChunked + "ffffffffffffffff3\r\nabc\r\n0\r\n\r\n", std::nullopt},
      {"chunk longer than its size", kChunked + "2\r\nabc\r\n0\r\n\r\n", std::nullopt},
      {"chunk cut short", kChunked + "9\r\nabc", std::nullopt},
      {"no last chunk", kChunked + "3\r\nabc\r\n", std::nullopt},
      {"trailer never ends", kChunked + "0\r\nX: 1\r\n", std::nullopt},
  };
  // expect_framing is a function of its own, so an ASSERT that fails inside it skips the remaining
  // step sizes of that case only.
  for (const Framing& c : cases) expect_framing(c);
}

TEST(HttpReader, HeadersAreKeptInOrderWithTheirNamesAsSent) {
  // The blanks around the first value must be gone in the result, and the two spellings of one
  // name must stay two entries.
  StringSource source("HTTP/1.1 200 OK\r\nContent-Type:  text/plain \r\nX-One: 1\r\nx-one: 2\r\n\r\n");
  const HttpResponse response = read_response(source);
  // Pairs in a vector, not a map, since a map would lose the order sent and could merge the
  // repeated name.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Content-Type", "text/plain"}, {"X-One", "1"}, {"x-one", "2"}};
  EXPECT_EQ(response.headers, expected);
  // The lookup ignores case and gives the first match: "X-ONE" finds "X-One" with 1, not "x-one"
  // with 2.
  EXPECT_EQ(response.header("X-ONE"), "1");
  // A header that was not sent gives no value, which differs from one sent empty.
  EXPECT_EQ(response.header("Missing"), std::nullopt);
}

// A source whose connection breaks after the headers: its own error comes through as it is.
TEST(HttpReader, AFailingSourceEndsTheReading) {
  // Hands out a fixed text and then throws. The headers declare 10 bytes but only "abc" follows,
  // so the reader must ask again after 3 and meets the failure in the middle of the body.
  class Breaking : public ByteSource {
   public:
    std::size_t read(char* buffer, std::size_t capacity) override {
      // Thrown only once the text is used up, so the headers have been delivered by then. The
      // inner message says what broke, and the outer one supplies the "HTTP: " in front.
      if (rest_.empty()) throw Error(Msg::Http, Message(Msg::HttpConnectionBroke, L"The connection was reset."));
      // Never more than the caller's buffer holds; what is left waits for the next call.
      const std::size_t count = std::min(capacity, rest_.size());
      std::copy_n(rest_.data(), count, buffer);
      rest_.remove_prefix(count);
      return count;
    }

   private:
    // A view of a string literal, which lives as long as the program, so moving its start forward
    // needs no copy.
    std::string_view rest_ = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
  } source;
  try {
    read_response(source);
    ADD_FAILURE() << "nothing thrown";
  } catch (const Error& e) {
    // The text is the source's own, with one prefix: the reader neither wraps the error again nor
    // reports a body cut short.
    EXPECT_EQ(e.message(), L"HTTP: the connection broke. The connection was reset.");
  }
}

}  // namespace
}  // namespace tessary::web
