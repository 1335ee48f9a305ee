/*
 * Finds the translation of a statement's text and loads the lists in which it is looked up. The
 * matrix list gives the position of a statement's key, and the same position, moved on by the text
 * number, is used in the list of translations and in the list of original texts. Loading replaces
 * the shared lists that later lookups read, so it has to come before them. A lookup that finds
 * nothing returns the text it was given.
 */
#include "statements/translations.h"

#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/statement_fields.h"
#include "base/engine_error.h"
#include "base/file_bytes.h"
#include "base/message_table.h"
#include "base/system_probes.h"

#include <utility>

namespace {

StringList ReadListFile(const std::string& path) {
    std::string content;
    switch (ReadFileBytes(path, content)) {
        case FileRead::CannotOpen: throw EngineError("Cannot open file \"" + path + "\"");
        case FileRead::CannotRead: throw EngineError("Cannot read file \"" + path + "\"");
        case FileRead::Done: break;
    }
    StringList list(true);
    list.SetText(content);
    return list;
}

}  // namespace

std::string TranslateStatementText(const TranslationLookup& lists, const std::string& text, const std::string& key,
                                   int n, const std::string& mode, const BuildConstantReplacer& replaceConstants) {
    // In this mode a key needs both marks, which RunLocalizationVariable puts around its variable
    // name; other statements keep their text.
    if (AnsiSameText(mode, "VARSONLY") &&
        (key.find("KOLDMARK$") == std::string::npos || key.find("$KOLDMARK") == std::string::npos))
        return text;
    const int first = lists.matrix.IndexOf(key);
    // A number below 1 would point at a line before the key's own and return another statement's
    // text.
    if (first < 0 || n < 1) return text;
    // With the key at index 10, text 1 is entry 10 and text 2 is entry 11.
    const int entry = first + n - 1;
    if (entry >= lists.strings.Count()) return text;
    // A text edited since its translation was made no longer equals the original entry and stays
    // as the script has it.
    if (AnsiSameText(mode, "NEWONLY") && (entry >= lists.original.Count() || lists.original[entry] != text))
        return text;
    const std::string& translated = lists.strings[entry];
    return replaceConstants ? replaceConstants(translated) : translated;
}

void LoadTranslations(const std::string& supportFolder, const std::string& scriptProductTitle,
                      const std::string& language) {
    // All four lists are read into locals first, because any of these reads can raise; the shared
    // lists are replaced only after the last one has succeeded.
    StringList map = ReadListFile(supportFolder + "translations.Map");
    StringList strings = ReadListFile(supportFolder + "translations." + language);
    StringList original = ReadListFile(supportFolder + "translations.Original");
    StringList matrix = ReadListFile(supportFolder + scriptProductTitle + ".mtx");
    const std::string messages = supportFolder + "shared.translations." + language;
    // The message table is optional, unlike the lists. It is loaded before the lists are handed
    // over, so an error here also leaves them unchanged.
    if (FileExistsAnsi(messages)) LoadLanguageFile(messages);
    ScriptUnitGlobals& globals = ScriptGlobals();
    globals.TranslationMap = std::move(map);
    globals.TranslationStrings = std::move(strings);
    globals.TranslationOriginal = std::move(original);
    globals.TranslationMatrix = std::move(matrix);
}

std::string LocalizeStatementText(const std::string& text, const std::string& key, int n) {
    const ScriptUnitGlobals& globals = ScriptGlobals();
    const TranslationLookup lists{globals.TranslationMatrix, globals.TranslationStrings, globals.TranslationOriginal};
    return TranslateStatementText(lists, text, key, n, ReplaceBuildConstants("#LOCMODE#"),
                                  [](const std::string& translated) { return ReplaceBuildConstants(translated); });
}

std::string LocalizeField(const StatementRun& run, int k, const std::string& text) {
    if (Executor().CurrentLanguage.empty()) return text;
    // Field 0 of the running statement serves as its key in the matrix.
    return LocalizeStatementText(text, run.Field(0), k);
}
