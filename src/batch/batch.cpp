#include "batch/batch.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "batch/picture_arguments.h"
#include "decode/decoder_service.h"
#include "pipeline/built_in.h"
#include "decode/decode.h"
#include "base/files.h"
#include "base/frame.h"
#include "pipeline/output_set.h"
#include "pipeline/photo_wall.h"
#include "decode/picture_kinds.h"
#include "product/brand.h"
#include "product/built_in_ids.h"
#include "win/com.h"

namespace tessary::batch {
namespace {

// A report line in the run's language, with its line end.
std::wstring line(const Message& message, Language language) { return message.text(language) + L"\n"; }

bool same_path(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// One picture of the run.
struct Job {
  size_t index = 0;       // from 1
  std::wstring path;      // full path
  std::wstring name;      // the picture's file name
  std::wstring folder;    // where its set goes
  std::optional<Message> refusal;  // set when the picture is not to be made at all
};

struct Outcome {
  bool made = false;
  std::wstring lines;
};

// What a worker works with: its own copies, shared with no other thread.
struct WorkerKit {
  tessary::Image logo;
  tessary::Image certified_badge;
  tessary::Image brand_badge;
  bool badges = true;
  Fit fit = Fit::Squash;
  pipeline::OutputFormat format = pipeline::OutputFormat::Bitmap;
  pipeline::Layout layout = pipeline::kDesignedWall;
  Language language = Language::English;

};

// The window's road for one picture: decode and normalise together, wall, nine files. Nothing is written until
// the set is made in memory, and the picture is never held at its full size.
// A picture handed to the worker's decoder process before the set of the picture before it is made, so that
// the decoder works while the worker saves. `failure` holds what stopped it from being sent.
struct SentPicture {
  bool sent = false;
  std::optional<Message> failure;
};

// The nine-grid always takes the picture's largest centred square; the wall its 2:3 frame with --fit crop.
decode::PictureRegion region_for(const WorkerKit& kit) {
  if (kit.layout.frame == pipeline::FrameShape::Square) return {decode::PictureRegion::Kind::LargestSquare};
  return {kit.fit == Fit::Crop ? decode::PictureRegion::Kind::LargestFrame : decode::PictureRegion::Kind::Whole};
}

SentPicture send_picture(const Job& job, const WorkerKit& kit) {
  SentPicture sent;
  if (job.refusal) return sent;
  try {
    decode::DecoderService::for_this_thread().send({decode::format_for_path(job.path), job.path, std::nullopt,
                                                      decode::DecodeRequest::Want::Average, kit.layout.source,
                                                      region_for(kit)});
    sent.sent = true;
  } catch (const Error& e) {
    sent.failure = e.structured();
  }
  return sent;
}

// The picture's set, from its decoder's answer (taken by `decoded`, which throws the decoder's errors).
Outcome make_set(const Job& job, size_t count, const WorkerKit& kit, const Setup& setup,
                 const std::function<decode::NormalisedPicture()>& decoded) {
  Outcome outcome;
  try {
    if (setup.before_picture) setup.before_picture(job.index);
    if (job.refusal) throw Error(*job.refusal);
    const decode::NormalisedPicture picture = decoded();
    if (region_for(kit).kind == decode::PictureRegion::Kind::Whole && picture.size != kit.layout.source) {
      outcome.lines += line(stretched_line(job.index, count, job.name, picture.size, kit.layout.source), kit.language);
    }
    const tessary::Image& source = picture.pixels;
    const pipeline::Badges badges{kit.certified_badge, kit.brand_badge};
    const pipeline::SetPieces pieces = pipeline::make_set(kit.layout, source, kit.logo, kit.badges ? &badges : nullptr);
    const pipeline::OutputFormat format = pipeline::format_for(kit.layout, kit.format);
    pipeline::write_output_set(job.folder, kit.layout, pieces.pointers(), format);
    outcome.lines += line(made_line(job.index, count, job.name, job.folder, format, kit.layout), kit.language);
    outcome.made = true;
  } catch (const Error& e) {
    outcome.lines += line(failed_line(job.index, count, job.name, e.structured()), kit.language);
  } catch (const std::bad_alloc&) {
    outcome.lines += line(failed_line(job.index, count, job.name, Message(Msg::NoMemoryForPicture)), kit.language);
  } catch (const std::exception& e) {
    outcome.lines += line(failed_line(job.index, count, job.name, from_utf8(e.what())), kit.language);
  } catch (...) {
    outcome.lines +=
        line(failed_line(job.index, count, job.name, Message(Msg::UnexpectedFailureStoppedPicture)), kit.language);
  }
  return outcome;
}

// The pictures not yet taken by a worker: in order, but first any that a stopped worker had sent ahead and gave
// back.
class PictureQueue {
 public:
  explicit PictureQueue(size_t count) : count_(count) {}

  std::optional<size_t> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!given_back_.empty()) {
      const size_t position = given_back_.back();
      given_back_.pop_back();
      return position;
    }
    if (next_ < count_) return next_++;
    return std::nullopt;
  }
  void give_back(size_t position) {
    std::lock_guard<std::mutex> lock(mutex_);
    given_back_.push_back(position);
  }
  bool empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return given_back_.empty() && next_ >= count_;
  }
  size_t left() {
    std::lock_guard<std::mutex> lock(mutex_);
    return given_back_.size() + (count_ - next_);
  }

 private:
  std::mutex mutex_;
  const size_t count_;
  size_t next_ = 0;
  std::vector<size_t> given_back_;
};

// Hands each picture's lines on in the pictures' order, as soon as every earlier picture's are out.
class OrderedReport {
 public:
  OrderedReport(size_t count, const ReportSink& sink) : pending_(count), sink_(sink) {}

  void deliver(size_t position, Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    (outcome.made ? made_ : failed_) += 1;
    pending_[position] = std::move(outcome.lines);
    while (next_ < pending_.size() && pending_[next_]) {
      if (sink_) sink_(*pending_[next_]);
      pending_[next_].reset();
      ++next_;
    }
  }
  size_t made() const { return made_; }
  size_t failed() const { return failed_; }

 private:
  std::mutex mutex_;
  std::vector<std::optional<std::wstring>> pending_;
  size_t next_ = 0;
  size_t made_ = 0;
  size_t failed_ = 0;
  const ReportSink& sink_;
};

// What the worker on this thread is doing, for the structured-exception filter below.
struct WorkerState {
  OrderedReport* report = nullptr;
  const std::vector<Job>* jobs = nullptr;
  size_t count = 0;
  PictureQueue* queue = nullptr;
  Language language = Language::English;
  size_t position = 0;      // the picture in hand
  bool in_picture = false;  // between taking a picture and handing its outcome on
  std::optional<size_t> ahead;  // the picture sent to the decoder while this one's set is made
};
thread_local WorkerState* this_worker = nullptr;

// A structured exception no code of ours handles (an access violation in a decoder, say) ends the thread it
// happened on. On a worker, its picture is reported as failed and that worker alone ends; the run goes on with
// the others. On any other thread, the filter that was there before decides.
class WorkerCrashFilter {
 public:
  WorkerCrashFilter() { previous_ = SetUnhandledExceptionFilter(&filter); }
  ~WorkerCrashFilter() { SetUnhandledExceptionFilter(previous_); }
  WorkerCrashFilter(const WorkerCrashFilter&) = delete;
  WorkerCrashFilter& operator=(const WorkerCrashFilter&) = delete;

 private:
  static LONG WINAPI filter(EXCEPTION_POINTERS* exception) {
    WorkerState* worker = this_worker;
    if (worker == nullptr) return previous_ != nullptr ? previous_(exception) : EXCEPTION_CONTINUE_SEARCH;
    if (worker->in_picture) {
      worker->in_picture = false;
      const Job& job = (*worker->jobs)[worker->position];
      wchar_t code[16];
      swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
      Outcome outcome;
      outcome.lines =
          line(failed_line(job.index, worker->count, job.name, Message(Msg::StoppedOnPicture, code)), worker->language);
      worker->report->deliver(worker->position, std::move(outcome));
    }
    // The picture sent ahead goes back for another worker, whose own decoder reads it.
    if (worker->ahead) worker->queue->give_back(*worker->ahead);
    ExitThread(1);
  }

  static inline LPTOP_LEVEL_EXCEPTION_FILTER previous_ = nullptr;  // one run at a time per process
};

// "a .jpg, .jpeg, .bmp, .tif, .tiff or .ico file": every kind of picture in the kinds table that can become
// pixels (a metafile opens in the window for viewing only).
// In Chinese: ".jpg、.jpeg、.bmp、.tif、.tiff 或 .ico 文件".
std::wstring picture_kinds_wording(Language language) {
  std::vector<const wchar_t*> extensions;
  for (const decode::PictureKind& kind : decode::picture_kinds()) {
    if (kind.format == decode::PictureFormat::Metafile) continue;
    for (const wchar_t* extension : kind.extensions)
      if (extension != nullptr) extensions.push_back(extension);
  }
  const bool chinese = language == Language::Chinese;
  std::wstring text = chinese ? L"" : L"a ";
  const wchar_t* between = chinese ? L"、" : L", ";
  const wchar_t* before_last = chinese ? L" 或 " : L" or ";
  for (size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) text += i + 1 == extensions.size() ? before_last : between;
    text += L".";
    text += extensions[i];
  }
  return text + (chinese ? L" 文件" : L" file");
}

std::wstring with_backslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

}  // namespace

Arguments parse_arguments(std::span<const std::wstring> arguments) {
  Arguments parsed;
  bool help = false, version = false, out_given = false, options_end = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& a = arguments[i];
    if (!options_end && (a == L"--help" || a == L"-h" || a == L"/?")) {
      help = true;
    } else if (options_end || a.size() < 2 || a[0] != L'-') {
      parsed.options.pictures.push_back(a);
    } else if (a == L"--") {
      options_end = true;
    } else if (a == L"--utf8") {
      parsed.options.utf8 = true;
    } else if (a == L"--list" || a.starts_with(L"--list=")) {
      std::wstring file = a.size() > 6 ? a.substr(7) : (i + 1 < arguments.size() ? arguments[++i] : L"");
      if (file.empty()) throw UsageError(Msg::ListNeedsFile);
      parsed.options.lists.push_back(std::move(file));
    } else if (a == L"--version") {
      version = true;
    } else if (a == L"--no-badges") {
      parsed.options.badges = false;
    } else if (a == L"--fit" || a.starts_with(L"--fit=")) {
      std::wstring value = a.size() > 5 ? a.substr(6) : (i + 1 < arguments.size() ? arguments[++i] : L"");
      if (value == L"squash") {
        parsed.options.fit = Fit::Squash;
      } else if (value == L"crop") {
        parsed.options.fit = Fit::Crop;
      } else {
        throw UsageError(Msg::FitNeedsValue);
      }
    } else if (a == L"--format" || a.starts_with(L"--format=")) {
      std::wstring value = a.size() > 8 ? a.substr(9) : (i + 1 < arguments.size() ? arguments[++i] : L"");
      if (value == L"bmp") {
        parsed.options.format = pipeline::OutputFormat::Bitmap;
      } else if (value == L"jpeg") {
        parsed.options.format = pipeline::OutputFormat::Jpeg;
      } else {
        throw UsageError(Msg::FormatNeedsValue);
      }
    } else if (a == L"--scale" || a.starts_with(L"--scale=")) {
      std::wstring value = a.size() > 7 ? a.substr(8) : (i + 1 < arguments.size() ? arguments[++i] : L"");
      if (value.size() != 1 || value[0] < L'0' + pipeline::kMinScale || value[0] > L'0' + pipeline::kMaxScale) {
        throw UsageError(Msg::ScaleNeedsValue);
      }
      parsed.options.scale = value[0] - L'0';
    } else if (a == L"--layout" || a.starts_with(L"--layout=")) {
      std::wstring value = a.size() > 8 ? a.substr(9) : (i + 1 < arguments.size() ? arguments[++i] : L"");
      if (value == L"wall") {
        parsed.options.layout = pipeline::LayoutKind::Wall;
      } else if (value == L"nine") {
        parsed.options.layout = pipeline::LayoutKind::Nine;
      } else {
        throw UsageError(Msg::LayoutNeedsValue);
      }
    } else if (a == L"--out" || a.starts_with(L"--out=")) {
      if (out_given) throw UsageError(Msg::OutGivenTwice);
      out_given = true;
      if (a == L"--out") {
        if (i + 1 >= arguments.size()) throw UsageError(Msg::OutNeedsFolder);
        parsed.options.out_folder = arguments[++i];
      } else {
        parsed.options.out_folder = a.substr(6);
      }
      if (parsed.options.out_folder.empty()) throw UsageError(Msg::OutNeedsFolder);
    } else {
      throw UsageError(Msg::UnknownOption, a);
    }
  }
  if (help) {
    parsed.command = Command::Help;
  } else if (version) {
    parsed.command = Command::Version;
  } else if (parsed.options.pictures.empty() && parsed.options.lists.empty()) {
    throw UsageError(Msg::NoPicturesGiven);
  }
  return parsed;
}

std::wstring usage_text(Language language) {
  const std::wstring program = kProgramName;
  const std::wstring kinds = picture_kinds_wording(language);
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
  return std::wstring(kProgramName) + L" " + config::kVersion + L" (" + brand::kLatinName + L" " +
         brand::kChineseName + L")\n";
}

Message made_line(size_t index, size_t count, const std::wstring& name, const std::wstring& folder,
                  pipeline::OutputFormat format, const pipeline::Layout& layout) {
  const std::wstring at = folder + L"\\";
  const Message scale = layout.scale == 3   ? Message(Msg::ScaleX3)
                        : layout.scale == 2 ? Message(Msg::ScaleX2)
                                            : Message(Msg::ScaleX1);
  if (layout.kind == pipeline::LayoutKind::Nine) {
    const Size tile = layout.piece_size(0);
    return Message(Msg::BatchMadeNine, index, count, name, at, scale, tile.width, tile.height);
  }
  const bool jpeg = format == pipeline::OutputFormat::Jpeg;
  if (layout.scale == 1) return jpeg ? Message(Msg::BatchMadeJpeg, index, count, name, at) : Message(Msg::BatchMade, index, count, name, at);
  const Size top = layout.piece_size(0);
  if (jpeg) return Message(Msg::BatchMadeJpegScaled, index, count, name, at, scale, top.width, top.height);
  return Message(Msg::BatchMadeScaled, index, count, name, at, scale, top.width, top.height);
}

Message stretched_line(size_t index, size_t count, const std::wstring& name, tessary::Size from, tessary::Size to) {
  return Message(Msg::BatchStretched, index, count, name, from.width, from.height, to.width, to.height);
}

Message failed_line(size_t index, size_t count, const std::wstring& name, MessagePart reason) {
  return Message(Msg::BatchFailed, index, count, name, std::move(reason));
}

Message summary_line(size_t made, size_t failed, double seconds) {
  wchar_t time[32];
  swprintf(time, 32, L"%.1f", seconds);
  return Message(Msg::BatchSummary, made, failed, std::wstring(time));
}

std::wstring full_path(const std::wstring& path) {
  if (path.empty()) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

int workers_for_cores(unsigned cores) { return static_cast<int>(std::clamp(cores / 2, 2u, unsigned{kMaxWorkers})); }

int default_workers() {
  DWORD_PTR process = 0, system = 0;
  unsigned cores = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    cores = static_cast<unsigned>(std::popcount(process));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return workers_for_cores(cores);
}

void load_built_in_badges(Setup& setup, int scale) {
  setup.certified_badge = pipeline::load_built_in_picture(pipeline::certified_badge_id(scale));
  setup.brand_badge = pipeline::load_built_in_picture(pipeline::brand_badge_id(scale));
}

int run_batch(const Options& options, const Setup& setup, const ReportSink& report) {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<PictureEntry> entries = expand_pictures(options.pictures);
  const size_t count = entries.size();

  WorkerKit kit;
  try {
    const std::optional<pipeline::Layout> layout = pipeline::layout_for(options.layout, options.scale);
    if (!layout) throw Error(Msg::ScaleNeedsValue);
    kit.layout = *layout;
    kit.logo = pipeline::read_header_picture(setup.program_folder, options.scale);
  } catch (const Error& e) {
    if (report) {
      report(line(Message(Msg::ProgramSays, kProgramName, e.structured()), setup.language));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      report(line(summary_line(0, count, seconds), setup.language));
    }
    return kSomeFailed;
  }
  kit.certified_badge = setup.certified_badge;
  kit.brand_badge = setup.brand_badge;
  kit.badges = options.badges;
  kit.fit = options.fit;
  kit.format = options.format;
  kit.language = setup.language;

  const std::wstring base =
      options.out_folder.empty() ? setup.program_folder : with_backslash(full_path(options.out_folder));
  std::vector<Job> jobs(count);
  for (size_t i = 0; i < count; ++i) {
    Job& job = jobs[i];
    job.index = i + 1;
    if (entries[i].refusal) {
      job.name = entries[i].given;
      job.refusal = entries[i].refusal;
      continue;
    }
    job.path = entries[i].path;
    job.name = tessary::picture_name(job.path);
    job.folder = pipeline::output_folder(base, job.name);
    // The full path has lost a name's trailing dot or space, or become a device: the name as given says why
    // the picture cannot be made. (A wildcard's or a folder's pictures have their names from the folder.)
    const std::wstring given_name = tessary::picture_name(entries[i].given);
    if (given_name.find_first_of(L"*?") == std::wstring::npos && given_name != job.name) {
      try {
        decode::check_usable_file_name(given_name);
      } catch (const Error& e) {
        job.name = given_name;
        job.refusal = e.structured();
      }
    }
    for (size_t j = 0; j < i && !job.refusal; ++j) {
      if (!jobs[j].folder.empty() && same_path(jobs[j].folder, job.folder)) {
        job.refusal = Message(Msg::SameNameInRun, j + 1, job.folder + L"\\");
        break;
      }
    }
  }

  OrderedReport ordered(count, report);
  PictureQueue queue(count);
  {
    const WorkerCrashFilter crash_filter;
    // A worker stopped by a structured exception has reported its picture, given back the one it had sent ahead,
    // and ended; while pictures are left and no worker is, a new round of workers takes them.
    while (!queue.empty()) {
      const size_t workers = std::min(queue.left(), static_cast<size_t>(std::clamp(setup.workers, 1, kMaxWorkers)));
      std::vector<std::jthread> pool;
      pool.reserve(workers);
      for (size_t w = 0; w < workers; ++w) {
        pool.emplace_back([&jobs, &ordered, &queue, &setup, count, kit] {
          WorkerState state;
          state.report = &ordered;
          state.jobs = &jobs;
          state.count = count;
          state.queue = &queue;
          state.language = kit.language;
          this_worker = &state;
          win::ComScope com;
          std::optional<size_t> at = queue.take();
          SentPicture sent = at ? send_picture(jobs[*at], kit) : SentPicture{};
          while (at) {
            state.position = *at;
            state.in_picture = true;
            // The answer is taken first, then the next picture goes to the decoder while this set is made.
            std::optional<decode::NormalisedPicture> answer;
            std::optional<Message> failure = sent.failure;
            if (sent.sent) {
              try {
                answer = decode::DecoderService::for_this_thread().receive();
              } catch (const Error& e) {
                failure = e.structured();
              }
            }
            const std::optional<size_t> next = queue.take();
            const SentPicture next_sent = next ? send_picture(jobs[*next], kit) : SentPicture{};
            state.ahead = next;
            Outcome outcome = make_set(jobs[*at], count, kit, setup, [&] {
              if (!answer) throw Error(*failure);
              return std::move(*answer);
            });
            state.in_picture = false;
            ordered.deliver(*at, std::move(outcome));
            state.ahead.reset();
            at = next;
            sent = next_sent;
          }
          this_worker = nullptr;
        });
      }
    }  // every worker joined or ended
  }

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (report) report(line(summary_line(ordered.made(), ordered.failed(), seconds), setup.language));
  return ordered.made() == count ? kAllMade : kSomeFailed;
}

}  // namespace tessary::batch
