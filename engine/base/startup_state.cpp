/*
 * Holds the one process-wide state object, built on first use.
 */
#include "base/startup_state.h"

StartupGlobals& Startup() {
    static StartupGlobals globals;
    return globals;
}
