/*
 * Turns the export record and the dialog's position into the single line of text that launches the
 * chart program. The data file name is reserved first, because it stands right after the program
 * name; the field counts, the window rectangle, the summary or detail word, the value codes and
 * the mode word follow. Both results go into fixed-size fields of the record, so the caller reads
 * them from there.
 */
#include "command_line.h"

#include "module.h"
#include "resource.h"

#include <cstdio>
#include <vector>

namespace qvx {

namespace {

std::string ShortFormIfBlanks(const std::string& path) {
    if (path.find(' ') == std::string::npos) return path;
    // Called without a buffer, the function answers the size needed. A failure in either call
    // gives the path back unchanged.
    DWORD size = GetShortPathNameA(path.c_str(), nullptr, 0);
    if (size == 0) return path;
    std::vector<char> buffer(size + 1, '\0');
    DWORD written = GetShortPathNameA(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (written == 0 || written >= buffer.size()) return path;
    return buffer.data();
}

std::string ModeToken(const ExportSettingsRecord& record) {
    if (record.runtimeFlag != 1) return LoadResString(IDS_MODE_INTERACTIVE);
    switch (record.runtimeMode) {
    case 1:
        return LoadResString(IDS_MODE_PRINT);
    case 2:
        return LoadResString(IDS_MODE_NAMED) + FieldText(record.runtimeText2, sizeof record.runtimeText2) + " ";
    case 3:
        return LoadResString(IDS_MODE_INTERACTIVE);
    default:
        return {};
    }
}

} // namespace

bool ReserveDataFileName(ExportSettingsRecord& record) {
    char folder[MAX_PATH + 1] = {};
    char name[MAX_PATH + 1] = {};
    std::string reserved;
    DWORD length = GetTempPathA(sizeof folder, folder);
    // GetTempPathA answers a length beyond the buffer when the folder does not fit, so both bounds
    // are checked. The 0 makes GetTempFileNameA choose an unused name and create the file, hence
    // the delete below.
    if (length > 0 && length < sizeof folder &&
        GetTempFileNameA(folder, LoadResString(IDS_TEMP_PREFIX).c_str(), 0, name) != 0) {
        // The short form exists only while the file does, so it is taken before the file goes.
        reserved = ShortFormIfBlanks(name);
        DeleteFileA(name);
    }
    // A name cut to fit the field would point the host somewhere else.
    if (reserved.empty() || reserved.size() >= sizeof record.dataFileName) reserved.clear();
    CopyBounded(record.dataFileName, sizeof record.dataFileName, reserved);
    return !reserved.empty();
}

bool BuildExportCommandLine(HWND dialog, ExportSettingsRecord& record) {
    RECT frame = {};
    GetWindowRect(dialog, &frame);
    if (!ReserveDataFileName(record)) {
        // Without its data file the command line would shift every later token by one.
        CopyBounded(record.commandLine, sizeof record.commandLine, {});
        return false;
    }

    char head[MAX_PATH * 2 + 128];
    std::snprintf(head, sizeof head, "%s %s %i %i %i %i %i %i ", LoadResString(IDS_CHART_PROGRAM).c_str(),
                  FieldText(record.dataFileName, sizeof record.dataFileName).c_str(), record.categoryFieldCount,
                  record.valueFieldCount, static_cast<int>(frame.left), static_cast<int>(frame.top),
                  static_cast<int>(frame.right), static_cast<int>(frame.bottom));
    std::string line = head;
    line += LoadResString(record.summaryOnly == 1 ? IDS_SUMMARY : IDS_DETAIL);
    const int values = record.valueFieldCount < kMaxValueEntries ? record.valueFieldCount : kMaxValueEntries;
    // Every counted value adds a blank, then its code if its type is in range. The codes must be
    // consecutive string resources: type 0 loads the first, type 1 the next.
    for (int i = 0; i < values; ++i) {
        line += ' ';
        const int type = record.valueTypes[i];
        if (type >= 0 && type < kValueTypeCount) line += LoadResString(IDS_VALUE_CODE_FIRST + type);
    }
    line += ModeToken(record);
    CopyBounded(record.commandLine, sizeof record.commandLine, line);
    return true;
}

} // namespace qvx
