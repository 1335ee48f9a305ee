/*
 * Keeps the engine's translatable texts, replaces them from language files, and converts between
 * Windows language ids and names. LoadLanguageFile reads the file, finds the user's language name
 * through GetLocaleLanguageId and LanguageIdToName, and hands both to LoadLanguageText, which
 * fills SetupMessages block by block. The built-in English table stays constant, so it can serve
 * as the fallback for missing lines and as the source for a reset. The case conversion at the end
 * also serves the name comparisons here.
 */
#include "base/message_table.h"

#include "base/engine_error.h"
#include "base/file_bytes.h"

#include <windows.h>


namespace {

// The index is the message number that callers use, so a text may be reworded but not moved. The
// array size is fixed by kMessageCount; a text left out would shift all those behind it.
const std::array<std::string, kMessageCount> kEnglish = {
    "",
    /*  1 */ "Please install the common controls update from Microsoft before attempting to install this product.",
    /*  2 */ "Setup resource not found",
    /*  3 */ "Setup resource decompression failure",
    /*  4 */ "Setup database not found",
    /*  5 */ "Runtime error in install: ",
    /*  6 */ "bytes",
    /*  7 */ "KB",
    /*  8 */ "MB",
    /*  9 */ "Attempting to get value of undefined variable ",
    /* 10 */ "Attempting to set value of undefined variable ",
    /* 11 */ "Copying: ",
    /* 12 */ "Unable to copy installation data to local folders",
    /* 13 */ "Downloading Web Media: ",
    /* 14 */ "Unable to download installation data from the web",
    /* 15 */ "Extracting Web Media: ",
    /* 16 */ "Unable to extract installation data downloaded from the web",
    /* 17 */ "Please locate your original setup sources to continue operation",
    /* 18 */ "Original setup sources required to complete operation, sources not found",
    /* 19 */ "General setup failure",
    /* 20 */ "Runtime error in setup script:",
    /* 21 */ "% complete",
    /* 22 */ "bytes received",
    /* 23 */ "Are you sure you want to cancel?",
    /* 24 */ "Fatal Error",
    /* 25 */ "Error",
    /* 26 */ "Warning",
    /* 27 */ "Message",
    /* 28 */ "Files in Use",
    /* 29 */ "Out of Disk Space",
    /* 30 */ "",
    /* 31 */ "Locating resource",
    /* 32 */ "Connecting to",
    /* 33 */ "Redirecting to",
    /* 34 */ "Beginning data transfer",
    /* 35 */ "Transferring data",
    /* 36 */ "Finishing data transfer",
    /* 37 */ "Beginning component download",
    /* 38 */ "Installing components",
    /* 39 */ "Finishing component download",
    /* 40 */ "Resuming broken download",
    /* 41 */ "Requesting data",
    /* 42 */ "CLASSID available",
    /* 43 */ "Download data recognized",
    /* 44 */ "Saving download information",
    /* 45 */ "Beginning synchronous operation",
    /* 46 */ "Finishing synchronous operation",
    /* 47 */ "Beginning data upload",
    /* 48 */ "Uploading data",
    /* 49 */ "Finishing data upload",
    /* 50 */ "Protocol CLASSID",
    /* 51 */ "Encoding",
    /* 52 */ "Download data recognized and verified",
    /* 53 */ "Class install location",
    /* 54 */ "Decoding",
    /* 55 */ "Loading data handler",
    /* 56 */ "Content disposition attach",
    /* 57 */ "Download data filtered",
    /* 58 */ "CLSID can instantiate",
    /* 59 */ "COM services unavailable",
    /* 60 */ "Direct bind",
    /* 61 */ "Unrecognized download data",
    /* 62 */ "Detecting proxy information",
    /* 63 */ "Accept ranges",
    /* 64 */ "A previously executed setup still has pending operations on the system. Please restart your computer before attempting to install this product.",
    /* 65 */ "Unable to play Flash movie",
    /* 66 */ "Kovalta Wizard",
    /* 67 */ "Kovalta is preparing the Kovalta Wizard which will install this application. Please wait.",
    /* 68 */ "Retry Download?",
    /* 69 */ "Downloading of installation data from the web has failed. Would you like to try again?",
    /* 70 */ " Proxy Information (optional) ",
    /* 71 */ "Proxy &Server:",
    /* 72 */ "Proxy &Port:",
    /* 73 */ "If you choose No, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup.",
    /* 74 */ "&Yes",
    /* 75 */ "&No",
    /* 76 */ "Retry Extraction?",
    /* 77 */ "Extraction of installation data downloaded from the web has failed. What would you like to do?",
    /* 78 */ "&Download a fresh copy of the installation data.",
    /* 79 */ "Try to &extract the existing download data again.",
    /* 80 */ "If you choose Cancel, setup will exit. Your existing download data will be preserved.",
    /* 81 */ "&OK",
    /* 82 */ "&Cancel",
    /* 83 */ "Proxy &User:",
    /* 84 */ "Proxy Pass&word:",
    /* 85 */ "Downloading of installation data from the web has failed. Please make sure you are connected to the Internet.",
    /* 86 */ "Would you like to:",
    /* 87 */ "Try to &resume the broken download?",
    /* 88 */ "Download a &new copy of the data instead?",
    /* 89 */ "If you choose Cancel, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup.",
    /* 90 */ "Select Setup Language",
    /* 91 */ "Please select the language to use during the installation:",
    /* 92 */ "Will be &installed on local hard drive",
    /* 93 */ "&Entire feature will be installed on local hard drive",
    /* 94 */ "Entire feature will be &unavailable",
};

// Ids are kept as decimal text, since LanguageNameToId returns them as text and LanguageIdToName
// compares them that way.
struct LanguageRow {
    const char* name;
    const char* id;
};

// Names are matched in full apart from letter case, both against the block headers of language
// files and against the names Windows reports. Correcting a spelling here would stop files that
// use the present one from matching.
const LanguageRow kLanguages[] = {
    {"Arabic", "1025"},     {"Catalan", "1027"},   {"Chinese (Taiwan)", "1028"},   {"Chinese (PRC)", "2052"},
    {"Czech", "1029"},      {"Danish", "1030"},    {"German", "1031"},             {"Greek", "1032"},
    {"English", "1033"},    {"Spanish", "3082"},   {"Estonian", "1061"},           {"Finnish", "1035"},
    {"French", "1036"},     {"Hebrew", "1037"},    {"Hungarian", "1038"},          {"Italian", "1040"},
    {"Japanese", "1041"},   {"Korean", "1042"},    {"Lithuanian", "1063"},         {"Latvian", "1062"},
    {"Dutch", "1043"},      {"Norwegian", "1044"}, {"Polish", "1045"},             {"Portugese (Brazil)", "1046"},
    {"Portugese (Portugal)", "2070"}, {"Romanian", "1048"}, {"Russian", "1049"},    {"Croatian", "1050"},
    {"Slovak", "1051"},     {"Swedish", "1053"},   {"Thai", "1054"},               {"Turkish", "1055"},
    {"Slovenian", "1060"},  {"Vietnamese", "1066"}, {"Basque", "1069"},
};

// Line-by-line reader over the file content; CR LF, LF and a final line without ending all count.
class LineReader {
public:
    // Keeps a reference, not a copy, so the content must outlive the reader.
    explicit LineReader(const std::string& content) : content_(content) {}
    bool AtEnd() const { return pos_ >= content_.size(); }
    bool Next(std::string& line) {
        if (AtEnd()) return false;
        size_t end = content_.find('\n', pos_);
        if (end == std::string::npos) end = content_.size();
        line = content_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // After a last line without a line feed this lands one past the size, which is why AtEnd
        // compares with >= and not with ==.
        pos_ = end + 1;
        return true;
    }

private:
    const std::string& content_;
    size_t pos_ = 0;
};

void ReadLanguageBlock(LineReader& reader) {
    // A header with nothing behind it (a stray empty line at the end of the file) is no block: reading it
    // would put the English texts back over the translation just read.
    if (reader.AtEnd()) return;
    for (int line = 1; line <= kLanguageBlockLines; ++line) {
        std::string text;
        // The line is consumed before its entry is looked up, because dropped lines take up a
        // place in the block too. Skipping the read for them would shift every later text.
        bool present = reader.Next(text);
        int entry = LanguageLineEntry(line);
        if (entry == 0) continue;
        // Past the end of the file the English text is written explicitly; otherwise the entry
        // would keep the text of the block read before, in another language. A line that is
        // present but empty does blank its entry.
        SetupMessages[entry] = present ? text : kEnglish[entry];
    }
}

// Shared by AnsiUpperCase and AnsiLowerCase. The result has as many bytes as the input on both
// ways, which AnsiSameText relies on when it compares sizes first.
std::string ConvertCase(const std::string& text, bool upper) {
    std::string result = text;
    // Bytes below 0x80 are the same letters in every ANSI code page and change case the same way under
    // every locale's plain mapping; only other text needs the system call, which goes through UTF-16 and
    // back and costs more than the statements that convert names all the time.
    bool ascii = true;
    for (char c : result) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        // Upper and lower case ASCII letters differ only in bit 0x20, so flipping it serves both
        // directions: 'a' (0x61) becomes 'A' (0x41) and back. The range check keeps digits and
        // signs out.
        const char from = upper ? 'a' : 'A', to = upper ? 'z' : 'Z';
        for (char& c : result)
            if (c >= from && c <= to) c = static_cast<char>(c ^ 0x20);
        return result;
    }
    if (!result.empty()) {
        if (upper)
            CharUpperBuffA(result.data(), static_cast<DWORD>(result.size()));
        else
            CharLowerBuffA(result.data(), static_cast<DWORD>(result.size()));
    }
    return result;
}

// Gives an empty text when the system does not know the locale or the value does not fit; callers
// treat that as "no answer".
std::string LocaleText(LCID locale, LCTYPE type) {
    char buffer[260] = {};
    if (GetLocaleInfoA(locale, type, buffer, sizeof buffer) <= 0) return {};
    return buffer;
}

} // namespace

// Must stay below kEnglish: objects in one source file are initialised in the order of their
// definition, and a copy made earlier would hold only empty texts.
std::array<std::string, kMessageCount> SetupMessages = kEnglish;

// The one caption object, created at the first call. Callers get a reference, so what they write
// here is what GetWizardTitle reads.
WizardCaption& Caption() {
    static WizardCaption caption;
    return caption;
}

const std::string& DefaultMessage(int entry) {
    // A static object, because the function returns a reference that must stay valid after the
    // call.
    static const std::string empty;
    if (entry < 0 || entry >= kMessageCount) return empty;
    return kEnglish[entry];
}

void ResetSetupMessages() { SetupMessages = kEnglish; }

int LanguageLineEntry(int line) {
    if (line >= 1 && line <= 22) return line;
    if (line >= 23 && line <= 39) return line + 43;  // 66 to 82
    if (line == 40) return 23;
    if (line == 41 || line == 42) return line + 42;  // 83, 84
    if (line >= 43 && line <= 48) return line - 19;  // 24 to 29
    if (line >= 49 && line <= 53) return line + 36;  // 85 to 89
    if (line >= 54 && line <= 88) return line - 24;  // 30 to 64
    if (line == 89 || line == 90) return line + 1;   // 90, 91
    if (line == 112) return 65;
    if (line >= 113 && line <= 115) return line - 21; // 92 to 94
    return 0;
}

void LoadLanguageText(const std::string& content, const std::string& userLanguage) {
    LineReader reader(content);
    // The first block has no header line, so it is read before the loop starts looking for
    // headers.
    ReadLanguageBlock(reader);
    const std::string wanted = AnsiUpperCase(userLanguage);
    std::string header;
    while (reader.Next(header)) {
        // The block is read even when its header does not match, since this is also what moves the
        // reader on to the next header. Each block overwrites the one before, so stopping at a
        // match leaves the wanted language in place.
        ReadLanguageBlock(reader);
        if (AnsiUpperCase(header) == wanted) break;
    }
}

void LoadLanguageFile(const std::string& fileName) {
    std::string content;
    // The file is read completely before any text is replaced, so a failure here leaves
    // SetupMessages as it was.
    if (ReadFileBytes(fileName, content) != FileRead::Done) throw EngineError("Cannot open file \"" + fileName + "\"");
    LoadLanguageText(content, LanguageIdToName(GetLocaleLanguageId(true, false)));
}

// An unknown name gives the id of English, the same answer as "English" itself. LanguageIdToName
// depends on this when it tests for 1033.
std::string LanguageNameToId(const std::string& name) {
    const std::string wanted = AnsiUpperCase(name);
    for (const LanguageRow& row : kLanguages)
        if (AnsiUpperCase(row.name) == wanted) return row.id;
    return "1033";
}

std::string LanguageIdToName(int id) {
    const std::string idText = std::to_string(id);
    for (const LanguageRow& row : kLanguages)
        if (idText == row.id) return row.name;
    // Ids outside the table (regional variants) go by their language's English name.
    const std::string systemName = LocaleText(static_cast<LCID>(id), LOCALE_SENGLANGUAGE);
    // French (Canada), 3084, is not in the table; its language name "French" leads to 1036 and so
    // to the row "French".
    const std::string mapped = LanguageNameToId(systemName);
    // The recursion goes one level deep at most, because an id other than 1033 came from a table
    // row and the loop above finds it at once.
    if (mapped != "1033") return LanguageIdToName(std::stoi(mapped));
    return "English";
}

// Windows gives these ids as hexadecimal digits, which are converted here: "0409" becomes 1033. A
// missing, overlong or malformed text gives 0.
int GetLocaleLanguageId(bool userDefault, bool defaultLanguage) {
    const std::string text = LocaleText(userDefault ? LOCALE_USER_DEFAULT : LOCALE_SYSTEM_DEFAULT,
                                        defaultLanguage ? LOCALE_IDEFAULTLANGUAGE : LOCALE_ILANGUAGE);
    // Eight hexadecimal digits are the most that fit in the 32 bits of value.
    if (text.empty() || text.size() > 8) return 0;
    unsigned long value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return 0;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    return static_cast<int>(value);
}

std::string GetWizardTitle() {
    const WizardCaption& caption = Caption();
    // With the brand hidden the product name is returned as it is, even when empty; the default
    // title below applies only while the brand may be shown.
    if (caption.HideEngineBrand) return caption.WizardProductName;
    if (caption.WizardProductName.empty()) return "Kovalta Wizard";
    return caption.WizardProductName + " - Kovalta Wizard";
}

std::string GetWizardTitleSuffix() { return " - Kovalta Wizard"; }

std::string AnsiUpperCase(const std::string& text) { return ConvertCase(text, true); }
std::string AnsiLowerCase(const std::string& text) { return ConvertCase(text, false); }
// Compares without regard to letter case. Two ASCII texts are compared in place; as soon as either
// holds a byte from 0x80 up, both go through the system's conversion, because such bytes depend on
// the code page.
bool AnsiSameText(const std::string& left, const std::string& right) {
    // Case conversion keeps the length of a text; plain ASCII compares without the two copies.
    if (left.size() != right.size()) return false;
    bool ascii = true;
    for (size_t i = 0; i < left.size() && ascii; ++i)
        ascii = static_cast<unsigned char>(left[i]) < 0x80 && static_cast<unsigned char>(right[i]) < 0x80;
    if (ascii) {
        for (size_t i = 0; i < left.size(); ++i) {
            char a = left[i], b = right[i];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a ^ 0x20);
            if (b >= 'a' && b <= 'z') b = static_cast<char>(b ^ 0x20);
            if (a != b) return false;
        }
        return true;
    }
    return AnsiUpperCase(left) == AnsiUpperCase(right);
}
