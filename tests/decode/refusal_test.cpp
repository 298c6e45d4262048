// The one wording every reader refuses a picture with: the file, its kind as its record names it, the reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/error.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

TEST(Refusal, NamesTheFileItsKindAndTheReason) {
  const struct {
    // Held as a callable so that the throw happens inside the loop's try; thrown while the table
    // is built, the first refusal would end the test with no case checked.
    std::function<void()> refuse;
    // The whole message, compared exactly. The icon and bitmap rows take their reason from
    // english(), so they pin only the words around it; the GIF and TIFF rows spell the reason out
    // too.
    std::wstring english;
  } cases[] = {
      {[] { refuse_damaged(L"C:\\a.gif", kGifKind, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly))); },
       L"The picture file \"C:\\a.gif\" is damaged or not a GIF picture. The file ends too early."},
      {[] { refuse_damaged(L"C:\\b.ico", kIconKind, Message(Msg::ListsNoPictures)); },
       L"The picture file \"C:\\b.ico\" is damaged or not an icon. " + Message(Msg::ListsNoPictures).english()},
      {[] { refuse_damaged(L"C:\\c.bmp", kDibKind, Message(Msg::WidthZero)); },
       L"The picture file \"C:\\c.bmp\" is damaged or not a bitmap. " + Message(Msg::WidthZero).english()},
      {[] { refuse_unread(L"C:\\d.tif", kTiffKind, Message(Msg::FloatingPointSamples)); },
       L"The picture file \"C:\\d.tif\" is a TIFF picture of a kind this program does not read: its samples are "
       L"floating-point numbers."},
  };
  for (const auto& c : cases) {
    try {
      c.refuse();
      // Reached only when the call returns without throwing; the failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "nothing thrown for " << to_utf8(c.english);
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.english);
    }
  }
}

}  // namespace
}  // namespace tessary::decode
