// tessary-batch: the photo-wall sets of many pictures from the command line, made by the window's own
// pipeline road (decode, normalise, header strip, split, badges, watermark, tiles, the nine files), one
// picture per worker at a time (workers_for_cores). No window code: everything here runs on a machine without
// a display.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/image.h"
#include "base/language.h"
#include "pipeline/layout.h"
#include "pipeline/output_set.h"

namespace tessary::batch {

// Pictures worked on at once: one per worker. Each worker's pictures are decoded in its own decoder process
// (decode/decoder_service.h), so the batch's process holds only each worker's small normalised picture and its
// set; a picture that cannot be streamed (a progressive JPEG, say) is held whole in that decoder process, so
// never more whole decoded pictures at once than workers.
inline constexpr int kMaxWorkers = 4;

// The workers for a process that may run on `cores` processors: one for every two of them (a worker keeps
// about one and a third busy: its decoder, the decoder's averaging thread and its own set-making, and the rest
// is left to Wine's server and the system), at least 2 (on two cores the second worker's decoder fills the
// first one's gaps) and at most kMaxWorkers (each worker adds a decoder process and its own memory, about
// 12 MB together: four keep the batch well under two decoded pictures above its footprint).
int workers_for_cores(unsigned cores);
// workers_for_cores of the processors this process may run on (its affinity mask).
int default_workers();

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
// --layout=...), --list FILE (or --list=FILE, as often as wanted), --utf8,
// --help (or -h, or /? as Windows tools take it), --version, and pictures; "--" ends the options, so that every
// later argument is a picture. --help and --version win over everything else. Throws UsageError for an unknown
// option, --out without a folder or given twice, --list without a file, --fit, --format, --scale or --layout
// without one of their values, and a Run with neither pictures nor a list.
Arguments parse_arguments(std::span<const std::wstring> arguments);

std::wstring usage_text(Language language = Language::English);  // what --help prints
std::wstring version_text();  // what --version prints

// The report lines, without line ends. index counts from 1. A failure's reason is an error's message, or the
// words of an exception that is none.
// The made line says the set's format, layout and size when they are not the designed wall's bitmaps:
// " (JPEG files)", " (x2, 640x800)" (the top piece's size), " (nine-grid x3, 1080x1080 tiles)".
Message made_line(size_t index, size_t count, const std::wstring& name, const std::wstring& folder,
                  pipeline::OutputFormat format = pipeline::OutputFormat::Bitmap,
                  const pipeline::Layout& layout = pipeline::kDesignedWall);
// to: the layout's source size.
Message stretched_line(size_t index, size_t count, const std::wstring& name, tessary::Size from,
                       tessary::Size to = pipeline::kSourceSize);
Message failed_line(size_t index, size_t count, const std::wstring& name, MessagePart reason);
Message summary_line(size_t made, size_t failed, double seconds);

// The full form of a path as Windows resolves it against the current folder, separators as backslashes; the
// path unchanged when it cannot be resolved.
std::wstring full_path(const std::wstring& path);

// What a run needs besides its options.
struct Setup {
  std::wstring program_folder;    // ends in a backslash; logo.bmp is read here, and the sets go here without --out
  tessary::Image certified_badge;  // of the options' scale (load_built_in_badges)
  tessary::Image brand_badge;
  int workers = default_workers();  // 1 to kMaxWorkers
  Language language = Language::English;  // of the report's lines
  // For tests: runs in the worker before each picture (its index from 1), to make that picture fail in ways
  // the pipeline never should.
  std::function<void(size_t index)> before_picture;
};

// The two badges the program carries as built-in JPEG pictures (RCDATA resources of the running program), drawn
// for the scale (1 to 3). Throws Error when they are missing or cannot be decoded.
void load_built_in_badges(Setup& setup, int scale = 1);

// Receives whole report lines in setup's language, each ending in "\n", one call per picture's block, never two
// calls at once.
using ReportSink = std::function<void(const std::wstring& lines)>;

// Makes the set of every picture options.pictures stands for (wildcards and folders expanded; an argument that
// names no picture is reported as a failed picture of the run) into its own folder (named after the picture, under the
// out folder or the program folder), up to setup.workers at once. Each picture's lines go to report when it
// and every picture before it are done, so the report keeps the pictures' order; a summary line ends it.
// A picture that fails is reported with its error's message and touches no other picture's folder; so is a
// picture whose folder another picture of the run already takes. An unexpected failure inside a worker (any
// C++ exception, running out of memory, a structured exception such as an access violation) is reported for
// its picture and the other pictures go on; a worker stopped by a structured exception ends, and the others (or
// new ones) take the remaining pictures. An error before any picture (logo.bmp unreadable) is reported as
// one line. The summary line always ends the report. Returns kAllMade only when every set was made.
int run_batch(const Options& options, const Setup& setup, const ReportSink& report);

}  // namespace tessary::batch
