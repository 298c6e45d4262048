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
// The files a wildcard matched or a folder held that are not of a kind the tool reads (a text file, a metafile,
// a name without an extension; never the hidden, system or folder names left out above) are added to *left_out.
std::vector<PictureEntry> expand_pictures(std::span<const std::wstring> arguments, size_t* left_out = nullptr);

// True when name matches pattern (* and ?), case ignored as the file system ignores it.
bool name_matches(std::wstring_view pattern, std::wstring_view name);

// The order of the names a wildcard or a folder gives: ordinal with case ignored (what NTFS keeps, and what Wine
// lists), then as written so that no two names tie. A FAT drive or a network share lists its names in any
// order, so they are always sorted.
bool before_in_name_order(std::wstring_view a, std::wstring_view b);

// A list file read no further than this: far more lines than any run needs, and memory stays bounded.
inline constexpr std::uint64_t kMaxListBytes = 64ull << 20;

// The lines of a list of pictures: UTF-8 with or without its byte-order mark, UTF-16LE with its mark (what
// PowerShell's ">" writes), or else the ANSI code page. Lines end in LF or CRLF; blank lines are skipped; a
// line in double quotes (Explorer's "Copy as path") loses them.
std::vector<std::wstring> list_lines(std::string_view bytes);

// The bytes of a list file, or of standard input for "-". Throws Error when it cannot be read or holds more
// than kMaxListBytes.
std::string read_list(const std::wstring& path);

}  // namespace tessary::batch
