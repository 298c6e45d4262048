// Hostile files of one kind opened one after another through the decoder process: each refused with exactly its
// own message (or, for a message given up to a trailing "...", one that begins so), and the decoder reading a good
// picture the same after each.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "base/error.h"
#include "decode/decode.h"

namespace tessary::test {

struct HostileFile {
  const wchar_t* file;      // in the folder given
  std::wstring after_path;  // the message is "The picture file \"PATH" + after_path (up to a trailing "...")
};

inline void expect_each_refused(const std::wstring& folder, std::span<const HostileFile> cases, const std::wstring& good,
                                decode::PictureFormat good_format) {
  const Image made = decode::decode_normalised(good, good_format).pixels;
  for (const HostileFile& c : cases) {
    SCOPED_TRACE(to_utf8(c.file));
    const std::wstring path = folder + c.file;
    std::wstring message = L"(no error)";
    try {
      decode::decode_normalised(path, decode::format_for_path(path));
    } catch (const Error& error) {
      message = error.message();
    }
    std::wstring expected = L"The picture file \"" + path + c.after_path;
    if (expected.ends_with(L"...")) {
      expected.resize(expected.size() - 3);
      EXPECT_EQ(message.substr(0, expected.size()), expected);
    } else {
      EXPECT_EQ(message, expected);
    }
    EXPECT_TRUE(decode::decode_normalised(good, good_format).pixels == made);
  }
}

}  // namespace tessary::test
