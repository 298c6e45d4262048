// The one kind of error a command raises. Its message is what the user reads in the error box.
#pragma once

#include <exception>
#include <string>

namespace tessary {

class Error : public std::exception {
 public:
  explicit Error(std::wstring message);
  const std::wstring& message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::wstring message_;
  std::string utf8_;
};

// The system's own text for an error code, in the user's language, without the trailing line end.
std::wstring system_message(unsigned long code);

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
