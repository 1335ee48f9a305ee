// The script engine's process-wide state: the variable store, the silent-run flag, the command-line
// variables and the working lists that run start, statements, dialogs and the installer thread share.
// Created on first use, before the program block needs any of it, and freed when the process ends.
#pragma once

#include "script/string_list.h"
#include "script/variables.h"

#include <atomic>

struct ScriptUnitGlobals {
    ScriptUnitGlobals();

    TVariableManager Variables{false, true};
    std::atomic<bool> SilentMode{false};

    // Name and value on alternating lines, names upper-case.
    StringList CommandLineVariables;
    StringList PersistedVariables;
    StringList LabelList;
    StringList ComponentNames, ComponentStates, ComponentDescriptions, ComponentSizes, DeletedComponents,
        HiddenComponents, LockedComponents;
    StringList OfflineFileMap{true};
    StringList RejectedMediaCopies;
    StringList CommandHeaders{true}, BuildConstants{true}, StatementSourceMap{true};
    StringList TranslationMap{true}, TranslationStrings{true}, TranslationMatrix{true}, TranslationOriginal{true};
    StringList ShortcutUpdates, ProgIdUpdates;
    StringList MediaBlockPasswords;
    StringList PinRequests{true}, InstalledPinRequests{true};
};

ScriptUnitGlobals& ScriptGlobals();

inline TVariableManager& GlobalVariables() { return ScriptGlobals().Variables; }
