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

// True when name matches pattern (* and ?), case ignored as the file system ignores it.
bool name_matches(std::wstring_view pattern, std::wstring_view name);

// The order of the names a wildcard or a folder gives: ordinal with case ignored (what NTFS keeps, and what Wine
// lists), then as written so that no two names tie. A FAT drive or a network share lists its names in any
// order, so they are always sorted.
bool before_in_name_order(std::wstring_view a, std::wstring_view b);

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
