// A folder that only administrators, the system and the account that makes it may change, and every user
// may read and run from: what a product's engine cache needs, whose programs later run elevated.
#pragma once

#include "services/access_lists.h"

#include <string>

// The account the process runs as, in binary form; empty when its token cannot be read.
security::Bytes ProcessAccountSid();

// The folder's access list in binary form: administrators and the system in full, the account of the
// process in full (a user installing for himself is no administrator), every user reading and running;
// each entry inherited by what is made inside.
security::Bytes GuardedFolderAccessList();

// Creates the folder (its parent must exist) with that access list, its own and not inherited from the
// parent. Where the system keeps no access lists (Windows 9x) it is a plain folder. False when the folder
// cannot be created, or already exists.
bool CreateGuardedFolder(const std::string& folder);
