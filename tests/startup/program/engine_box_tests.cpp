// What a user sees when a start-up fails outside a silent run: one error box with the wizard caption.
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using namespace kvt::test;

// What was read from the box. If found is false the texts are empty and exitCode may still be its
// initial 0, so callers assert found before they compare anything else.
struct BoxSeen {
    bool found = false;
    std::string caption;
    std::string text;  // the texts of the box's children, joined by "|"
    uint32_t exitCode = 0;
};

// Called by EnumChildWindows once for each child; the LPARAM carries the address of the string
// that collects the texts.
BOOL CALLBACK CollectText(HWND child, LPARAM parameter) {
    char text[1024] = {};
    GetWindowTextA(child, text, sizeof text);
    auto* all = reinterpret_cast<std::string*>(parameter);
    // Children without text add nothing. Each other text gets a bar on both sides, so "OK" and
    // "Failed" become "|OK||Failed|", and a search with bars can pin where a text starts or ends.
    if (*text) {
        all->push_back('|');
        all->append(text);
        all->push_back('|');
    }
    // TRUE keeps the enumeration going; FALSE would stop it after this child.
    return TRUE;
}

// Starts the engine, waits for its message box, records it, answers OK and waits for the exit.
BoxSeen RunUntilBox(const std::string& exe, const std::string& arguments, const std::string& tempDir) {
    BoxSeen seen;
    // Only the program path is quoted here. The arguments go in as they are, so a caller must
    // quote any that contain spaces.
    StartedProcess engine(QuoteArgument(exe) + " " + arguments, "", TempDirEnvironment(tempDir));
    EXPECT_TRUE(engine.started()) << "the setup could not be started (error " << engine.startError() << ")";
    // The ASSERT macros need a function returning void, so the early return is written out. The
    // caller then sees found as false.
    if (!engine.started()) return seen;
    // Until the box appears or the engine ends; the ceiling only ends an engine that hangs without a box.
    for (DWORD waited = 0; waited < kHangCeilingMs && !seen.found; waited += 50) {
        if (HWND box = FindVisibleBox(engine.id())) {
            seen.found = true;
            char caption[256] = {};
            GetWindowTextA(box, caption, sizeof caption);
            seen.caption = caption;
            // The texts must be read before OK is posted, since the answer closes the box.
            EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&seen.text));
            // Posted rather than sent, so this thread does not block on the engine's. WM_COMMAND
            // with IDOK is what a click on the OK button delivers.
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            break;
        }
        // Doubles as the pause between two looks for the box. An engine that ends without a box
        // leaves the loop here, with found still false.
        if (WaitForSingleObject(engine.handle(), 50) == WAIT_OBJECT_0) break;
    }
    const ProcessResult result = engine.Wait(kHangCeilingMs);
    EXPECT_FALSE(result.timedOut) << "the setup did not end after its box was answered";
    seen.exitCode = result.exitCode;
    return seen;
}

// Enough of a script to get past the bare engine's exit 13, so that a test can reach the later
// failures 14 and 15.
const char* const kScript = "statement Set Variable\n  field A\n  field 1\n";

TEST(EngineErrorBoxes, EachFailureShowsItsTextUnderTheWizardCaption) {
    struct Case {
        const char* name;
        std::string script, rawScript, res, arguments;
        std::string text;
        uint32_t exitCode;
    };
    const Case cases[] = {
        {"bare engine", "", "", "ok", "", "For internal use only", 13},
        {"no support archive", kScript, "", "none", "", "Setup resource not found", 14},
        {"no support archive, update start", kScript, "", "none", "/update", "Setup resource not found", 14},
        {"no support archive, /silent is no switch", kScript, "", "none", "/silent", "Setup resource not found", 14},
        {"damaged support archive", kScript, "", "damaged", "", "Setup resource decompression failure", 15},
        {"damaged script", "", "Set Variable\r\n", "ok", "",
         "Runtime error in install: Compiled setup script is damaged: it ends in section 1", 11},
    };
    for (const Case& c : cases) {
        // New folders for each case, so nothing an earlier engine left behind is seen by the next
        // one.
        TempFolder setup("kvtsetup");
        TempFolder temp("kvttemp");
        SetupSpec spec;
        spec.script = c.script;
        spec.rawScript = c.rawScript;
        spec.res = c.res;
        BoxSeen seen = RunUntilBox(BuildSetup(setup, spec), c.arguments, temp.path());
        ASSERT_TRUE(seen.found) << c.name;
        EXPECT_EQ(seen.caption, "Kovalta Wizard") << c.name;
        // The bar after the text pins its end: a longer message that merely begins with the
        // expected words does not match.
        EXPECT_NE(seen.text.find(c.text + "|"), std::string::npos) << c.name << ": " << seen.text;
        EXPECT_EQ(seen.exitCode, c.exitCode) << c.name;
    }
}

} // namespace

namespace {

// A block of 115 lines that carry their own tag and number, counted from 1. "english text 2" in a
// box therefore tells both the block and the entry it came from.
std::string LanguageBlock(const std::string& tag) {
    std::string text;
    for (int line = 1; line <= 115; ++line) text += tag + " text " + std::to_string(line) + "\r\n";
    return text;
}

TEST(EngineLanguageFile, TextsBehindTheArchiveLibraryReplaceTheEnglishOnes) {
    // The user's language here is English: its block wins and the search stops there.
    const std::string file = LanguageBlock("first") + "German\r\n" + LanguageBlock("german") + "English\r\n" +
                             LanguageBlock("english") + "French\r\n" + LanguageBlock("french");
    // 1033 is the language identifier of English (United States). On another locale a different
    // block could win, so the test stops here.
    ASSERT_EQ(GetUserDefaultLangID(), 1033) << "this test expects an English user locale";
    TempFolder setup("kvtsetup");
    TempFolder temp("kvttemp");
    SetupSpec spec;
    spec.script = kScript;
    // Without the support archive the engine ends with 14, and the text of that failure is entry 2
    // of a block.
    spec.res = "none";
    spec.languageFile = file;
    BoxSeen seen = RunUntilBox(BuildSetup(setup, spec), "", temp.path());
    ASSERT_TRUE(seen.found);
    EXPECT_NE(seen.text.find("|english text 2|"), std::string::npos) << seen.text;
    EXPECT_EQ(seen.exitCode, 14u);
    EXPECT_FALSE(PathExists(temp / "lang.loc"));
}

TEST(EngineLanguageFile, StrayEmptyLineAtTheEndKeepsTheTranslation) {
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"first block only", LanguageBlock("first") + "\r\n"},
        {"header blocks", LanguageBlock("first") + "English\r\n" + LanguageBlock("english") + "\r\n"},
    };
    for (const Case& c : cases) {
        TempFolder setup("kvtsetup");
        TempFolder temp("kvttemp");
        SetupSpec spec;
        spec.script = kScript;
        spec.res = "none";
        spec.languageFile = c.file;
        BoxSeen seen = RunUntilBox(BuildSetup(setup, spec), "", temp.path());
        ASSERT_TRUE(seen.found) << c.name;
        // Without a tag in front, the search accepts the "first" block as well as the "english"
        // one. The built-in English message contains no " text 2", so it cannot pass.
        EXPECT_NE(seen.text.find(" text 2|"), std::string::npos) << c.name << ": " << seen.text;
        EXPECT_EQ(seen.exitCode, 14u) << c.name;
    }
}

TEST(EngineLanguageFile, SignedArchiveLibraryGivesTheTextsBesideItsSignature) {
    // Signing the library once and storing language files behind it later is the normal release flow.
    for (const char* sign : {"before", "after"}) {
        TempFolder setup("kvtsetup");
        TempFolder temp("kvttemp");
        SetupSpec spec;
        spec.script = kScript;
        spec.res = "none";
        spec.languageFile = LanguageBlock("signed");
        spec.sign = sign;
        BoxSeen seen = RunUntilBox(BuildSetup(setup, spec), "", temp.path());
        ASSERT_TRUE(seen.found) << sign;
        // The file is a single block without a language header, and its texts are still used.
        EXPECT_NE(seen.text.find("|signed text 2|"), std::string::npos) << sign << ": " << seen.text;
        EXPECT_EQ(seen.exitCode, 14u) << sign;
    }
}

TEST(EngineLanguageFile, ShortFileKeepsEnglishTextsItDoesNotGive) {
    TempFolder setup("kvtsetup");
    TempFolder temp("kvttemp");
    SetupSpec spec;
    spec.script = kScript;
    // A damaged archive calls for entry 3, which the two-line file lacks. With "none" the message
    // would be entry 2, which the file does give.
    spec.res = "damaged";
    spec.languageFile = "only line 1\r\nonly line 2\r\n";  // entry 3 is not given
    BoxSeen seen = RunUntilBox(BuildSetup(setup, spec), "", temp.path());
    ASSERT_TRUE(seen.found);
    EXPECT_NE(seen.text.find("Setup resource decompression failure|"), std::string::npos) << seen.text;
    EXPECT_EQ(seen.exitCode, 15u);
}

} // namespace
