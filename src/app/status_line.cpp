/*
 * Builds the pieces of text shown after a save: when and where the files went, and a note on the
 * set if its description yields one.
 */
#include "app/status_line.h"

#include <optional>

namespace tessary {

std::wstring format_local_date_time(const SYSTEMTIME& time) {
  // Both buffers start empty, so a formatting call that fails adds no text of its own.
  wchar_t date[128] = L"";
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
  const std::optional<Message> described = pipeline::set_description(
      layout, jpeg ? pipeline::OutputFormat::Jpeg : pipeline::OutputFormat::Bitmap, Msg::StandardJpegFiles);
  // The note is Chinese whatever the message language, like the fixed words in saved_status_text.
  return described ? described->text(Language::Chinese) : std::wstring();
}

}  // namespace tessary
