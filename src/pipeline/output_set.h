// The files of a set, in the order they are written: the photo wall's nine (top.jpg, bottom1.jpg to
// bottom8.jpg), the nine-grid's nine (1.jpg to 9.jpg), as the layout names them. Whatever the ".jpg" says, a
// wall's file holds a Windows bitmap by default, or, on request, a real JPEG file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "pixels/image.h"
#include "pipeline/layout.h"
#include "pipeline/pixel_view.h"
#include "pipeline/wall_geometry.h"

namespace tessary::pipeline {

inline constexpr wchar_t kTopFileName[] = L"top.jpg";

// "bottom1.jpg" to "bottom8.jpg" for tiles 1 to 8.
inline std::wstring tile_file_name(int k) { return L"bottom" + std::to_wstring(k) + L".jpg"; }

// The file an interrupted save leaves in its folder to be finished by the next one, and the file a save holds
// while it runs (gone when it ends, or when its program is killed).
inline constexpr wchar_t kSaveJournalFileName[] = L"tessary-save.journal";
inline constexpr wchar_t kSaveLockFileName[] = L"tessary-save.lock";
// A first set is made in the folder of the set's name with this added, beside it, and moved in as a whole.
inline constexpr wchar_t kNewSetFolderSuffix[] = L".tessary-save";

// What is added to the folder's name when a file stands where the set's folder would be.
inline constexpr wchar_t kBesideFolderSuffix[] = L" 的拼图";

// The output folder for a picture: the program folder (ending in a backslash) and the picture's file name,
// extension kept; the program folder itself for an empty name. When a file has that name (the picture itself,
// kept beside the program), the set goes next to it into "<name> 的拼图" instead ("<name> 的拼图 2", ... when that
// is a file too), so nothing of the user's is in the way or overwritten.
std::wstring output_folder(const std::wstring& program_folder, const std::wstring& picture_name);

// The format a layout's set is saved in (OutputFormat, layout.h): the one its files always have (the
// nine-grid's tiles are JPEG files), or the one asked for (the wall's).
OutputFormat format_for(const Layout& layout, OutputFormat asked);

// Creates the folder with its missing parents (create_folder_tree) and saves the set as folder + "\" + name
// for each of the layout's file names (pieces[p] under pieces p's name), in `format`, so that at every moment
// each of the names holds a whole file, the old one or the new one, even when the program is killed or the
// power fails mid-way (below for the wall's nine files; any layout's set the same way):
//  0. the save takes the folder's lock file (another save into the same folder is waited for, up to 10 s) and
//     first ends what an interrupted save left there (below);
//  1. each file is encoded and written whole (write_file) under a temporary name beside it
//     ("top.jpg.<process>-<n>.new"), and flushed to the disk when any file of an old set is there to be
//     replaced (a set made where there was none has nothing saved to lose, so it does not wait for the disk);
//     JPEG files are coded on a few threads ahead of their writing, which keeps this order;
//  2. every file of the old set must open for writing and deleting (a file held open by another program or
//     marked read-only stops here);
//  3. the journal, tessary-save.journal, lists the nine temporary names and is written whole and flushed the
//     same way;
//  4. each new file is moved over its old one in one step (MoveFileExW with MOVEFILE_REPLACE_EXISTING |
//     MOVEFILE_WRITE_THROUGH), never all the old ones aside first; then the journal is deleted.
// A set where there is none (nothing of the folder's name there) takes a shorter road: its files are written
// under their own names into "<folder>.tessary-save" beside it, which is then moved in as the set's folder in one
// step, so the folder is there with the whole set or not at all; a save of the same set already under way (it
// holds "<folder>.tessary-save.lock"), or that folder holding anything but a stopped save's pieces, sends the save
// the road above instead, and so does the folder appearing meanwhile. The next first save of the set clears what
// a stopped one left there.
// A failure in steps 0-3 removes the temporary files and leaves the old set as it was, byte for byte; the folder
// the save made for a first set (and any parents it made with it) goes again, unless something else is in it. The error
// names the set's file (not its temporary name) or the folder, with the system's reason taken right after the
// call that failed: folder_create_error, file_create_error, file_write_error (ERROR_DISK_FULL for a write that
// comes up short), file_replace_error; an Error when a piece cannot be encoded.
//
// Interrupted saves only ever go forward: the journal is written once all nine new files are whole on the disk,
// so a save stopped after it is finished by the next save into the folder (the new files not yet in are moved
// in: the whole new set), and a save stopped before it has moved nothing (its temporary files are removed: the
// whole old set). A journal that is cut short or lists anything but temporary names of this set counts as none.
// A journal is recognised whichever layout's set it records, so a nine-grid saved where a wall's save was
// stopped finishes the wall first. Temporary files of interrupted saves of any layout, also the ".old" files
// older versions of the program left, are removed.
// A move that fails in step 4 (another program took hold of a file between step 2 and its move, and kept it
// for 100 ms) reports file_replace_error and leaves the journal, so the next save finishes the set.
void write_output_set(const std::wstring& folder, const Layout& layout, std::span<const Image* const> pieces,
                      OutputFormat format = OutputFormat::Bitmap);
// The same for pieces read in place from their sheets (make_set_on_sheets), which nothing changes meanwhile.
void write_output_set(const std::wstring& folder, const Layout& layout, std::span<const PixelView> pieces,
                      OutputFormat format = OutputFormat::Bitmap);
// The same for files the caller codes: file k's bytes from coded_file(k), asked for once each, in the set's
// order, as the save comes to them (it may wait for them meanwhile); what it throws fails the save as a failed
// write does.
void write_coded_set(const std::wstring& folder, const Layout& layout,
                     const std::function<std::vector<std::uint8_t>(size_t)>& coded_file);

// For tests: saving stops once `steps` more steps have been taken (a save that replaces a set takes 20: the
// nine files written, the journal written, the nine moves, the journal deleted; 0 stops the next save right
// after it has ended an interrupted one; a first set takes 10: the nine files written, its folder moved in), leaving everything as a program killed at that moment would, and
// throws SaveStoppedForTests. std::nullopt: saves are not stopped.
struct SaveStoppedForTests {};
void stop_saving_for_tests(std::optional<int> steps);

}  // namespace tessary::pipeline
