// The road of one picture, from the normalised source to the pieces of its set, as functions over surfaces and
// a layout (layout.h): compose (the picture placed, the header strip over it), split the composed picture into
// its sheets and stamp them (badges when asked, the watermark), cut the pieces. The steps are chained once (Road
// and its three steps): the window's Process command runs them one by one on its boxes' surfaces with the chosen
// layout, the boxes carrying each step's result to the next; a caller without boxes (the batch tool) makes the
// same set on its sheets (make_set_on_sheets), pixel for pixel. Which part of the picture a set uses is
// set_region's (region.h); saving the pieces is write_output_set (output_set.h).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pixels/image.h"
#include "pipeline/layout.h"
#include "pipeline/pixel_view.h"
#include "pipeline/wall_geometry.h"

namespace tessary::pipeline {

// The files of the program folder that the road reads and writes.
inline constexpr wchar_t kHeaderFileName[] = L"logo.bmp";   // the header strip's pattern, supplied beside the program
inline constexpr wchar_t kScratchFileName[] = L"temp.bmp";  // the normalised picture on its way to the source box

// True for a picture of exactly 320x480, the one size that is used without asking.
bool is_source_size(const Image& picture);

// A box that has no surface yet gets a white one of its own size; a surface of that size is kept as it is.
void ensure_size(Image& surface, Size size);

// --- Preparing the composed picture ---

// The picture written to the scratch file in the program folder as a Windows bitmap and read back from it
// (the errors of write_bmp_file and read_bmp_file). The file stays until remove_scratch_file.
Image through_scratch_file(const std::wstring& program_folder, const Image& picture);

// Deletes the scratch file when it is there: the end of a Process run that got that far.
void remove_scratch_file(const std::wstring& program_folder);

// "logo.bmp" at scale 1, "logo@2x.bmp" and "logo@3x.bmp" at 2 and 3.
std::wstring header_file_name(int scale);

// The header strip's pattern at a scale: at scale 1 logo.bmp in the program folder; at 2 or 3 logo@2x.bmp or
// logo@3x.bmp when the folder has it, otherwise logo.bmp enlarged that many times. Only a Windows bitmap is
// accepted (read_bmp_file's errors).
Image read_header_picture(const std::wstring& program_folder, int scale = 1);

// Each pixel of the picture as a k x k block.
Image enlarged(const Image& picture, int k);

// The composed picture: the source at the layout's place, the header strip (when the layout has one) filled
// with logo as a pattern anchored at the composed picture's origin, unscaled (a 32x16 logo repeats 10 times
// across and 5 down the wall's 320x80 strip; a 400x100 logo shows only its top-left 320x80).
void compose(const Layout& layout, const Image& source, const Image& logo, Image& composed);

// --- Sheets and what is drawn on them ---

// The two badges stamped on the badge sheet, each the size of its rectangle in the layout.
struct Badges {
  const Image& certified;
  const Image& brand;
};

// The composed picture's sheets (the wall's top piece and bottom strip; the nine-grid's square), one surface
// each, in the layout's order.
void split_sheets(const Layout& layout, const Image& composed, std::span<Image* const> sheets);

// The badges copied opaquely onto the badge sheet, certified badge first; nothing for a layout without badges.
void stamp_badges(const Layout& layout, Image& badge_sheet, const Badges& badges);

// The two-line red watermark on the watermark sheet at the layout's points, in the font of the layout's height,
// transparent background, cut off at the sheet's edge.
void write_watermark(const Layout& layout, Image& watermark_sheet, std::wstring_view line1, std::wstring_view line2);

// The brand's watermark drawn once on a scratch surface of its own, as small as the text at the layout's font
// height (the watermark's sheet is the whole square in the nine-grid: 42 MB at x3): the first text a process draws
// loads GDI's DLLs and the font, which a thread can do while the first pictures decode.
void warm_up_watermark(const Layout& layout);

// The whole split step: split_sheets, the badges unless badges is null, then the brand's watermark (its Chinese
// name, then its web host).
void split_and_stamp(const Layout& layout, const Image& composed, const Badges* badges,
                     std::span<Image* const> sheets);

// --- Pieces ---

// Piece p (from 0, in the layout's order) cut from its sheet.
void cut_piece(const Layout& layout, int p, const Image& sheet, Image& piece);

// --- The road as one chain of steps ---

// The surfaces one run of the road draws into: the composed picture, each sheet and each piece, in the layout's
// order (only the layout's counts are used). A piece that is its sheet whole may share that sheet's surface (the
// wall's top piece): then it is what the split step made. The window's boxes, or a caller's own pictures.
struct Road {
  Image* composed = nullptr;
  std::array<Image*, kMaxSheets> sheets{};
  std::array<Image*, kMaxPieces> pieces{};

  std::span<Image* const> sheet_list(const Layout& layout) const {
    return {sheets.data(), static_cast<size_t>(layout.sheet_count)};
  }
};

// The three steps of every set, in this order: the composed picture from the source (of the layout's source
// size, normalised already) and the header's pattern of the layout's scale; its sheets, stamped (split_and_stamp;
// no badges when badges is null); every piece cut from its sheet (cut_piece), but one that shares its sheet's
// surface. The Process command runs them on its boxes (the split step and the tile step are its hidden buttons).
void compose_step(const Layout& layout, const Image& source, const Image& logo, const Road& road);
void split_step(const Layout& layout, const Badges* badges, const Road& road);
void cut_step(const Layout& layout, const Road& road);

// A set as it is saved: its sheets, stamped, and each piece read in place as the rectangle of its sheet it is cut
// from, so no piece is cut out (the nine-grid's nine tiles, the wall's eight): pixel for pixel the pieces of the
// three steps.
// The sheets are composed straight from the source where the header's pattern falls on them as it falls on the
// composed picture, and the source is the nine-grid's one sheet itself.
struct SetOnSheets {
  Layout layout;
  std::array<Image, kMaxSheets> sheets;
  Image source;  // the source, when no sheet took it

  // The pieces as write_output_set takes them, in the layout's order; valid while the sheets are.
  std::vector<PixelView> pieces() const;
  // The source's surface back once the set is saved (a sheet's, when it took the source), for the next picture
  // of its size.
  Image give_back_source() &&;
};
// With a spare (the last set, once saved and its source given back), its sheets' surfaces are drawn over where
// they have the sizes of this set's: their pages are touched already.
SetOnSheets make_set_on_sheets(const Layout& layout, Image&& source, const Image& logo, const Badges* badges,
                               SetOnSheets spare = {});

}  // namespace tessary::pipeline
