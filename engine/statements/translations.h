// The translation lists of a multi-language setup and the lookup through which statements replace their
// texts by the current language's translation.
#pragma once

#include "base/string_list.h"

#include <functional>
#include <string>

// Views of the three lists a statement lookup reads (the map only serves dialog texts).
struct TranslationLookup {
    const StringList& matrix;
    const StringList& strings;
    const StringList& original;
};

using BuildConstantReplacer = std::function<std::string(const std::string&)>;

// Text n (from 1) of the statement with key `key` in the given lists, or `text` when there is none.
// mode is the value of the build constant "#LOCMODE#": "VARSONLY" translates only localization
// variables, "NEWONLY" only texts still equal to the text the translation was made from (mode compared
// ignoring letter case). An entry past a list's end reads as untranslated. Translations have their build
// constants replaced.
std::string TranslateStatementText(const TranslationLookup& lists, const std::string& text, const std::string& key,
                                   int n, const std::string& mode, const BuildConstantReplacer& replaceConstants);

// Loads the four lists of a language from the support folder into the script's translation lists, and the
// language's message table when its file is there. Raises EngineError when a list file is missing or
// unreadable; the lists loaded before then stay untouched, so a failed switch keeps the previous language.
void LoadTranslations(const std::string& supportFolder, const std::string& scriptProductTitle,
                      const std::string& language);

class StatementRun;

// Text n of the statement with key `key` in the loaded lists, in the mode the build constant "#LOCMODE#"
// gives, with build constants replaced in the translation. Callers test that a language is active.
std::string LocalizeStatementText(const std::string& text, const std::string& key, int n);

// Text k of the running statement, `text` being the field as written: its translation when a language is
// active, else the text itself.
std::string LocalizeField(const StatementRun& run, int k, const std::string& text);
