#include "script/script_globals.h"

#include <windows.h>

ScriptUnitGlobals::ScriptUnitGlobals() {
    // File names in scripts are ANSI; the process's file functions must agree before anything opens one.
    SetFileApisToANSI();
}

ScriptUnitGlobals& ScriptGlobals() {
    static ScriptUnitGlobals globals;
    return globals;
}
