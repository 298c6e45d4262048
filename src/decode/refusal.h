// How every reader refuses a picture: the one wording of a damaged picture and of one of a kind the program does
// not read, naming the file and its kind as its record does ("a PNG picture"). A kind's file refuses with its own
// record (kPngKind), so that it needs no table of kinds.
#pragma once

#include <string>
#include <utility>

#include "base/error.h"
#include "decode/kinds/kind.h"

namespace tessary::decode {

// 'The picture file "NAME" is damaged or not KIND. REASON'
[[noreturn]] inline void refuse_damaged(const std::wstring& name, const PictureKind& kind, Message reason) {
  throw Error(Msg::PictureDamaged, name, kind_name(kind), std::move(reason));
}

// 'The picture file "NAME" is KIND of a kind this program does not read: WHAT.'
[[noreturn]] inline void refuse_unread(const std::wstring& name, const PictureKind& kind, Message what) {
  throw Error(Msg::PictureOfUnreadKind, name, kind_name(kind), std::move(what));
}

}  // namespace tessary::decode
