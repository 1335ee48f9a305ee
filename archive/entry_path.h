// Entry names of an archive come from outside (downloads): these rules decide which of them may become
// paths below a destination folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvt::archive {

// The name as shown in a listing: folders separated by backslashes.
std::wstring DisplayEntryName(const std::wstring& rawName);

// The folder parts of a name that may be placed below a destination, or nothing when the name is absolute,
// names a drive or stream (":"), climbs out (".."), or holds a part that Windows would turn into "..";
// empty parts and "." are dropped.
std::optional<std::vector<std::wstring>> SafeEntryParts(const std::wstring& rawName);

// A requested name that names no entry is "not found" unless it holds wildcard characters, which this
// library does not expand. (Whether a matched entry may be written is the entry's own check.)
bool IsAcceptableTargetName(const std::string& name);

// True when path lies strictly inside folder; both are full paths, folder without a trailing backslash.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

} // namespace kvt::archive
