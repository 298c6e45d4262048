// The one kind of error a command raises: a message of the table (base/message.h) that the user reads in the
// error box, or the batch tool's line, in the user's language.
#pragma once

#include <exception>
#include <string>
#include <type_traits>

#include "base/message.h"

namespace tessary {

class Error : public std::exception {
 public:
  // Error(Msg::CannotOpenFile, path, reason), as Message takes them.
  template <class... Parts>
  Error(std::type_identity_t<MessageName<sizeof...(Parts)>> name, Parts&&... parts)
      : Error(Message(name, std::forward<Parts>(parts)...)) {}
  explicit Error(Message message);

  // What the error says, to be worded in the reader's language.
  const Message& structured() const noexcept { return structured_; }
  // The message in English.
  const std::wstring& message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  Message structured_;
  std::wstring message_;
  std::string utf8_;
};

// The system's own text for an error code, in the user's language, without the trailing line end; when the
// system has none, the message "System error CODE".
MessagePart system_reason(unsigned long code);
// The same in English words where the system has none.
std::wstring system_message(unsigned long code);

// An exception or exit status as messages show it: "0x" and eight upper-case hexadecimal digits ("0xC0000005").
std::wstring hex_code(unsigned long code);

// 'Cannot open file "PATH". REASON' and 'Cannot create file "PATH". REASON', as the error box shows them.
Error file_open_error(const std::wstring& path, unsigned long code);
Error file_create_error(const std::wstring& path, unsigned long code);
// 'Cannot write file "PATH". REASON', 'Cannot replace file "PATH". REASON' and 'Cannot create folder "PATH". REASON'.
Error file_write_error(const std::wstring& path, unsigned long code);
Error file_replace_error(const std::wstring& path, unsigned long code);
Error folder_create_error(const std::wstring& path, unsigned long code);

std::string to_utf8(std::wstring_view text);
std::wstring from_utf8(std::string_view text);

}  // namespace tessary
