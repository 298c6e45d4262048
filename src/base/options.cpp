/*
 * Walks the arguments once, left to right, and sorts each against the caller's table; an option's
 * separate value is consumed together with its name. ReadArgument::option is a view of the table's
 * own text, so that text must outlive the result.
 */
#include "base/options.h"

namespace tessary {

std::vector<ReadArgument> read_options(std::span<const std::wstring> arguments, std::span<const OptionName> options) {
  std::vector<ReadArgument> read;
  bool options_end = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& a = arguments[i];
    ReadArgument argument;
    argument.text = a;
    if (!options_end) {
      if (a == L"--") {
        options_end = true;
        continue;
      }
      for (const OptionName& option : options) {
        if (a == option.name) {
          argument.kind = ReadArgument::Kind::Option;
          // Takes the next argument unexamined and steps past it: in "--out -- x" the "--" is the
          // value, the options go on, and "x" is an operand.
          if (option.takes_value && i + 1 < arguments.size()) argument.value = arguments[++i];
        } else if (option.takes_value && a.size() > option.name.size() && a.starts_with(option.name) &&
                   a[option.name.size()] == L'=') {
          argument.kind = ReadArgument::Kind::Option;
          argument.value = a.substr(option.name.size() + 1);
        } else {
          continue;
        }
        argument.option = option.name;
        break;
      }
      if (argument.kind != ReadArgument::Kind::Option && a.size() >= 2 && a[0] == L'-') {
        argument.kind = ReadArgument::Kind::Unknown;
      }
    }
    read.push_back(std::move(argument));
  }
  return read;
}

}  // namespace tessary
