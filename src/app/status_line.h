// The status line's report after a save.
#pragma once

#include <windows.h>

#include <string>

#include "pipeline/layout.h"

namespace tessary {

// The date and time in the user's short date and long time formats; the date alone at exactly midnight.
std::wstring format_local_date_time(const SYSTEMTIME& time);

// "<date time>:文件已经保存至：<program folder><picture name>\"
std::wstring saved_status_text(const SYSTEMTIME& time, const std::wstring& program_folder,
                               const std::wstring& picture_name);

// What the status line adds after it for the set's layout, definition and files, in the batch line's words:
// nothing for the designed wall's bitmaps, "（标准 JPEG 文件）" for its JPEG files, "（高清 640x800）" or
// "（标准 JPEG 文件，超清 960x1200）" (the top piece's size) for the wall at 2 or 3, "（九宫格，超清 1080x1080）"
// (a tile's size) for the nine-grid, whose files are JPEG files always.
std::wstring set_note(const pipeline::Layout& layout, bool jpeg);

}  // namespace tessary
