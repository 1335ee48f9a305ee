// The engine's translatable texts (captions, error and status texts it shows itself), the language tables
// and the wizard caption rule.
#pragma once

#include "base/text_compare.h"

#include <array>
#include <string>

constexpr int kMessageCount = 95;
constexpr int kLanguageBlockLines = 115;

// The box that reports a cancelled worker. Not in the message table: it stays English in every language.
inline constexpr const char* kSetupCancelledText = "Setup cancelled";

// Entry 0 is never read; entries 1 to 94 start as the built-in English texts.
extern std::array<std::string, kMessageCount> SetupMessages;

// Caption state, refreshed from TITLE and QORNLOGO before every statement.
struct WizardCaption {
    std::string WizardProductName;
    bool HideEngineBrand = false;
};
WizardCaption& Caption();

// The built-in English text of an entry (empty for 0 and out-of-range numbers).
const std::string& DefaultMessage(int entry);
void ResetSetupMessages();

// The entry that line `line` (1-based) of a language block feeds; 0 for the dropped lines.
int LanguageLineEntry(int line);

// Replaces the texts from the content of a language file. The first block applies always; a later block
// whose header names `userLanguage` (compared without letter case) ends the search, otherwise the last
// block wins. Lines a truncated block does not give fall back to English, so a short file never blanks texts.
void LoadLanguageText(const std::string& content, const std::string& userLanguage);
// The same from a file, for the user's language; raises EngineError when the file cannot be read.
void LoadLanguageFile(const std::string& fileName);

std::string LanguageNameToId(const std::string& name);
std::string LanguageIdToName(int id);
int GetLocaleLanguageId(bool userDefault, bool defaultLanguage);

std::string GetWizardTitle();
std::string GetWizardTitleSuffix();
