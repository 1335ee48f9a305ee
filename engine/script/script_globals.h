// The script engine's process-wide state: the variable store and the working lists that run start,
// statements, dialogs and the installer thread share. Created on first use, before the program block
// needs any of it, and freed when the process ends. The silent-run flag and the command-line variables
// belong to the program block (startup_state.h); the compiled script's section lists to its reader
// (compiled_script.h).
#pragma once

#include "base/string_list.h"
#include "script/variables.h"

struct ScriptUnitGlobals {
    ScriptUnitGlobals();

    TVariableManager Variables{false, true};
    StringList PersistedVariables;
    StringList LabelList;
    StringList ComponentNames, ComponentStates, ComponentDescriptions, DeletedComponents, HiddenComponents,
        LockedComponents;
    StringList RejectedMediaCopies;
    StringList TranslationMap{true}, TranslationStrings{true}, TranslationMatrix{true}, TranslationOriginal{true};
    StringList ShortcutUpdates, ProgIdUpdates;
    StringList PinRequests{true}, InstalledPinRequests{true};
};

ScriptUnitGlobals& ScriptGlobals();

inline TVariableManager& GlobalVariables() { return ScriptGlobals().Variables; }
