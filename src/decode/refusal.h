// How every reader refuses a picture: the one wording of a damaged picture and of one of a kind the program does
// not read, naming the file and its kind as the kinds table does ("a PNG picture").
#pragma once

#include <string>
#include <utility>

#include "base/error.h"
#include "decode/picture_kinds.h"

namespace tessary::decode {

// 'The picture file "NAME" is damaged or not KIND. REASON'
[[noreturn]] inline void refuse_damaged(const std::wstring& name, PictureFormat kind, Message reason) {
  throw Error(Msg::PictureDamaged, name, picture_kind_name(kind), std::move(reason));
}

// 'The picture file "NAME" is KIND of a kind this program does not read: WHAT.'
[[noreturn]] inline void refuse_unread(const std::wstring& name, PictureFormat kind, Message what) {
  throw Error(Msg::PictureOfUnreadKind, name, picture_kind_name(kind), std::move(what));
}

}  // namespace tessary::decode
