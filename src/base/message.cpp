/*
 * Puts messages into words and carries them between processes. The message table is checked while
 * the program is built, so the code that runs can index it by a message's id and trust its
 * placeholders. text and MessagePart::text call each other to word nested messages in one
 * language. flattened writes a message as 16-bit units, name first and parts after it, and
 * from_flattened reads them back through FlattenedReader, which checks every unit because they
 * come from elsewhere.
 */
#include "base/message.h"

#include <cassert>
#include <cstdint>
#include <iterator>
#include <utility>

namespace tessary {
namespace {

// The table's own checks, made as the program is built: each line in the place of its name, both wordings
// there, and the same parts in both.
constexpr Msg first_wrong_line() {
  // The loop visits the lines that are present and stops at the first wrong one; Msg::Count stands
  // for "none wrong".
  for (std::size_t i = 0; i < std::size(kMessages); ++i) {
    const MessageWording& line = kMessages[i];
    // Returns the name that belongs in this place, not the one found there, so the build error
    // points to the position where the order breaks.
    if (line.id != static_cast<Msg>(i)) return static_cast<Msg>(i);
    if (line.english.empty() || line.chinese.empty()) return line.id;
    const int parts = wording_parts(line.english);
    // A negative count marks the line as wrong even if both wordings give the same one.
    if (parts < 0 || wording_parts(line.chinese) != parts) return line.id;
  }
  return Msg::Count;
}

// Names the wrong line in the compiler's message: "TableLine<tessary::Msg::...>".
template <Msg Wrong>
struct TableLine {
  static_assert(Wrong == Msg::Count,
                "this line of the message table is out of place, has an empty wording, or does not have the same "
                "parts {1}, {2}, ... in Chinese as in English");
};
// The assertion inside the template fires when the template is instantiated, and this otherwise
// unused constant is what does that.
[[maybe_unused]] constexpr TableLine<first_wrong_line()> kTableChecked{};
// Needed beside the check above, which cannot notice lines missing from the end of the table.
static_assert(std::size(kMessages) == static_cast<std::size_t>(Msg::Count), "every name in Msg has its line");

// The largest length that one 16-bit unit can hold.
constexpr std::size_t kMaxFlattenedText = 0xFFFF;

void flatten(const Message& message, std::wstring& out) {
  // The added one keeps unit 0 free to mark a text, even for the first name in Msg. A message with
  // id 4 and the single text "ab" becomes 5, 0, 2, 'a', 'b'. The number of parts is not written,
  // since the reader takes it from its own table; both sides therefore need the same table in the
  // same order.
  out += static_cast<wchar_t>(static_cast<std::uint16_t>(message.id()) + 1);
  for (const MessagePart& part : message.parts()) {
    if (const Message* inner = part.message()) {
      flatten(*inner, out);
      continue;
    }
    // A part holds either a message or a text, so after the test above verbatim() is not null.
    const std::wstring& text = *part.verbatim();
    const std::size_t length = std::min(text.size(), kMaxFlattenedText);
    out += L'\0';
    out += static_cast<wchar_t>(length);
    out.append(text, 0, length);
  }
}

}  // namespace

// Reads flattened units, trusting none of them.
struct FlattenedReader {
  // A view, not a copy: the units must outlive the reader. at is the next unit to read, and pieces
  // counts the messages and texts met so far at all depths together.
  std::wstring_view units;
  std::size_t at = 0;
  int pieces = 0;

  std::optional<Message> message(int depth) {
    // The depth limit bounds the recursion and the piece limit bounds the work. The end is tested
    // last but still before units[at] is read.
    if (depth > Message::kMaxFlattenedDepth || ++pieces > Message::kMaxFlattenedPieces || at >= units.size())
      return std::nullopt;
    const std::uint32_t unit = static_cast<std::uint32_t>(units[at++]);
    // Valid names run from 1 to Msg::Count; 0 would be a text's mark, and a text cannot stand
    // where a message is expected.
    if (unit == 0 || unit > static_cast<std::uint32_t>(Msg::Count)) return std::nullopt;
    const Msg id = static_cast<Msg>(unit - 1);
    const int count = part_count(id);
    std::vector<MessagePart> parts;
    parts.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      if (at >= units.size()) return std::nullopt;
      // A unit other than 0 is already the inner message's name, so it is left in place for the
      // nested call to read.
      if (units[at] != L'\0') {
        std::optional<Message> inner = message(depth + 1);
        if (!inner) return std::nullopt;
        parts.emplace_back(std::move(*inner));
        continue;
      }
      // Both the mark and the length unit must be there before units[at + 1] is read.
      if (++pieces > Message::kMaxFlattenedPieces || units.size() - at < 2) return std::nullopt;
      const std::size_t length = static_cast<std::uint32_t>(units[at + 1]);
      at += 2;
      // Comparing with what is left, rather than adding length to at, cannot overflow.
      if (length > kMaxFlattenedText || length > units.size() - at) return std::nullopt;
      parts.emplace_back(units.substr(at, length));
      at += length;
    }
    // The number of parts is known only at run time here, so this goes through the private
    // constructor instead of the one that checks the count during the build. The loop has supplied
    // exactly part_count(id) parts.
    return Message(id, std::move(parts));
  }
};

Message Message::without_parts(Msg id) {
  // Checked only where asserts are on. A message without its parts would make text read past the
  // end of parts_.
  assert(part_count(id) == 0 && "a message with parts named without them");
  return Message(id, {});
}

std::wstring Message::text(Language language) const {
  // The id serves as the index because the build checks that each line stands in the place of its
  // name.
  const MessageWording& line = kMessages[static_cast<std::size_t>(id_)];
  const std::wstring_view wording = language == Language::Chinese ? line.chinese : line.english;
  std::wstring out;
  for (std::size_t i = 0; i < wording.size(); ++i) {
    if (wording[i] != L'{') {
      out += wording[i];
      continue;
    }
    // The table's checks leave nothing but {1} to {9} here, and every raise gives each of its parts.
    const std::size_t number = static_cast<std::size_t>(wording[i + 1] - L'0');
    assert(number >= 1 && number <= parts_.size() && wording[i + 2] == L'}');
    // Parts are found by number, so a wording may put them in another order. The inserted text is
    // not scanned again: a path that contains "{1}" comes out unchanged.
    out += parts_[number - 1].text(language);
    // Together with the loop's own step this passes the three characters of "{1}".
    i += 2;
  }
  return out;
}

std::wstring MessagePart::text(Language language) const {
  // A nested message is worded now, in the same language; a text is the same in both languages.
  if (const Message* inner = message()) return inner->text(language);
  return *verbatim();
}

std::wstring Message::flattened() const {
  std::wstring out;
  flatten(*this, out);
  return out;
}

std::optional<Message> Message::from_flattened(std::wstring_view units) {
  FlattenedReader reader{units};
  // The outermost message counts as depth 1, so kMaxFlattenedDepth includes it.
  std::optional<Message> message = reader.message(1);
  // A valid message followed by further units is refused as a whole. The result owns its texts, so
  // it does not depend on units afterwards.
  if (!message || reader.at != units.size()) return std::nullopt;
  return message;
}

}  // namespace tessary
