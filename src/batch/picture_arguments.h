// What the picture arguments of tessary-batch stand for: wildcards and folders become the pictures they name,
// and list files give one picture a line, as a Windows user expects of a console tool.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"
#include "batch/picture_list.h"
#include "decode/picture_files.h"

namespace tessary::batch {

// One picture of a run, or an argument that names none.
struct PictureEntry {
  std::wstring given;    // the argument (or the list's line) as written
  std::wstring path;               // the picture's full path; empty when refusal is set
  std::optional<Message> refusal;  // why the argument gives no picture: nothing matches its wildcard, an empty folder
};

// The pictures the arguments stand for, in the arguments' order:
// - a name with * or ? in its last part: the files of that folder whose names match (case ignored, * any run of
//   characters, ? one; "*.*" also takes names without a dot), in name order (ordinal, case ignored, as NTFS
//   keeps them); only files of the kinds the tool reads, and, as cmd's dir does, no hidden or system files and
//   no folders. The match is made on the long name alone, so "*.jpg" does not take "a.jpeg" through its short
//   name. Wildcards in the folder part are not expanded. No match: an entry with a refusal.
// - an existing folder: every file in it of a kind the tool reads (not its subfolders' files), in name
//   order, without hidden or system files. None: an entry with a refusal.
// - anything else: the path itself (full path), found or not; the decoder reports what is wrong with it.
std::vector<PictureEntry> expand_pictures(std::span<const std::wstring> arguments);

// A wildcard's match and the order of the names a wildcard or a folder gives: the folder's pictures as the
// window takes them too (decode/picture_files.h).
using decode::before_in_name_order;
using decode::name_matches;

// The pictures of a run, one at a time: those the arguments stand for (as expand_pictures has them), then
// those of each list's lines in turn (a line stands for what the same argument would), so that a list is never
// held whole: only one argument's or line's expansion at a time. A list that cannot be read, and each of its
// lines that names nothing, is an entry with a refusal (batch/picture_list.h).
class PictureSource {
 public:
  // The spans must outlive the source.
  PictureSource(std::span<const std::wstring> arguments, std::span<const std::wstring> lists);
  std::optional<PictureEntry> next();

 private:
  std::span<const std::wstring> arguments_;
  std::span<const std::wstring> lists_;
  size_t argument_ = 0;
  size_t list_ = 0;
  std::optional<ListReader> reader_;
  std::vector<PictureEntry> expanded_;
  size_t taken_ = 0;
};

}  // namespace tessary::batch
