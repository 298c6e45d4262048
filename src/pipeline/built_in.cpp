/*
 * Finds a JPEG carried as an RCDATA resource of the running module, decodes it straight from the
 * module's memory, and picks badge resource ids by scale.
 */
#include "pipeline/built_in.h"

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "decode/decode.h"
#include "base/error.h"
#include "product/built_in_ids.h"

namespace tessary::pipeline {

Image load_built_in_picture(int id) {
  const HMODULE module = GetModuleHandleW(nullptr);
  // Each step passes on the null of the one before, so the single check on bytes covers a missing
  // resource and a failed load alike.
  const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  const HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) throw Error(Msg::BuiltInPictureMissing, id);
  // Resource memory lasts as long as the module, so nothing is copied or freed.
  const std::span<const std::uint8_t> data(static_cast<const std::uint8_t*>(bytes), SizeofResource(module, resource));
  return decode::decode_picture_memory(data, decode::PictureFormat::Jpeg, L"built-in picture " + std::to_wstring(id));
}

int certified_badge_id(int scale) {
  return scale == 3 ? IDR_CERTIFIED_BADGE_3X : scale == 2 ? IDR_CERTIFIED_BADGE_2X : IDR_CERTIFIED_BADGE;
}

int brand_badge_id(int scale) {
  return scale == 3 ? IDR_BRAND_BADGE_3X : scale == 2 ? IDR_BRAND_BADGE_2X : IDR_BRAND_BADGE;
}

}  // namespace tessary::pipeline
