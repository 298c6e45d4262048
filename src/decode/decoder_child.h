// The decoder process's side of the decoder service (decoder_service.h): the program itself, started with
// kDecoderChildSwitch, answering its owner's requests with the readers (decode_here.h) until it is let go.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::decode {

// When this process was started as a decoder process (kDecoderChildSwitch), answers requests until its owner
// lets it go and returns the process's exit code; otherwise nullopt, and main goes on as usual. Every
// executable that decodes outside pictures calls it first thing in main.
std::optional<int> run_decoder_child_if_asked();

// The exchange's base name when command_line is a decoder process's (the program's path, quoted or not, then
// kDecoderChildSwitch and the base name, nothing else), else nullopt.
std::optional<std::wstring> decoder_child_base(std::wstring_view command_line);

}  // namespace tessary::decode
