// The one way a worker reports progress: it writes the progress variables under the variable store's lock
// and stamps the heartbeat the watchdogs watch. Callable from any thread; it never touches a window, the
// main thread's progress timer picks the values up.
#pragma once

#include <cstdint>
#include <string>

// Text "$QORN$" reports the stored values again; text "$IGNORE$" keeps the stored text; Position -1 keeps
// the stored numbers. "$IGNORE$" with -1 is a pure heartbeat.
void SetThreadProgress(const std::string& text, int64_t position, int64_t max, int64_t min);

// The stored progress (QORN_thProgressText, QORN_thProgress, QORN_thMax, QORN_thMin). A number that a
// script overwrote with something that is no integer reads as 0: the report it belongs to is simply
// wrong for a moment, the next one corrects it.
struct StoredProgress {
    std::string text;
    int64_t position = 0;
    int64_t max = 0;
    int64_t min = 0;
};
StoredProgress ReadStoredProgress();

// The markers of the progress reports.
inline constexpr const char* kProgressStoredMarker = "$QORN$";
inline constexpr const char* kProgressKeepTextMarker = "$IGNORE$";
