/*
 * Holds the single executor state, built on the first call.
 */
#include "script/run_state.h"

ExecutorGlobals& Executor() {
    static ExecutorGlobals globals;
    return globals;
}
