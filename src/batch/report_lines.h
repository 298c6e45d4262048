// The lines tessary-batch reports, one message each, put into the run's language where they are written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "pixels/image.h"
#include "base/message.h"
#include "pipeline/layout.h"
#include "pipeline/output_set.h"

namespace tessary::batch {

// The report lines, without line ends. index counts from 1; they begin "[index/count]", or "[index]" when count
// is 0: a run that reads a list from a pipe knows its count only at the end. A failure's reason is an error's message, or the
// words of an exception that is none.
// The made line says the set's format, layout and size when they are not the designed wall's bitmaps:
// " (JPEG files)", " (x2, 640x800)" (the top piece's size), " (nine-grid x3, 1080x1080 tiles)"; then, when
// given, what decided the frame and where it is: " (2 faces, region 412,0 1334x2001)".
Message made_line(size_t index, size_t count, const std::wstring& name, const std::wstring& folder,
                  pipeline::OutputFormat format = pipeline::OutputFormat::Bitmap,
                  const pipeline::Layout& layout = pipeline::kDesignedWall,
                  const std::optional<Message>& frame = std::nullopt);
// to: the layout's source size.
Message stretched_line(size_t index, size_t count, const std::wstring& name, tessary::Size from,
                       tessary::Size to = pipeline::kSourceSize);
Message failed_line(size_t index, size_t count, const std::wstring& name, MessagePart reason);
// left_out: the files the run's wildcards and folders matched but left out, not being of a kind the tool reads;
// said after the time when there are any: "Made 4, failed 1, 0.3 s; 3 files left out: not picture kinds".
Message summary_line(size_t made, size_t failed, double seconds, size_t left_out = 0);

// The failed pictures listed after the summary, one a line, so that they can be tried again: the heading
// "Failed pictures (N):", then each picture's full path (or its argument or list line as written when it names
// no file), at most kMaxFailedListed of them, then "... and N more, named in their lines above" for the rest.
inline constexpr size_t kMaxFailedListed = 1000;
Message failed_heading(size_t failed);
Message failed_more(size_t more);

}  // namespace tessary::batch
