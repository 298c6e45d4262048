// The picture files a folder holds, by their kinds' names, in name order: what a folder given to tessary-batch or
// dropped on the window stands for, and what a wildcard of the batch tool matches. Only the folder's listing is
// read here, never a file's bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary::decode {

// True for a file name of a kind a set can be made of: an extension of the picture kinds' table (any case),
// metafiles left out (they open for viewing only).
bool is_set_picture_name(std::wstring_view name);

// True when name matches pattern (* and ?), case ignored as the file system ignores it; "*.*" also takes names
// without a dot, as on Windows.
bool name_matches(std::wstring_view pattern, std::wstring_view name);

// The order of the names a folder gives: ordinal with case ignored (what NTFS keeps, and what Wine lists), then as
// written so that no two names tie. A FAT drive or a network share lists its names in any order, so they are
// always sorted.
bool before_in_name_order(std::wstring_view a, std::wstring_view b);

// The names (not paths) of the files in folder (a path ending in a backslash) that match pattern and are pictures
// a set can be made of (is_set_picture_name), in name order; as cmd's dir does, no hidden or system files and no
// folders, and the match is made on the long name alone, so "*.jpg" does not take "a.jpeg" through its short
// name. Not the files of its subfolders. Empty when the folder is not there; throws Error(CannotReadFolder) when
// it is there but cannot be read.
std::vector<std::wstring> picture_names_in_folder(const std::wstring& folder, std::wstring_view pattern = L"*");

// The full paths of the pictures in folder (with or without its last backslash), as picture_names_in_folder
// gives them.
std::vector<std::wstring> pictures_in_folder(const std::wstring& folder);

}  // namespace tessary::decode
