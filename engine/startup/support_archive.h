// Extraction of the support archive "<exe>.res" into the support folder.
#pragma once

#include <string>

// Every entry, with its folder path, overwriting what is there; False when the archive cannot be read.
bool ExtractSupportArchive(const std::string& archive, const std::string& folder);
