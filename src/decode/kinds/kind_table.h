// Every kind's record, in the order of the kinds' list (kind_list.h).
#pragma once

#include <span>

#include "decode/kinds/kind.h"

namespace tessary::decode {

std::span<const PictureKind* const> picture_kind_table();

}  // namespace tessary::decode
