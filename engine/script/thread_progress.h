// The one way a worker reports progress: it writes the progress variables under the variable store's lock
// and stamps the heartbeat the watchdogs watch. Callable from any thread; it never touches a window, the
// main thread's progress timer picks the values up.
#pragma once

#include <cstdint>
#include <string>

// Text "$IGNORE$" keeps the stored text; Position -1 keeps the stored numbers. Both together make a pure
// heartbeat.
void SetThreadProgress(const std::string& text, int64_t position, int64_t max, int64_t min);
