// A message of the program as it is raised: the name of its line in the message table (base/message_catalogue.h)
// and its parts, each either verbatim text (a path, a number, the system's reason, a library's own words) or a
// message of its own. It is put into words only where it is shown, in the language of the one who reads it.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/language.h"
#include "base/message_catalogue.h"

namespace tessary {

// Not defined anywhere on purpose: called only while a raise is checked as the program is built, where it stops
// the build.
void this_message_takes_another_number_of_parts();

// A message's name, checked when the program is built to be raised with the N parts its wording has.
template <std::size_t N>
class MessageName {
 public:
  consteval MessageName(Msg id) : id_(id) {
    if (part_count(id) != static_cast<int>(N)) this_message_takes_another_number_of_parts();
  }
  constexpr Msg id() const { return id_; }

 private:
  Msg id_;
};

class MessagePart;

class Message {
 public:
  // Message(Msg::CannotOpenFile, path, reason): the parts in the order of their numbers.
  template <class... Parts>
  Message(std::type_identity_t<MessageName<sizeof...(Parts)>> name, Parts&&... parts);

  // A message without parts whose name is known only when the program runs (the picture kinds' names, kept in
  // their table). Asserts that it takes no parts.
  static Message without_parts(Msg id);

  Msg id() const { return id_; }
  const std::vector<MessagePart>& parts() const { return parts_; }

  // The wording in language, with each part in its place, a part that is a message in the same language.
  std::wstring text(Language language) const;
  std::wstring english() const { return text(Language::English); }

  // The message as a run of 16-bit units, for a process that hands it to another: each message as its name's
  // number plus one and then its parts (their number is the wording's); each text as 0, its length and its
  // characters. A text longer than 65535 characters is cut there.
  std::wstring flattened() const;
  // The message from flattened's units, or nothing when they are not exactly one message: a name past the
  // table, a text longer than the units left, units left over, or more than kMaxFlattenedDepth messages inside
  // one another or kMaxFlattenedPieces messages and texts in all. Units from another process are read only so.
  static std::optional<Message> from_flattened(std::wstring_view units);
  static constexpr int kMaxFlattenedDepth = 8;
  static constexpr int kMaxFlattenedPieces = 64;

  bool operator==(const Message&) const;

 private:
  Message(Msg id, std::vector<MessagePart> parts);
  friend struct FlattenedReader;

  Msg id_;
  std::vector<MessagePart> parts_;
};

// One part of a message: text as it is, or a message. Numbers are written in decimal.
class MessagePart {
 public:
  MessagePart(const std::wstring& text) : value_(text) {}
  MessagePart(std::wstring_view text) : value_(std::wstring(text)) {}
  MessagePart(const wchar_t* text) : value_(std::wstring(text)) {}
  MessagePart(Message message) : value_(std::move(message)) {}
  template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char> && !std::same_as<Number, wchar_t>)
  MessagePart(Number number) : value_(std::to_wstring(number)) {}

  // The verbatim text, or nullptr for a message.
  const std::wstring* verbatim() const { return std::get_if<std::wstring>(&value_); }
  const Message* message() const { return std::get_if<Message>(&value_); }
  std::wstring text(Language language) const;

  bool operator==(const MessagePart&) const = default;

 private:
  std::variant<std::wstring, Message> value_;
};

template <class... Parts>
Message::Message(std::type_identity_t<MessageName<sizeof...(Parts)>> name, Parts&&... parts) : id_(name.id()) {
  parts_.reserve(sizeof...(Parts));
  (parts_.emplace_back(std::forward<Parts>(parts)), ...);
}

inline Message::Message(Msg id, std::vector<MessagePart> parts) : id_(id), parts_(std::move(parts)) {}

inline bool Message::operator==(const Message& other) const { return id_ == other.id_ && parts_ == other.parts_; }

}  // namespace tessary
