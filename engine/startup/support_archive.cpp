#include "startup/support_archive.h"

// Stand-in until the archive wrapper lands: no archive can be read yet.
bool ExtractSupportArchive(const std::string&, const std::string&) { return false; }
