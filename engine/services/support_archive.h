// The support folder: extraction of the support archive "<exe>.res" into it, and its removal.
#pragma once

#include <string>

// Every entry, with its folder path, overwriting what is there; False when the archive cannot be read.
bool ExtractSupportArchive(const std::string& archive, const std::string& folder);

// Empties the run's support folder (three passes, for files that were still in use) and removes it.
void DeleteSupportFolder();

// While the run goes on its support folder is held open and marked so: a later run tells it from the
// folder of a run that was killed or crashed, which could not remove its own.
void HoldSupportFolder();
// Removes the support folders ("kvt<number>" in the temporary folder) that killed or crashed runs of any
// product left: those with the mark that no run holds. Folders without the mark (a run just starting, an
// older engine's) stay.
void RemoveStaleSupportFolders(const std::string& tempFolder);
