// The set of a layout whose one sheet is its source (the nine-grid), made from the source's rows as they come
// (the decoder process's answer handed on in bands, decoder_service.h's receive_in_bands) instead of from the
// whole source: each band of rows is read in place and coded into the JPEG files of the pieces it crosses, on a
// few threads, while the rows below it are still being decoded; the save (write_coded_set) writes each piece's
// file as soon as it is coded, in the set's order. Nothing of the source is copied but the band of rows the
// watermark is drawn on, and only a few bands are held at once, so a worker holds a few MB whatever the
// definition. The files are byte for byte those of make_set_on_sheets and write_output_set.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "pipeline/layout.h"
#include "pipeline/pixel_view.h"

namespace tessary::pipeline {

// Whether sets of the layout, in that format, can be made in bands: one sheet, the source itself (no header, no
// badges), JPEG files.
bool made_in_bands(const Layout& layout, OutputFormat format);

// The rows of the source a band holds: about 54 bands to the source (60 rows at x3, 20 at x1).
std::int32_t set_band_rows(const Layout& layout);

// The most a set made in bands holds at once, in bytes: the bands read in place, the copy of the watermark's,
// and the files coded ahead of the save with the coders' buffers (counted at a quarter of the source's pixel
// bytes, as the coded files of any set are).
std::uint64_t banded_set_bytes(const Layout& layout);

// Rows of the source read in place: `rows` starts at the band's first row; `keep` holds whatever they live in
// (a view of the decoder's data section), let go of when the coders are done with them.
struct SourceRows {
  PixelView rows;
  std::shared_ptr<const void> keep;
};

class BandedSet {
 public:
  // threads: the coders' (at most one a piece of a band's width; at least 1).
  BandedSet(const Layout& layout, std::wstring folder, unsigned threads);
  // Stops what is still at work (as fail does) and waits for it.
  ~BandedSet();
  BandedSet(const BandedSet&) = delete;
  BandedSet& operator=(const BandedSet&) = delete;

  // The source's first `rows` rows are in (counting up, up to the source's height): the bands they complete are
  // taken, each read through rows_of(first, count) once. Waits while the coders are a few bands behind. Throws
  // what stopped a coder or the save.
  void rows_in(std::int32_t rows, const std::function<SourceRows(std::int32_t first, std::int32_t count)>& rows_of);

  // The source will not come whole: what is coded is dropped, and the save removes what it wrote (the error it
  // is given is `why`).
  void fail(std::exception_ptr why);

  // Every row in: waits until the coders are done with every band (its rows are let go of), so that whatever
  // held them can be used again.
  void coded();

  // Then waits for the save: its error, or a coder's.
  void saved();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tessary::pipeline
