/*
 * Turns the batch tool's command line into an Arguments value and words its help and version
 * texts. parse_arguments lets read_options sort the arguments, then checks and stores them in
 * order; the first wrong one ends the parse with a UsageError. usage_text fills one of two fixed
 * layouts with the program name, examples common to both languages and a list of extensions taken
 * from the decoder's table. No picture or list is opened here, and full_path only asks Windows for
 * the absolute form of a name.
 */
#include "batch/arguments.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/options.h"
#include "build_config.h"
#include "decode/picture_kinds.h"
#include "product/brand.h"

namespace tessary::batch {
namespace {

// The columns of the help's widest lines: the kinds' list goes on in a new line, under its first, before it
// would pass them.
constexpr size_t kHelpColumns = 104;

// A character's columns at a console: two for the wide ones (CJK and full-width forms), one for the rest.
size_t columns(std::wstring_view text) {
  // Each wchar_t is counted alone: "a图" is 1 + 2 = 3 columns. The halves of a surrogate pair lie
  // outside the wide ranges and count one each, so a pair comes to two.
  size_t n = 0;
  for (const wchar_t c : text) n += (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xFF00 && c <= 0xFF60) ? 2 : 1;
  return n;
}

// "a .jpg, .jpeg, .bmp, .tif, .tiff or .ico file": every kind of picture in the kinds table that can become
// pixels (a metafile opens in the window for viewing only), in lines of the help's width after its indent.
// In Chinese: ".jpg、.jpeg、.bmp、.tif、.tiff 或 .ico 文件".
std::wstring picture_kinds_wording(Language language) {
  // The extensions are gathered into one flat list first, because the wording below has to know
  // which one is last: it takes "or" before it and "file" after it.
  std::vector<const wchar_t*> extensions;
  for (const decode::PictureKind* kind : decode::picture_kinds()) {
    if (kind->format == decode::PictureFormat::Metafile) continue;
    for (const wchar_t* extension : kind->extensions)
      if (extension != nullptr) extensions.push_back(extension);
  }
  const bool chinese = language == Language::Chinese;
  std::wstring text = chinese ? L"" : L"a ";
  const wchar_t* between = chinese ? L"、" : L", ";
  const wchar_t* before_last = chinese ? L" 或 " : L" or ";
  const size_t indent = chinese ? 18 : 17;  // the columns of "  图像" or "  PICTURE" and the spaces after it
  // Index in text of the current line's first character after the indent. The indent is added
  // separately when the width is measured, so the first line, whose indent stands in the help text
  // itself, is measured like the others.
  size_t line_start = 0;
  for (size_t i = 0; i < extensions.size(); ++i) {
    std::wstring word = std::wstring(L".") + extensions[i];
    // The closing word is joined to the last extension before measuring, so the two are never
    // split over a line end.
    if (i + 1 == extensions.size()) word += chinese ? L" 文件" : L" file";
    if (i > 0) {
      const std::wstring_view separator = i + 1 == extensions.size() ? before_last : between;
      // The separator counts towards the width. In English, with 81 columns already on the line,
      // ".jpg" gives 17 + 81 + 2 + 4 = 104 and stays; with 82 it would reach 105 and goes to a new
      // line.
      if (indent + columns(std::wstring_view(text).substr(line_start)) + columns(separator) + columns(word) > kHelpColumns) {
        // A new line under the first: a comma or 、 stays at the end of the line, "or" / 或 starts the next.
        const bool mark = separator == between;
        if (mark) text += chinese ? L"、" : L",";
        text += L"\n" + std::wstring(indent, L' ');
        // Set after the newline and the indent are appended, so that neither is measured as part
        // of the new line's text.
        line_start = text.size();
        if (!mark) text += chinese ? L"或 " : L"or ";
      } else {
        text += separator;
      }
    }
    text += word;
  }
  return text;
}

}  // namespace

Arguments parse_arguments(std::span<const std::wstring> arguments) {
  // The entries without a second member are flags. Each name here needs its branch in the chain
  // below: an option that read_options recognises but no branch handles would be dropped without
  // an error.
  static constexpr OptionName kOptions[] = {
      {L"--help"}, {L"-h"}, {L"/?"}, {L"--version"}, {L"--utf8"}, {L"--no-badges"}, {L"--list", true},
      {L"--fit", true}, {L"--format", true}, {L"--scale", true}, {L"--layout", true}, {L"--out", true}, {L"--jobs", true},
  };
  Arguments parsed;
  // --help and --version are only noted during the loop, so the rest of the line is still checked:
  // "--help --fit round" is a usage error, not a request for help.
  bool help = false, version = false, out_given = false;
  for (const ReadArgument& a : read_options(arguments, kOptions)) {
    if (a.kind == ReadArgument::Kind::Operand) {
      parsed.options.pictures.push_back(a.text);
      continue;
    }
    if (a.kind == ReadArgument::Kind::Unknown) throw UsageError(Msg::UnknownOption, a.text);
    const std::wstring_view option = a.option;
    // A value that is missing ("--out" as the last argument) and one that is empty ("--out=") both
    // become the empty string, so a single check in a branch covers both.
    const std::wstring value = a.value.value_or(L"");
    if (option == L"--help" || option == L"-h" || option == L"/?") {
      help = true;
    } else if (option == L"--utf8") {
      parsed.options.utf8 = true;
    } else if (option == L"--list") {
      if (value.empty()) throw UsageError(Msg::ListNeedsFile);
      // Lists add up when --list is repeated. The name is stored as given, "-" included; it is not
      // read at this point.
      parsed.options.lists.push_back(value);
    } else if (option == L"--version") {
      version = true;
    } else if (option == L"--no-badges") {
      parsed.options.badges = false;
    } else if (option == L"--fit") {
      // The match is exact and case-sensitive, and a missing value ends in the same error as an
      // unknown one. When the option is repeated, the last one holds, as it does for --format,
      // --scale, --layout and --jobs.
      if (value == L"squash") {
        parsed.options.fit = Fit::Squash;
      } else if (value == L"crop") {
        parsed.options.fit = Fit::Crop;
      } else {
        throw UsageError(Msg::FitNeedsValue);
      }
    } else if (option == L"--format") {
      if (value == L"bmp") {
        parsed.options.format = pipeline::OutputFormat::Bitmap;
      } else if (value == L"jpeg") {
        parsed.options.format = pipeline::OutputFormat::Jpeg;
      } else {
        throw UsageError(Msg::FormatNeedsValue);
      }
    } else if (option == L"--scale") {
      // Exactly one character is allowed, so "02" and "2x" are refused before the range is looked
      // at. The comparison by character works only while both limits are single digits.
      if (value.size() != 1 || value[0] < L'0' + pipeline::kMinScale || value[0] > L'0' + pipeline::kMaxScale) {
        throw UsageError(Msg::ScaleNeedsValue);
      }
      // The digits' codes are consecutive, so the difference is the number: L'2' - L'0' is 2.
      parsed.options.scale = value[0] - L'0';
    } else if (option == L"--layout") {
      // The accepted names are kept by layout_named, not here, but the help texts spell them out
      // and have to follow any change to them.
      const std::optional<pipeline::LayoutKind> layout = pipeline::layout_named(value);
      if (!layout) throw UsageError(Msg::LayoutNeedsValue);
      parsed.options.layout = *layout;
    } else if (option == L"--jobs") {
      // Digits only (no sign, no spaces), and no more of them than a number up to kMaxWorkers has.
      int jobs = 0;
      const bool digits = !value.empty() && value.size() <= 3 &&
                          std::all_of(value.begin(), value.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
      // With at most three digits the number is 999 or less, so std::stoi can neither overflow nor
      // throw. Anything else leaves jobs at 0, which the range check below turns into the same
      // error: "+8" fails as 0, "65" as too large, while "008" passes as 8.
      if (digits) jobs = std::stoi(value);
      if (jobs < 1 || jobs > kMaxWorkers) throw UsageError(Msg::JobsNeedsValue, kMaxWorkers);
      parsed.options.jobs = jobs;
    } else if (option == L"--out") {
      // Unlike the other options with a single value, a second --out is refused rather than
      // replacing the first. This is tested before the value, so "--out A --out" reports the
      // repetition and not the missing folder.
      if (out_given) throw UsageError(Msg::OutGivenTwice);
      out_given = true;
      if (value.empty()) throw UsageError(Msg::OutNeedsFolder);
      parsed.options.out_folder = value;
    }
  }
  // Help goes before version when both are given, and either one lifts the demand for a picture.
  // Otherwise one operand or one --list is enough; whether a list names any picture is not known
  // yet.
  if (help) {
    parsed.command = Command::Help;
  } else if (version) {
    parsed.command = Command::Version;
  } else if (parsed.options.pictures.empty() && parsed.options.lists.empty()) {
    throw UsageError(Msg::NoPicturesGiven);
  }
  return parsed;
}

// The help texts say "1 to 64" for --jobs.
static_assert(kMaxWorkers == 64);

// The two texts are separate literals with the same content, so a change to an option has to be
// made in both. Any language but Chinese gets the English one.
std::wstring usage_text(Language language) {
  const std::wstring program = kProgramName;
  // This goes in right after the PICTURE or 图像 column, and its further lines use the indent set in
  // picture_kinds_wording (17 or 18). Moving that column means changing the indent there as well.
  const std::wstring kinds = picture_kinds_wording(language);
  // Both languages show these same lines. The one with "--" is there because a file name starting
  // with "-" would otherwise be read as an unknown option.
  const std::wstring examples =
      L"  " + program + L" IMG_0001.jpg\n"
      L"  " + program + L" *.jpg\n"
      L"  " + program + L" D:\\照片\n"
      L"  " + program + L" --list 清单.txt\n"
      L"  dir /b /s D:\\照片\\*.jpg | " + program + L" --list -\n"
      L"  " + program + L" --no-badges --fit crop *.jpg\n"
      L"  " + program + L" --format jpeg --out D:\\成品 *.jpg\n"
      L"  " + program + L" --scale 2 *.jpg\n"
      L"  " + program + L" --layout nine --scale 3 IMG_0001.jpg\n"
      L"  " + program + L" --utf8 *.jpg > 报告.txt\n"
      L"  " + program + L" -- -开头是短横线.jpg\n"
      L"  " + program + L" /?\n"
      L"  " + program + L" --version\n";
  // Descriptions start at column 18 here, with each Chinese character taking two columns, so the
  // number of spaces in the source differs from line to line.
  if (language == Language::Chinese) {
    return L"用法：" + program +
           L" [--no-badges] [--fit squash|crop] [--format bmp|jpeg] [--out 文件夹] [--utf8] 图像...\n"
           L"  或：" + program + L" [--scale 1|2|3] [--layout wall|nine] [选项]... 图像...\n"
           L"  或：" + program + L" [选项]... --list 清单文件 [图像]...\n"
           L"\n"
           L"像 " + brand::kLatinName + L" 的“处理”命令一样为每张图像制作照片墙：top.jpg 和 bottom1.jpg 至\n"
           L"bottom8.jpg，放在以图像命名的文件夹中，位于程序旁或“文件夹”之下。顶部横条是程序旁的\n"
           L"logo.bmp。尺寸不是 320x480 的图像不经询问直接拉伸。\n"
           L"\n"
           L"  图像            " + kinds + L"\n"
           L"                  名称含 * 或 ? 时：与之相符的所有图像，按名称排序（不含隐藏文件和系统文件）；\n"
           L"                  文件夹：其中的所有图像（不含子文件夹），按名称排序\n"
           L"  --list 清单文件 还处理清单文件中的图像，每行一个（UTF-8、UTF-16 或 ANSI 代码页）；\n"
           L"                  清单文件为 - 时从标准输入读取\n"
           L"  --no-badges     顶部图片不加两个徽标\n"
           L"  --fit squash    不是 2:3 的图像整张压成 320x480（默认）\n"
           L"  --fit crop      改用其居中的最大 2:3 区域，不变形\n"
           L"  --format bmp    九个文件是 32 位 Windows 位图，与窗口保存的一样（默认）\n"
           L"  --format jpeg   九个文件是基线 JPEG 文件（JFIF，质量 95，无色度抽样）\n"
           L"  --scale 1       清晰度“标准”：封面 320x400，小图 80x80（默认）\n"
           L"  --scale 2       “高清”：封面 640x800，小图 160x160，横条为程序旁的 logo@2x.bmp（没有时\n"
           L"                  把 logo.bmp 放大两倍）\n"
           L"  --scale 3       “超清”：封面 960x1200，小图 240x240，横条为 logo@3x.bmp 或放大三倍的 logo.bmp\n"
           L"  --layout wall   照片墙：top.jpg 和 bottom1.jpg 至 bottom8.jpg（默认）\n"
           L"  --layout nine   朋友圈九宫格：图像居中的最大正方形切成 3x3 张，1.jpg 至 9.jpg，每张\n"
           L"                  360x360（--scale 2：720x720，3：1080x1080），都是 JPEG 文件；没有横条和\n"
           L"                  徽标，水印在第 9 张上；--fit 和 --format 不起作用\n"
           L"  --out 文件夹    成品放在该文件夹下（不存在时创建）\n"
           L"  --jobs N        同时处理 N 张图像（1 到 64；默认按本进程可用的处理器数，内存不够时更少；\n"
           L"                  本程序自身的内存用量总在 100 MB 以内，需要时少于 N）\n"
           L"  --utf8          输出到文件或管道时写 UTF-8\n"
           L"  --help, -h, /?  显示本说明\n"
           L"  --version       显示版本\n"
           L"  --              其后的参数都是图像\n"
           L"\n"
           L"输出到文件或管道时，按控制台的代码页（没有控制台时按 ANSI 代码页）写出，行尾为 CRLF；代码页中\n"
           L"没有的字符写成 \\u{XXXX}（XXXX 是它的 Unicode 码位，十六进制），因此名称仍能彼此区分。\n"
           L"--utf8 则把一切按 UTF-8 原样写出。\n"
           L"\n"
           L"示例：\n" + examples +
           L"\n"
           L"退出状态：0 表示所有成品均已制成，1 表示有图像失败，2 表示用法错误。\n";
  }
  return L"Usage: " + program +
         L" [--no-badges] [--fit squash|crop] [--format bmp|jpeg] [--out FOLDER] [--utf8] PICTURE...\n"
         L"   or: " + program + L" [--scale 1|2|3] [--layout wall|nine] [OPTION]... PICTURE...\n"
         L"   or: " + program + L" [OPTION]... --list FILE [PICTURE]...\n"
         L"\n"
         L"Makes the photo-wall set of each picture, as " + brand::kLatinName +
         L"'s 处理 command does: top.jpg and bottom1.jpg to\n"
         L"bottom8.jpg in a folder named after the picture, beside the program or under FOLDER. The header strip\n"
         L"is logo.bmp beside the program. Pictures of another size than 320x480 are stretched without asking.\n"
         L"\n"
         L"  PICTURE        " + kinds + L"\n"
         L"                 with * or ? in its name: every picture it matches, in name order (hidden and system\n"
         L"                 files left out); a folder: every picture in it (not in its subfolders), in name order\n"
         L"  --list FILE    also the pictures named in FILE, one a line (UTF-8, UTF-16 or the ANSI code page);\n"
         L"                 FILE - reads them from standard input\n"
         L"  --no-badges    leave the two badges off the top piece\n"
         L"  --fit squash   a picture of another shape than 2:3 is squashed whole to 320x480 (the default)\n"
         L"  --fit crop     its largest centred 2:3 region is used instead, nothing distorted\n"
         L"  --format bmp   the nine files hold 32-bit Windows bitmaps, as the window saves them (the default)\n"
         L"  --format jpeg  they are baseline JPEG files (JFIF, quality 95, no chroma subsampling)\n"
         L"  --scale 1      definition 标准: a 320x400 top piece and 80x80 tiles (the default)\n"
         L"  --scale 2      高清: 640x800 and 160x160; the header strip is logo@2x.bmp beside the program, or\n"
         L"                 logo.bmp enlarged twice when there is none\n"
         L"  --scale 3      超清: 960x1200 and 240x240; logo@3x.bmp, or logo.bmp enlarged three times\n"
         L"  --layout wall  the photo wall: top.jpg and bottom1.jpg to bottom8.jpg (the default)\n"
         L"  --layout nine  the nine-grid (朋友圈九宫格): the picture's largest centred square cut into 3x3\n"
         L"                 tiles, 1.jpg to 9.jpg, 360x360 each (720x720 at --scale 2, 1080x1080 at 3), always\n"
         L"                 JPEG files; no header strip and no badges, the watermark on tile 9; --fit and\n"
         L"                 --format do not apply\n"
         L"  --out FOLDER   put the sets under FOLDER (made when missing)\n"
         L"  --jobs N       work on N pictures at once (1 to 64; by default one for each processor the tool may\n"
         L"                 run on, fewer when the machine's free memory would not hold them; fewer than N when\n"
         L"                 the tool's own process would go past 100 MB)\n"
         L"  --utf8         write UTF-8 when the output goes to a file or a pipe\n"
         L"  --help, -h, /? show this text\n"
         L"  --version      show the version\n"
         L"  --             every later argument is a picture\n"
         L"\n"
         L"Output to a file or a pipe is written in the console's code page (the ANSI code page without a\n"
         L"console), with CRLF line ends; a character the code page lacks is written as \\u{XXXX}, its Unicode\n"
         L"code point in hexadecimal, so names still tell apart. --utf8 writes everything as it is, in UTF-8.\n"
         L"\n"
         L"Examples:\n" + examples +
         L"\n"
         L"Exit status: 0 when every set was made, 1 when any picture failed, 2 for a usage error.\n";
}

std::wstring version_text() {
  // The program name is made a std::wstring first, so that each + after it appends to a string
  // instead of trying to add two pointers.
  return std::wstring(kProgramName) + L" " + config::kVersion + L" (" + brand::kLatinName + L" " +
         brand::kChineseName + L")\n";
}

// Does not check that the path exists. On failure the path comes back as it was given, possibly
// still relative, so a caller cannot take the result to be absolute.
std::wstring full_path(const std::wstring& path) {
  if (path.empty()) return path;
  // Called with no buffer, it returns the size needed including the terminating null; the second
  // call returns the length without it. For "C:\a" that is 5, then 4, and the resize below cuts
  // off the spare null.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  // A result that no longer fits, as when another thread changes the current directory between the
  // two calls, returns a size of at least needed and leaves no usable text in the buffer.
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

}  // namespace tessary::batch
