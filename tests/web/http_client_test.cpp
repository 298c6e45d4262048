/*
 * Checks the download client from the raw answer to the decoded text. The decoding tests hand a
 * content type and bytes straight to decode_body, and the request test looks at refusals before
 * anything is sent. The others script an answer on a loopback server and fetch it through a real
 * socket, mostly by way of fetch_body, which turns a refusal into an empty optional. header_block
 * and chunked build answers of exact size for the tests at the limits.
 */
#include "web/http_client.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/loopback_server.h"

namespace tessary::web {
namespace {

using testing::LoopbackServer;
using testing::ScriptedAnswer;

TEST(DecodeBody, CharacterSets) {
  struct Case {
    const char* name;
    std::optional<std::string> content_type;
    std::string body;
    std::wstring text;
  };
  // Byte 0x80 shows that the two Western sets are kept apart: it is U+20AC in windows-1252 but
  // U+0080 in ISO-8859-1. Some literals are split because an escape would otherwise swallow the
  // digit after it, as "\0" followed by "1" would become the single character "\01". The NUL cases
  // give their length, 3 + 1 + 3 = 7, so that the bytes past the NUL reach the decoder.
  const Case cases[] = {
      {"UTF-8", "text/plain; charset=utf-8", "\xE6\xB1\x90\xE9\x95\xB6\xE6\xA0\xBC", L"汐镶格"},
      {"UTF-8 quoted, upper case", "text/plain; format=flowed; CHARSET=\"UTF-8\"", "\xE6\xB1\x90", L"汐"},
      {"UTF-8 byte-order mark kept", "text/plain; charset=utf-8", "\xEF\xBB\xBF" "1.0", L"\xFEFF" L"1.0"},
      {"GBK", "text/plain; charset=gbk", "\xCF\xAB\xCF\xE2\xB8\xF1", L"汐镶格"},
      {"GB2312", "text/html;charset=gb2312", "\xCF\xAB", L"汐"},
      {"GB18030", "text/plain; charset=gb18030", "\xCF\xAB\xCF\xE2\xB8\xF1", L"汐镶格"},
      {"Big5", "text/plain; charset=big5", "\xA6\xC1\xC6\x5E\xAE\xE6", L"汐鑲格"},
      {"windows-1252", "text/plain; charset=windows-1252", "\x80" "1.1", L"\x20AC" L"1.1"},
      {"windows-1251", "text/plain; charset=windows-1251", "\xC0", L"\x0410"},
      {"ISO-8859-1", "text/plain; charset=iso-8859-1", "\x80\xE9", L"\x0080\x00E9"},
      {"US-ASCII", "text/plain; charset=us-ascii", "1.1\r\n", L"1.1\r\n"},
      {"text type without charset is ISO-8859-1", "text/html", "\xE9\xFF", L"\x00E9\x00FF"},
      {"UTF-8 bytes under ISO-8859-1", "text/plain", "\xEF\xBB\xBF" "1", L"\x00EF\x00BB\x00BF" L"1"},
      {"no Content-Type: byte for byte", std::nullopt, "\x01\x80\xFF", L"\x0001\x0080\x00FF"},
      {"other type without charset: byte for byte", "application/octet-stream", "\x80", L"\x0080"},
      {"NUL ends the text", "text/plain; charset=utf-8", std::string("1.0\0" "1.1", 7), L"1.0"},
      {"NUL ends byte-for-byte text", std::nullopt, std::string("\0" "1.1", 4), L""},
      {"empty body", "text/plain; charset=utf-8", "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      EXPECT_EQ(decode_body(c.content_type, c.body), c.text);
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(DecodeBody, FailsOnUnknownCharsetsAndInvalidText) {
  struct Case {
    const char* name;
    std::string content_type;
    std::string body;
  };
  // An unknown character set fails even with an empty body, so the name is checked whether or not
  // there is anything to convert. A single bad byte after good text refuses the whole body;
  // nothing is replaced or dropped.
  const Case cases[] = {
      {"unknown charset", "text/plain; charset=x-klingon", "1.1"},
      {"unknown charset, empty body", "text/plain; charset=x-klingon", ""},
      {"UTF-16 is not offered", "text/plain; charset=utf-16", std::string("1\0", 2)},
      {"empty charset", "text/plain; charset=", "1.1"},
      {"invalid UTF-8", "text/plain; charset=utf-8", "1.1\xFF"},
      {"byte above US-ASCII", "text/plain; charset=us-ascii", "1.1\x80"},
  };
  for (const Case& c : cases) EXPECT_THROW(decode_body(c.content_type, c.body), Error) << c.name;
}

TEST(HttpClient, RefusesAHostOrPathThatWouldChangeTheRequest) {
  // A CR LF in the host would begin a new line of the request, and a blank in the path would end
  // the path early, so both are refused and not escaped. An empty host is refused as well.
  EXPECT_THROW(build_request("update.tessary.example\r\nX-Evil: 1", "/softver.txt"), Error);
  EXPECT_THROW(build_request("update.tessary.example", "/softver.txt HTTP/1.0\r\n"), Error);
  EXPECT_THROW(build_request("", "/softver.txt"), Error);
}

// The body of the scripted answer as the client read it, or nothing when the client refused it.
std::optional<std::string> fetch_body(ScriptedAnswer answer) {
  // Each call has a server of its own, whose port goes into the request.
  LoopbackServer server(std::move(answer));
  std::optional<std::string> body;
  testing::run_bounded(server, [&] {
    try {
      // Stays empty when http_get throws an Error, whatever the reason, so an empty result proves
      // that the answer was refused but not why.
      body = http_get("127.0.0.1", server.port(), "/softver.txt").body;
    } catch (const Error&) {
    }
  });
  return body;
}

// A header block of exactly `size` bytes, status line and empty line included, declaring `length`.
std::string header_block(size_t size, size_t length) {
  const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\nX-Pad: ";
  // The 4 is the closing CR LF CR LF. With length 3 the start has 43 bytes, so a block of 100 gets
  // 53 bytes of padding. `size` must be at least the start plus 4, or the unsigned subtraction
  // wraps to a huge count.
  return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
}

// Sends the body as two chunks. `first_chunk` must be above zero and below the body's size: a
// chunk of size zero would end the body early, and a larger value would wrap the second size.
std::string chunked(const std::string& body, size_t first_chunk) {
  char sizes[2][32];
  // Chunk sizes are hexadecimal, so 1000 is sent as "3e8". Sixteen digits, CR LF and the NUL fit
  // easily in 32 bytes.
  snprintf(sizes[0], sizeof sizes[0], "%zx\r\n", first_chunk);
  snprintf(sizes[1], sizeof sizes[1], "%zx\r\n", body.size() - first_chunk);
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(sizes[0]) + body.substr(0, first_chunk) +
         "\r\n" + sizes[1] + body.substr(first_chunk) + "\r\n0\r\n\r\n";
}

TEST(HttpClient, CapsHoldAtTheirLimitsAndFailOneBytePast) {
  const std::string full(kMaxBodyBytes, 'b');
  const std::string over(kMaxBodyBytes + 1, 'b');
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    std::optional<size_t> body_size;
  };
  // Each way of ending a body is tried at the cap and one byte past it. In the chunked case past
  // the cap both chunks are below it, so only a running total can notice.
  const Case cases[] = {
      {"headers at the cap", {header_block(kMaxHeaderBytes, 3) + "1.1"}, 3},
      {"headers one byte past", {header_block(kMaxHeaderBytes + 1, 3) + "1.1"}, std::nullopt},
      {"declared length at the cap", {header_block(100, full.size()) + full}, full.size()},
      {"declared length one past", {header_block(100, over.size()) + over}, std::nullopt},
      {"read to the close at the cap", {"HTTP/1.0 200 OK\r\n\r\n" + full}, full.size()},
      {"read to the close one past", {"HTTP/1.0 200 OK\r\n\r\n" + over}, std::nullopt},
      {"chunks at the cap", {chunked(full, 1000)}, full.size()},
      {"chunks one past", {chunked(over, 1000)}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> body = fetch_body(c.answer);
    // Has to be an ASSERT: the size below is read from both optionals, which is valid only when
    // they agree on having a value.
    ASSERT_EQ(body.has_value(), c.body_size.has_value()) << c.name;
    if (body) {
      EXPECT_EQ(body->size(), *c.body_size) << c.name;
    }
  }
}

TEST(HttpClient, BodyIsExactlyWhatTheFramingSays) {
  struct Case {
    const char* name;
    std::string answer;
    std::string body;
  };
  // The chunked case joins "1." and "1". Its second size, "00001 ", shows that leading zeros and a
  // blank at the end are accepted, and the bytes after the trailer are left out of the body.
  const Case cases[] = {
      {"declared length stops there", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n1.1\r\nextra", "1.1"},
      {"same length twice", "HTTP/1.1 200 OK\r\ncontent-length: 3\r\nCONTENT-LENGTH: 3, 3\r\n\r\n1.1", "1.1"},
      {"bare LF line ends", "HTTP/1.1 200 OK\nContent-Length: 3\n\n1.1", "1.1"},
      {"status without reason", "HTTP/1.1 200\r\nContent-Length: 3\r\n\r\n1.1", "1.1"},
      {"any 2xx", "HTTP/1.1 203 Non-Authoritative\r\nContent-Length: 3\r\n\r\n1.1", "1.1"},
      {"chunks joined, extensions and trailer skipped",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n2;name=\"v\"\r\n1.\r\n00001 \r\n1\r\n0\r\nX: y\r\n\r\nextra",
       "1.1"},
      {"identity encoding", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 3\r\n\r\n1.1", "1.1"},
      {"not decompressed: bytes as sent", "HTTP/1.0 200 OK\r\n\r\n\x1F\x8B\x08", "\x1F\x8B\x08"},
  };
  for (const Case& c : cases) EXPECT_EQ(fetch_body({c.answer}), std::optional<std::string>(c.body)) << c.name;
}

TEST(HttpClient, FetchTextDecodesWithTheAnswersCharset) {
  // The first two bytes are one character in GB2312. As ISO-8859-1 they would come out as two, so
  // the expected text proves that the header's character set reached the decoder.
  LoopbackServer server(ScriptedAnswer(testing::ok_answer("\xCF\xAB" "1.1", "text/plain; charset=GB2312")));
  std::wstring text;
  testing::run_bounded(server, [&] { text = fetch_text("127.0.0.1", server.port(), "/softver.txt"); });
  EXPECT_EQ(text, L"汐1.1");
}

}  // namespace
}  // namespace tessary::web
