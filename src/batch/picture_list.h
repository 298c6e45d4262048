// A list of pictures (--list FILE, or "-" for standard input), read a line at a time as the run goes: never
// held whole, so a list of any length costs the same memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"

namespace tessary::batch {

// A list is read no further than this: far more lines than any run needs. The line that would go past it is a
// failed line of its own, and the list ends there.
inline constexpr std::uint64_t kMaxListBytes = 64ull << 20;
// A line longer than this (the longest path Windows takes) names no file; it is a failed line of its own.
inline constexpr size_t kMaxListLineCharacters = 32767;

// One line of a list that is not blank: the name as written, or why the line (or the list) names nothing.
struct ListLine {
  std::wstring name;
  std::optional<Message> refusal;
};

// The lines of one list, in order. The encoding is taken from the first bytes: UTF-8 with its byte-order mark,
// UTF-16LE or UTF-16BE with their mark or without it (told by the NULs in every other byte of the first
// lines, as Notepad's "Unicode" files without a mark and some tools' output have them), and otherwise each line
// is UTF-8 when it is valid UTF-8 and the ANSI code page's when not (what Notepad and cmd's redirections write
// on older systems). UTF-32 is refused by name. Lines end in LF or CRLF; blank lines are skipped without a
// trace; a line in double quotes (Explorer's "Copy as path") loses them. A line holding a NUL, a line longer than
// kMaxListLineCharacters, a list that cannot be opened or read (its path and the system's reason) and the line
// past kMaxListBytes are each a ListLine with a refusal; after a refusal of the whole list, the list ends.
class ListReader {
 public:
  // Puts up to `room` bytes at `into` and says how many; 0 at the end. Throws Error when the bytes cannot be read.
  using ByteSource = std::function<size_t(char* into, size_t room)>;

  // The list in the file `path`, or standard input for "-" (read from where it stands). Opened on the first
  // next(); a list that cannot be opened is then its only line, a refusal.
  explicit ListReader(std::wstring path);
  // The list of the bytes `source` gives, named `named` in its refusals (for tests and callers with bytes).
  ListReader(ByteSource source, std::wstring named);
  ~ListReader();
  ListReader(ListReader&&) noexcept;
  ListReader& operator=(ListReader&&) noexcept;

  // The next line that is not blank, or nothing at the list's end.
  std::optional<ListLine> next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Every line of a list of these bytes (through ListReader; for tests).
std::vector<ListLine> list_lines(std::string_view bytes, const std::wstring& named = L"list.txt");

}  // namespace tessary::batch
