// The support folder: extraction of the support archive "<exe>.res" into it, and its removal.
#pragma once

#include <string>

// Every entry, with its folder path, overwriting what is there; False when the archive cannot be read.
bool ExtractSupportArchive(const std::string& archive, const std::string& folder);

// Empties the run's support folder (three passes, for files that were still in use) and removes it.
void DeleteSupportFolder();
