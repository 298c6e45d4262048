/*
 * Turns picture arguments, and the lines of list files, into entries that hold either a full path
 * or a refusal. Both expand_pictures and PictureSource go through add_expanded, so a list line
 * gives the same entries as the same text given as an argument. The source works through its
 * arguments first, then reads one list after another, keeping one expansion at a time.
 */
#include "batch/picture_arguments.h"

#include <windows.h>

#include <algorithm>

#include "batch/arguments.h"
#include "base/error.h"
#include "base/files.h"
#include "decode/picture_files.h"
#include "win/kernel.h"

namespace tessary::batch {
namespace {

void add_expanded(const std::wstring& given, std::vector<PictureEntry>& entries) {
  const std::wstring full = full_path(given);
  const size_t name_start = tessary::file_name_start(full);
  const std::wstring_view last = std::wstring_view(full).substr(name_start);
  const bool wildcard = last.find_first_of(L"*?") != std::wstring_view::npos;
  const DWORD attributes = wildcard ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it is ruled out first; a
  // path that is not found then counts as a plain path.
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (!wildcard && !folder) {
    entries.push_back({given, full, std::nullopt});
    return;
  }
  std::wstring where = wildcard ? full.substr(0, name_start) : full;
  if (!where.empty() && where.back() != L'\\') where += L'\\';
  try {
    const std::vector<std::wstring> names = decode::picture_names_in_folder(where, wildcard ? last : L"*");
    if (names.empty()) {
      entries.push_back(
          {given, {}, wildcard ? Message(Msg::NoPictureMatches, full) : Message(Msg::FolderHoldsNoPicture, where)});
    }
    for (const std::wstring& name : names) entries.push_back({given, where + name, std::nullopt});
  } catch (const Error& e) {
    // The error becomes this argument's entry, so the arguments after it are still expanded.
    entries.push_back({given, {}, e.structured()});
  }
}

}  // namespace

std::vector<PictureEntry> expand_pictures(std::span<const std::wstring> arguments) {
  std::vector<PictureEntry> entries;
  entries.reserve(arguments.size());
  for (const std::wstring& given : arguments) add_expanded(given, entries);
  return entries;
}

PictureSource::PictureSource(std::span<const std::wstring> arguments, std::span<const std::wstring> lists)
    : arguments_(arguments), lists_(lists) {}

std::optional<PictureEntry> PictureSource::next() {
  for (;;) {
    if (taken_ < expanded_.size()) return std::move(expanded_[taken_++]);
    expanded_.clear();
    taken_ = 0;
    if (argument_ < arguments_.size()) {
      add_expanded(arguments_[argument_++], expanded_);
      continue;
    }
    if (!reader_) {
      if (list_ >= lists_.size()) return std::nullopt;
      reader_.emplace(lists_[list_++]);
    }
    std::optional<ListLine> line = reader_->next();
    if (!line) {
      reader_.reset();
      continue;
    }
    // A refused line skips add_expanded: its name may be the list's own, not a picture's.
    if (line->refusal) return PictureEntry{std::move(line->name), {}, std::move(line->refusal)};
    add_expanded(line->name, expanded_);
  }
}

}  // namespace tessary::batch
