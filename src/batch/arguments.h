// The command line of tessary-batch: its options, how they are read, and the help and version texts.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/language.h"
#include "pipeline/layout.h"
#include "pipeline/output_set.h"
#include "batch/workers.h"

namespace tessary::batch {

// Exit statuses.
inline constexpr int kAllMade = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsageError = 2;

inline constexpr wchar_t kProgramName[] = L"tessary-batch";

// How a picture of another shape than 2:3 becomes the 320x480 source: squashed whole, as the window does by
// design, or its largest centred 2:3 region (nothing distorted).
enum class Fit { Squash, Crop };

struct Options {
  bool badges = true;
  Fit fit = Fit::Squash;
  pipeline::OutputFormat format = pipeline::OutputFormat::Bitmap;  // the wall's; the nine-grid's are JPEG files
  pipeline::LayoutKind layout = pipeline::LayoutKind::Wall;
  int scale = 1;                       // 1 to 3: the layout's definition
  std::wstring out_folder;             // as given; empty: the sets go beside the program
  // As given, in order: picture paths, wildcards and folders (batch/picture_arguments.h says what each
  // stands for); the entries of the lists are added after them.
  std::vector<std::wstring> pictures;
  std::vector<std::wstring> lists;     // --list files, in order; "-" is standard input
  bool utf8 = false;                   // --utf8: redirected output in UTF-8 instead of the console's code page
  int jobs = 0;                        // --jobs N: pictures at once (1 to kMaxWorkers); 0: as the machine allows
};

enum class Command { Run, Help, Version };

struct Arguments {
  Command command = Command::Run;
  Options options;
};

// A command line the tool cannot take; its message says what is wrong.
class UsageError : public Error {
 public:
  using Error::Error;
};

// Reads the arguments after the program name: --no-badges, --out FOLDER (or --out=FOLDER), --fit squash|crop,
// --format bmp|jpeg, --scale 1|2|3 and --layout wall|nine (or --fit=..., --format=..., --scale=...,
// --layout=...), --jobs N (or --jobs=N), --list FILE (or --list=FILE, as often as wanted), --utf8,
// --help (or -h, or /? as Windows tools take it), --version, and pictures; "--" ends the options, so that every
// later argument is a picture. --help and --version win over everything else. Throws UsageError for an unknown
// option, --out without a folder or given twice, --list without a file, --fit, --format, --scale or --layout
// without one of their values, --jobs without a whole number from 1 to kMaxWorkers, and a Run with neither pictures nor a list.
Arguments parse_arguments(std::span<const std::wstring> arguments);

std::wstring usage_text(Language language = Language::English);  // what --help prints
std::wstring version_text();  // what --version prints

// The full form of a path as Windows resolves it against the current folder, separators as backslashes; the
// path unchanged when it cannot be resolved.
std::wstring full_path(const std::wstring& path);

}  // namespace tessary::batch
