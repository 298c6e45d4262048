/*
 * Composes the text reported after a save: when it was saved, where to, and a bracketed note on
 * the set. The pieces are plain strings that the functions here return without keeping any state.
 */
#include "app/status_line.h"


namespace tessary {

std::wstring format_local_date_time(const SYSTEMTIME& time) {
  wchar_t date[128] = L"";
  // The buffers start empty, so a failed format call adds no text.
  GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 128, nullptr);
  std::wstring text = date;
  if (time.wHour != 0 || time.wMinute != 0 || time.wSecond != 0) {
    wchar_t clock[128] = L"";
    GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, clock, 128);
    text += L' ';
    text += clock;
  }
  return text;
}

std::wstring saved_status_text(const SYSTEMTIME& time, const std::wstring& program_folder,
                               const std::wstring& picture_name) {
  return format_local_date_time(time) + L":文件已经保存至：" + program_folder + picture_name + L"\\";
}

std::wstring set_note(const pipeline::Layout& layout, bool jpeg) {
  const tessary::Size piece = layout.piece_size(0);
  const std::wstring size = std::to_wstring(piece.width) + L"x" + std::to_wstring(piece.height);
  const std::wstring definition = pipeline::definition_name(layout.scale).text(Language::Chinese);
  // Returns before jpeg is looked at, so the flag has no effect on a nine-grid.
  if (layout.kind == pipeline::LayoutKind::Nine) return L"（九宫格，" + definition + L" " + size + L"）";
  const std::wstring files = jpeg ? L"标准 JPEG 文件" : L"";
  // At scale 1 the definition and size are left out, and a wall without JPEG files gets no note.
  if (layout.scale == 1) return files.empty() ? L"" : L"（" + files + L"）";
  return L"（" + (files.empty() ? L"" : files + L"，") + definition + L" " + size + L"）";
}

}  // namespace tessary
