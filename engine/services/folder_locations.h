// The folders a script asks for by number: shell folders of the user or of all users, and the few that
// are found another way (boot folder, first CD-ROM drive, system and Windows folders, Quick Launch, the
// web server's root).
#pragma once

#include <string>

namespace sysinfo {

// Folders 0 to 27.
inline constexpr int kFolderLocationCount = 28;

// The folder with one trailing backslash; empty when it cannot be found or the number is outside 0 to 27.
// allUsers picks the all-users folder where there is one.
std::string FolderLocation(int number, bool allUsers);

// The shell folder number of an entry (-1 for an entry found another way or a number outside the table).
int FolderLocationCsidl(int number, bool allUsers);

// A web root value of the service's virtual roots ("path,,flags"): the part before the first ",".
std::string VirtualRootFolder(const std::string& value);

} // namespace sysinfo
