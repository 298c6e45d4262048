// The status line's report after a save.
#pragma once

#include <windows.h>

#include <string>

namespace tessary {

// The date and time in the user's short date and long time formats; the date alone at exactly midnight.
std::wstring format_local_date_time(const SYSTEMTIME& time);

// "<date time>:文件已经保存至：<program folder><picture name>\"
std::wstring saved_status_text(const SYSTEMTIME& time, const std::wstring& program_folder,
                               const std::wstring& picture_name);

}  // namespace tessary
