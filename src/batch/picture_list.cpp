#include "batch/picture_list.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/error.h"
#include "decode/picture_kinds.h"
#include "win/kernel.h"

namespace tessary::batch {
namespace {

constexpr size_t kChunk = 64 * 1024;
// The first bytes the encoding is told from: up to the first line's end, at most this many.
constexpr size_t kSniffed = 512;

enum class Encoding { NotYetKnown, EightBit, Utf8Marked, Utf16LE, Utf16BE };

bool blank(std::wstring_view line) { return line.find_first_not_of(L" \t") == std::wstring_view::npos; }

std::wstring eight_bit_text(std::string_view bytes, bool marked_utf8) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  UINT code_page = CP_UTF8;
  int length = MultiByteToWideChar(CP_UTF8, marked_utf8 ? 0 : MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length == 0) {
    code_page = CP_ACP;
    length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  }
  std::wstring text(static_cast<size_t>(length), L'\0');
  if (length > 0) MultiByteToWideChar(code_page, 0, bytes.data(), size, text.data(), length);
  return text;
}

}  // namespace

struct ListReader::State {
  ByteSource source;
  MessagePart named{std::wstring()};
  std::wstring path;    // the file to open on the first next(); empty once opened or for a given source
  bool standard_input = false;
  win::KernelHandle file;
  std::string buffer;
  size_t begin = 0;      // the first byte of buffer not yet taken
  std::uint64_t bytes_read = 0;
  bool source_ended = false;
  bool past_limit = false;  // the source holds more than kMaxListBytes; buffer ends at the limit
  bool finished = false;
  Encoding encoding = Encoding::NotYetKnown;
  size_t line_number = 0;
  std::optional<ListLine> refused_at_once;  // the list's only line, known before it is opened

  size_t unit() const { return encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE ? 2 : 1; }

  // Reads more bytes into buffer; false at the source's end (or the limit).
  bool fill() {
    if (source_ended) return false;
    if (begin > 0 && begin >= buffer.size() / 2) {
      buffer.erase(0, begin);
      begin = 0;
    }
    // One byte past the limit is asked for, to tell a list of exactly the limit from a longer one.
    const size_t room = static_cast<size_t>(std::min<std::uint64_t>(kChunk, kMaxListBytes + 1 - bytes_read));
    const size_t old = buffer.size();
    buffer.resize(old + room);
    const size_t got = source(buffer.data() + old, room);
    buffer.resize(old + got);
    bytes_read += got;
    if (bytes_read > kMaxListBytes) {
      buffer.resize(buffer.size() - static_cast<size_t>(bytes_read - kMaxListBytes));
      past_limit = true;
      source_ended = true;
      return got > 0;
    }
    if (got == 0) source_ended = true;
    return got > 0;
  }

  std::optional<ListLine> refuse_whole(Message why) {
    finished = true;
    buffer.clear();
    begin = 0;
    return ListLine{path_text(), std::move(why)};
  }

  std::wstring path_text() const {
    return named.verbatim() != nullptr ? *named.verbatim() : named.text(Language::English);
  }

  bool open() {
    if (standard_input) {
      const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
      source = [handle, this](char* into, size_t room) -> size_t {
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return 0;
        return read_handle(handle, into, room);
      };
      return true;
    }
    if (path.empty()) return true;
    file.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    source = [this](char* into, size_t room) -> size_t { return read_handle(file.get(), into, room); };
    return true;
  }

  size_t read_handle(HANDLE handle, char* into, size_t room) {
    DWORD got = 0;
    if (!ReadFile(handle, into, static_cast<DWORD>(room), &got, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer has finished
      throw Error(Msg::CannotReadList, named, system_reason(code));
    }
    return got;
  }

  // Tells the encoding from the first bytes (a mark, or where the NULs are), and takes the mark.
  std::optional<Message> find_encoding() {
    while (buffer.size() < kSniffed && buffer.find('\n') == std::string::npos && fill()) {
    }
    const auto byte = [this](size_t i) { return i < buffer.size() ? static_cast<unsigned char>(buffer[i]) : 0x100u; };
    const std::string_view head(buffer.data(), std::min(buffer.size(), kSniffed));
    if ((byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0 && byte(3) == 0) ||
        (byte(0) != 0 && byte(0) < 0x100 && byte(1) == 0 && byte(2) == 0 && byte(3) == 0)) {
      return Message(Msg::ListInEncoding, named, L"UTF-32LE");
    }
    if (byte(0) == 0 && byte(1) == 0 && ((byte(2) == 0xFE && byte(3) == 0xFF) || (byte(2) == 0 && byte(3) != 0 &&
                                                                                  byte(3) < 0x100))) {
      return Message(Msg::ListInEncoding, named, L"UTF-32BE");
    }
    if (head.starts_with("\xEF\xBB\xBF")) {
      encoding = Encoding::Utf8Marked;
      begin = 3;
    } else if (head.starts_with("\xFF\xFE")) {
      encoding = Encoding::Utf16LE;
      begin = 2;
    } else if (head.starts_with("\xFE\xFF")) {
      encoding = Encoding::Utf16BE;
      begin = 2;
    } else {
      // Without a mark: UTF-16 when the NULs are all in one half of the pairs and fill at least a quarter of
      // them (every ASCII character, a line end among them, has one); a stray NUL is a damaged line of an
      // 8-bit list.
      size_t even = 0, odd = 0;
      const size_t pairs = head.size() / 2;
      for (size_t i = 0; i < pairs * 2; ++i) (i % 2 ? odd : even) += head[i] == '\0';
      if (even == 0 && odd >= 2 && odd * 4 >= pairs) {
        encoding = Encoding::Utf16LE;
      } else if (odd == 0 && even >= 2 && even * 4 >= pairs) {
        encoding = Encoding::Utf16BE;
      } else {
        encoding = Encoding::EightBit;
      }
    }
    return std::nullopt;
  }

  // The offset in buffer of the next line end at or after begin, or npos.
  size_t line_end(size_t from) const {
    if (unit() == 1) return buffer.find('\n', from);
    const size_t high = encoding == Encoding::Utf16LE ? 1 : 0;
    for (size_t i = from; i + 1 < buffer.size(); i += 2) {
      if (buffer[i + 1 - high] == '\n' && buffer[i + high] == '\0') return i;
    }
    return std::string::npos;
  }

  std::wstring text_of(std::string_view bytes) const {
    if (unit() == 1) return eight_bit_text(bytes, encoding == Encoding::Utf8Marked);
    std::wstring text(bytes.size() / 2, L'\0');
    const size_t high = encoding == Encoding::Utf16LE ? 1 : 0;
    for (size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i + 1 - high]) |
                                     static_cast<unsigned char>(bytes[2 * i + high]) << 8);
    }
    return text;
  }

  // A line's bytes beyond this hold more characters than kMaxListLineCharacters in any encoding (UTF-8 takes
  // at most three bytes for a UTF-16 unit), its CR counted.
  size_t longest_line_bytes() const { return unit() == 1 ? 3 * kMaxListLineCharacters + 1 : 2 * (kMaxListLineCharacters + 1); }

  std::optional<ListLine> next() {
    if (refused_at_once) return std::exchange(refused_at_once, std::nullopt);
    if (finished) return std::nullopt;
    if (encoding == Encoding::NotYetKnown) {
      if (!open()) return refuse_whole(file_open_error(path, GetLastError()).structured());
      try {
        if (auto refused = find_encoding()) return refuse_whole(*refused);
      } catch (const Error& e) {
        return refuse_whole(e.structured());
      }
    }
    try {
      for (;;) {
        // One line: its end found in the buffer, or the buffer's end at the source's end.
        size_t searched = 0;  // bytes after begin already searched for a line end
        size_t end = std::string::npos;
        bool too_long = false;
        for (;;) {
          end = line_end(begin + searched);
          if (end != std::string::npos || source_ended) break;
          const size_t pending = buffer.size() - begin;
          searched = pending - pending % unit();
          if (pending > longest_line_bytes()) {
            // Too long to name a file: its bytes are dropped as they come, up to its end.
            too_long = true;
            begin += searched;
            searched = 0;
          }
          fill();
        }
        if (end == std::string::npos) {
          if (past_limit) return refuse_whole(Message(Msg::ListTooLong, named, kMaxListBytes >> 20));
          if (begin >= buffer.size() && !too_long) {
            finished = true;
            return std::nullopt;
          }
          end = buffer.size() - (buffer.size() - begin) % unit();
        }
        const std::string_view bytes(buffer.data() + begin, end - begin);
        begin = std::min(buffer.size(), end + unit());
        ++line_number;
        if (too_long || bytes.size() > longest_line_bytes()) {
          return ListLine{path_text(), Message(Msg::ListLineTooLong, line_number, named, kMaxListLineCharacters)};
        }
        std::wstring line = text_of(bytes);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (blank(line)) continue;  // blank lines cost nothing
        if (line.find(L'\0') != std::wstring::npos) {
          return ListLine{path_text(), Message(Msg::ListLineHoldsNul, line_number, named)};
        }
        if (line.size() > kMaxListLineCharacters) {
          return ListLine{path_text(), Message(Msg::ListLineTooLong, line_number, named, kMaxListLineCharacters)};
        }
        if (line.size() >= 2 && line.front() == L'"' && line.back() == L'"') line = line.substr(1, line.size() - 2);
        return ListLine{std::move(line), std::nullopt};
      }
    } catch (const Error& e) {
      return refuse_whole(e.structured());
    }
  }
};

ListReader::ListReader(std::wstring path) : state_(std::make_unique<State>()) {
  if (path == L"-") {
    state_->standard_input = true;
    state_->named = Message(Msg::StandardInput);
    return;
  }
  state_->named = path;
  // A device's name (nul.txt, CON, COM1.lst) would open the device, not a file: refused by the name given.
  if (std::optional<Message> device = decode::device_name_in_path(path)) {
    state_->finished = true;
    state_->refused_at_once = ListLine{path, Message(Msg::CannotOpenFile, path, *device)};
    return;
  }
  state_->path = std::move(path);
}

ListReader::ListReader(ByteSource source, std::wstring named) : state_(std::make_unique<State>()) {
  state_->source = std::move(source);
  state_->named = std::move(named);
}

ListReader::~ListReader() = default;
ListReader::ListReader(ListReader&&) noexcept = default;
ListReader& ListReader::operator=(ListReader&&) noexcept = default;

std::optional<ListLine> ListReader::next() { return state_->next(); }

std::vector<ListLine> list_lines(std::string_view bytes, const std::wstring& named) {
  size_t at = 0;
  ListReader reader(
      [bytes, &at](char* into, size_t room) {
        const size_t n = std::min(room, bytes.size() - at);
        std::memcpy(into, bytes.data() + at, n);
        at += n;
        return n;
      },
      named);
  std::vector<ListLine> lines;
  while (std::optional<ListLine> line = reader.next()) lines.push_back(std::move(*line));
  return lines;
}

}  // namespace tessary::batch
