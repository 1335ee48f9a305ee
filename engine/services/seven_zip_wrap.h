// SevenZipWrap: the archive library "kvt.lib" as the engine imports it, the default callbacks handed to it,
// and the unit's password holder and overwrite-all switch.
#pragma once

#include "kvt_archive.h"

#include <cstdint>
#include <string>

// Unit state. Unguarded on purpose: extractions run one at a time (start-up, then the media threads).
struct SevenZipWrapState {
    std::string HeldPassword; // handed out once by SupplyArchivePassword
    bool OverwriteAll = false;
    ~SevenZipWrapState(); // wipes the held password ("cleared at program end")
};
SevenZipWrapState& SevenZipWrapGlobals();

void SetArchivePassword(const std::string& password);
void SetOverwriteAll(bool flag);

// Default callbacks (the library's callback types).
// Copies the held password into the library's buffer and forgets it, so that the library gets it at most
// once per extraction; 0 when no password is held.
int32_t __stdcall SupplyArchivePassword(char* buffer);
int32_t __stdcall DefaultArchiveProgress(const char* entryName, int64_t done, int64_t total);
int32_t __stdcall AcceptArchiveEvent(int32_t event, int32_t entryIndex);
// KVT_OVERWRITE_REPLACE when the overwrite-all switch is set, else KVT_OVERWRITE_SKIP.
int32_t __stdcall DefaultOverwriteAnswer(const char* existingPath, uint32_t existingSizeLow,
                                         uint32_t existingSizeHigh, uint32_t existingTimeLow,
                                         uint32_t existingTimeHigh, const char* entryName,
                                         uint32_t entrySizeLow, uint32_t entrySizeHigh, uint32_t entryTimeLow,
                                         uint32_t entryTimeHigh);
