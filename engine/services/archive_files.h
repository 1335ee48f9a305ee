// The engine's plain interface to archives, on top of SevenZipWrap: text results and error texts.
#pragma once

#include "seven_zip_wrap.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Callbacks a caller may hand in place of the defaults; an exception thrown by one ends the call, and one
// of the std::exception family becomes its ErrorText.
using ArchivePasswordCallback = std::function<int32_t(char* buffer)>;
using ArchiveProgressCallback = std::function<int32_t(const char* entryName, int64_t done, int64_t total)>;
using ArchiveEventCallback = std::function<int32_t(int32_t event, int32_t entryIndex)>;
using ArchiveOverwriteCallback = std::function<int32_t(
    const char* existingPath, uint32_t existingSizeLow, uint32_t existingSizeHigh, uint32_t existingTimeLow,
    uint32_t existingTimeHigh, const char* entryName, uint32_t entrySizeLow, uint32_t entrySizeHigh,
    uint32_t entryTimeLow, uint32_t entryTimeHigh)>;

// Texts of the listing failures; TExtractMedia compares the cannot-open text.
extern const char* const kArchiveNotFoundText;
extern const char* const kArchiveIllegalPathText;
extern const char* const kArchiveCannotOpenText;
extern const char* const kArchiveGeneralFailureText;

// "#" followed by the code in decimal.
void FormatArchiveError(int code, std::string& text);

// A date-time value (days since 1899-12-30, fraction for the time of day) of a UTC file time, in local time
// and with the two-second steps of a DOS time; 0 when the time has no DOS form (before 1980).
double FileTimeToLocalDateTime(const FILETIME& time);
// The default date-time text: the locale's short date, a blank and the long time; no time at midnight.
std::string FormatDefaultDateTime(double value);

// Extracts the entries named in files (every entry when files is null) into destination. keepPaths: entries
// keep their folder paths below destination; overwriteAll: existing files are replaced when the default
// overwrite answer is used.
bool ExtractArchiveFiles(const std::string& archive, const std::string& password,
                         const std::string& destination, bool keepPaths, bool overwriteAll,
                         std::string& errorText, const std::vector<std::string>* files = nullptr,
                         const ArchiveProgressCallback& progress = nullptr,
                         const ArchiveOverwriteCallback& overwrite = nullptr,
                         const ArchiveEventCallback& event = nullptr,
                         const ArchivePasswordCallback& passwordCallback = nullptr);

// Lists an archive into the given lists (null: not wanted), one line per entry in archive order.
bool ListArchiveFiles(const std::string& archive, const std::string& password, std::string& errorText,
                      std::vector<std::string>* names, std::vector<std::string>* attributes = nullptr,
                      std::vector<std::string>* sizes = nullptr,
                      std::vector<std::string>* packedSizes = nullptr,
                      std::vector<std::string>* dates = nullptr,
                      const ArchivePasswordCallback& passwordCallback = nullptr);
