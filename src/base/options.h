// The one reader of a command line's options: which argument is which option and what value it is given.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// An option a program takes, named as it is written ("--out", "-h", "/?"), and whether it takes a value.
struct OptionName {
  std::wstring_view name;
  bool takes_value = false;
};

// One argument of the command line as read_options reads it.
struct ReadArgument {
  enum class Kind {
    Option,   // one of the options; `option` is its name as the table gives it
    Operand,  // not an option: a lone "-", anything not starting with "-", anything after "--"
    Unknown,  // starts with "-" and is none of the options (nor "--NAME=VALUE" of one that takes a value)
  };
  Kind kind = Kind::Operand;
  std::wstring_view option;
  // An option that takes a value: the text after its "=" ("--out=D:\sets"), or else the next argument,
  // whatever it is ("--out -sets" is the folder "-sets"); nullopt when the command line ends first. A flag: nullopt.
  std::optional<std::wstring> value;
  std::wstring text;  // the argument as given (for an option given as "--NAME VALUE", the name only)
};

// Reads `arguments` (those after the program's own name) against `options`, in order: an argument that is one
// of the names is that option, "--NAME=VALUE" is an option that takes a value given in one; the first "--" ends
// the options and is itself left out, so that every later argument is an operand. A flag given as "--NAME=..."
// is Unknown. Never fails: what an unknown option or a missing value means is the caller's to say.
std::vector<ReadArgument> read_options(std::span<const std::wstring> arguments, std::span<const OptionName> options);

}  // namespace tessary
