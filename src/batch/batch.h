// tessary-batch's run: the photo-wall sets of many pictures, made by the window's own pipeline road (decode,
// normalise, header strip, split, badges, watermark, tiles, the nine files) by a pool of workers, one picture per
// worker at a time (batch/workers.h). Its command line is batch/arguments.h, its lines batch/report_lines.h. No window code: everything here runs on a machine without
// a display.
#pragma once

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "pixels/image.h"
#include "base/language.h"
#include "pipeline/layout.h"
#include "pipeline/output_set.h"
#include "pipeline/photo_wall.h"
#include "batch/arguments.h"
#include "batch/report_lines.h"
#include "batch/workers.h"

namespace tessary::batch {

// Pictures worked on at once: one per worker (batch/workers.h). Each worker's pictures are decoded in its own
// decoder process (decode/decoder_service.h), so the batch's process holds only each worker's small normalised
// picture and its set; a picture that cannot be streamed (a progressive JPEG, say) is held whole in that decoder
// process, so never more whole decoded pictures at once than workers.

// Where a picture of the run stands, as a window shows it: begun (its decode asked for, its set being made),
// then made, failed, or not made because the run was stopped before it was begun.
enum class PictureState { Begun, Made, Failed, NotMade };

struct PictureProgress {
  size_t index = 0;         // from 1, as in the report's lines
  size_t count = 0;         // the run's pictures; 0 when not known (a list read from a pipe)
  PictureState state = PictureState::Begun;
  std::wstring name;        // the picture's file name, or the argument as written when it names no file
  std::wstring folder;      // where its set goes; empty when it names no file
  std::wstring reason;      // why it failed or was not made, in the run's language
};

// What a run needs besides its options.
struct Setup {
  std::wstring program_folder;    // ends in a backslash; logo.bmp is read here, and the sets go here without --out
  tessary::Image certified_badge;  // of the options' scale (load_built_in_badges)
  tessary::Image brand_badge;
  // 1 to kMaxWorkers; 0: plan_workers of this process's processors, the machine's free memory, the layout's
  // worker cost and the options' --jobs. The workers share the processors out (WorkerPlan::threads).
  int workers = 0;
  Language language = Language::English;  // of the report's lines
  // Receives each failure line of the report (a failed picture's, or the line that stops every picture), with its
  // line end, just after the report has had it: tessary-batch writes them to standard error as well.
  std::function<void(const std::wstring& line)> failures;
  // For tests: runs in the worker before each picture (its index from 1), to make that picture fail in ways
  // the pipeline never should.
  std::function<void(size_t index)> before_picture;
  // Read before each picture is begun: once it holds true, no picture is begun any more; the sets in progress
  // are made and saved whole, and every picture not begun is reported as not made (Msg::NotMadeRunStopped),
  // also the one a worker had already handed to its decoder.
  const std::atomic<bool>* stop = nullptr;
  // Receives each picture's progress as it happens (not in the report's order), from the workers' threads, one
  // call at a time: Begun, then Made, Failed or NotMade; a picture that never got to a worker (one that names
  // no file, or is not begun after a stop) comes only with its end.
  std::function<void(const PictureProgress& progress)> progress;
  // Receives each set just after its nine files are saved, from its worker's thread, one call at a time (the
  // set's surfaces are the worker's again after the call).
  std::function<void(const std::wstring& folder, const pipeline::SetOnSheets& set)> made;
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
// one line. The summary line (with the count of files left out, batch/report_lines.h) ends the report, and after it
// the list of the failed pictures when there are any. Returns kAllMade only when every set was made, and
// kUsageError, reporting nothing, when the arguments and lists stand for no picture at all (only blank lines).
// The lists are read a line at a time as the run goes, never held whole: the run's memory does not grow with
// their length (but for 12 to 24 bytes a picture to tell a second picture of one name, and the first
// kMaxFailedListed failed pictures' names). The lines are numbered "[n/count]" from a first pass over the lists,
// or "[n]" when one is standard input from a pipe.
int run_batch(const Options& options, const Setup& setup, const ReportSink& report);

}  // namespace tessary::batch
