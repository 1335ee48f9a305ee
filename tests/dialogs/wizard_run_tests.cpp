// The real engine with a compiled three-page wizard, worked from this test as a user would: its pages are
// found on the display, a folder is typed, a feature unticked, the pages walked back and forth, a cancel
// answered No and the wizard finished. The run writes its variables to a file the test reads. And a
// product installed through the same wizard, then removed by a silent run.
#include "dialog_fixture.h"
#include "setup_fixture.h"

#include "services/msi_api.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace dlgtest;
using namespace kvt::test;

// Each page stores how it was left in PAGE1 to PAGE3, and the text file gets six values split by
// bars, in the order the test compares. No statement here sets $OUT$: it comes in on the command
// line as OUT=path. Exit code 7 comes from the last statement, so seeing it shows that the script
// ran to its end.
const char* const kWizardScript =
    "product\n"
    "  title Acme Tools\n"
    "statement Set Variable\n  field TARGETDIR\n  field C:\\Acme\\Tools\n"
    "statement Define Component\n  field Program\n  field TRUE\n  field The program itself\n"
    "statement Define Component\n  field Program\\Help\n  field TRUE\n  field Help pages\n"
    "statement Define Component\n  field Samples\n  field TRUE\n  field Examples to start from\n"
    "statement Wizard Loop\n"
    "statement Display Dialog\n  field Welcome\n  field PAGE1\n  field FALSE\n  field\n"
    "statement Display Dialog\n  field Folder\n  field PAGE2\n  field FALSE\n  field\n"
    "statement Display Dialog\n  field Features\n  field PAGE3\n  field FALSE\n  field\n"
    "statement End\n"
    "statement Get Component State\n  field Samples\n  field SAMPLES\n"
    "statement Get Component State\n  field Program\\Help\n  field HELP\n"
    "statement Write to Text File\n  field $OUT$\n  field $TARGETDIR$|$SAMPLES$|$HELP$|$PAGE1$|$PAGE2$|$PAGE3$\n"
    "  field FALSE\n"
    "statement Terminate with Exit Code\n  field 7\n";

// The first page passes false for back, as there is no page before it. The last page passes Finish
// as the caption, yet the button keeps Tag 1, and leaving by it is still recorded as NEXT in
// PAGE3.
std::string Buttons(bool back, const char* next) {
    std::string text;
    if (back)
        text += "  object BackButton: TButton\n    Left = 200\n    Top = 150\n    Width = 75\n    Height = 25\n"
                "    Caption = '< Back'\n    Tag = 2\n  end\n";
    text += "  object NextButton: TButton\n    Left = 280\n    Top = 150\n    Width = 75\n    Height = 25\n"
            "    Caption = '" + std::string(next) + "'\n    Default = True\n    Tag = 1\n  end\n"
            "  object CancelButton: TButton\n    Left = 370\n    Top = 150\n    Width = 75\n    Height = 25\n"
            "    Caption = 'Cancel'\n    Tag = 3\n  end\n";
    return text;
}

// The tests find a page by its caption, with $TITLE$ already replaced by the product title. The
// text goes between single quotes as it is, so a caption must hold no quote of its own.
std::string Page(const char* name, const char* caption, const std::string& controls) {
    return "object " + std::string(name) + ": TPoolTemplate\n  Caption = '" + caption + "'\n" + controls + "end\n";
}

// The name before .dfm is the one a Display Dialog statement gives, so Welcome in the script leads
// to Welcome.dfm. Two scripts with different products share these pages, which is why the title is
// written as $TITLE$ and not spelled out.
std::map<std::string, std::string> WizardSupport() {
    const std::string welcome =
        Page("Welcome", "Welcome to $TITLE$",
             "  object Label1: TLabel\n    Left = 16\n    Top = 16\n    Caption = 'This wizard installs $TITLE$.'\n  end\n" +
                 Buttons(false, "Next >"));
    // Hint ties the edit box to the TARGETDIR variable: the box opens with the folder the script
    // set, and what is typed there ends up in the variable.
    const std::string folder =
        Page("Folder", "Destination folder",
             "  object FolderEdit: TEdit\n    Left = 16\n    Top = 40\n    Width = 300\n    Height = 21\n"
             "    Hint = 'TARGETDIR'\n    Tag = 2\n  end\n"
             "  object BrowseButton: TButton\n    Left = 330\n    Top = 38\n    Width = 75\n    Height = 25\n"
             "    Caption = 'Browse...'\n    Tag = 4\n  end\n" + Buttons(true, "Next >"));
    // Two static texts sit on the page, but the walk test looks one up by window class alone and
    // expects the feature's description. Keep that in mind before moving or adding static
    // controls.
    const std::string features =
        Page("Features", "Features",
             "  object FeatureTree: TTreeView\n    Left = 16\n    Top = 16\n    Width = 220\n    Height = 120\n"
             "    Tag = 1\n    ShowRoot = True\n  end\n"
             "  object Description: TStaticText\n    Left = 250\n    Top = 16\n    Width = 190\n    Height = 40\n"
             "    Tag = 2\n  end\n"
             "  object Required: TStaticText\n    Left = 250\n    Top = 70\n    Width = 190\n    Height = 17\n"
             "    Tag = 4\n  end\n" + Buttons(true, "Finish"));
    // Each .dfm has a .kvtf partner under the same name, the entry through which the rule chain
    // test hands in its control rules.
    return {{"Welcome.dfm", StoredDialog(welcome)},   {"Welcome.dfm.kvtf", ""},
            {"Folder.dfm", StoredDialog(folder)},     {"Folder.dfm.kvtf", ""},
            {"Features.dfm", StoredDialog(features)}, {"Features.dfm.kvtf", ""}};
}

// The box is looked for on the thread that owns the page, so a message box of some other program
// is not taken for the wizard's.
HWND WaitForBox(HWND page, DWORD timeoutMs = kvt::test::kHangCeilingMs) {
    const DWORD thread = GetWindowThreadProcessId(page, nullptr);
    return WaitForMessageBox(thread, timeoutMs);
}

// The keys are posted, not sent, so they pass through the queue of the window's thread like real
// typing. The low bits give a repeat count of 1; 0xC0000001 adds the two top bits that mark a key
// which was down and is now released.
void PressKey(HWND window, WPARAM key) {
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
    Settle();
}

// Goes through EnumWindows as its LPARAM: the thread to look for travels in, the window found
// travels out.
struct MenuSearch {
    DWORD thread;
    HWND found = nullptr;
};

// Returning FALSE ends the enumeration at the first match. A class name too long for the buffer is
// cut to 15 characters, which can't equal the six of #32768, the system's class for popup menus.
BOOL CALLBACK MatchMenu(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<MenuSearch*>(param);
    char className[16] = {0};
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpA(className, "#32768") == 0 && IsWindowVisible(window) &&
        GetWindowThreadProcessId(window, nullptr) == search->thread) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The popup menu the page's thread has open.
HWND WaitForMenu(HWND page, DWORD timeoutMs = kvt::test::kHangCeilingMs) {
    MenuSearch search{GetWindowThreadProcessId(page, nullptr)};
    WaitUntil(
        [&] {
            // EnumWindows also returns FALSE when the callback stops it, so its result says
            // nothing useful here and the found window is tested instead.
            EnumWindows(MatchMenu, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        "the popup menu opened", timeoutMs);
    // Still null if no menu showed in time, so the caller has to check it.
    return search.found;
}

// The test thread plays the user while a second thread runs the engine. What the pages show is
// kept in locals and compared after the run. The Back click and the cancel answered No leave no
// trace in the result: every page was last left forwards, so all three page variables read NEXT.
TEST(WizardRun, AUserWalksTheWizardAndTheRunKeepsWhatWasChosen) {
    TempFolder setupFolder("kvtwiz");
    TempFolder temp("kvtwiztemp");
    SetupSpec spec;
    spec.script = kWizardScript;
    spec.support = WizardSupport();
    const std::string exe = BuildSetup(setupFolder, spec);
    const std::string out = temp / "result.txt";
    EngineRun run;
    // The engine thread writes run, so the test must not read it before the join.
    std::thread engine([&] { run = RunEngine(exe, QuoteArgument("OUT=" + out), temp.path()); });

    std::string folderShown, descriptionFirst, descriptionSamples;
    bool openAfterNo = false;
    // A failed ASSERT returns from the function it stands in. Inside the lambda it skips just the
    // rest of the walk and still reaches the join; returning from the test itself would destroy a
    // joinable thread, which ends the whole test program.
    [&] {
        HWND welcome = WaitForPage("Welcome to Acme Tools");
        ASSERT_TRUE(welcome);
        SaveScreenshot(welcome, "wizard-run-welcome");
        Click(FindChild(welcome, "Next >"));

        HWND folder = WaitForPage("Destination folder");
        ASSERT_TRUE(folder);
        HWND edit = FindChildOfClass(folder, "Edit");
        ASSERT_TRUE(edit);
        folderShown = WindowText(edit);
        SaveScreenshot(folder, "wizard-run-folder");
        Type(edit, "D:\\Chosen\\Place");
        Click(FindChild(folder, "Next >"));

        HWND features = WaitForPage("Features");
        ASSERT_TRUE(features);
        SaveScreenshot(features, "wizard-run-features");
        HWND tree = FindChildOfClass(features, "SysTreeView32");
        ASSERT_TRUE(tree);
        // Read before any key is pressed, so it shows which feature the tree selects by itself:
        // Program, the first one.
        descriptionFirst = WindowText(FindChildOfClass(features, "Static"));
        // Down past Help to Samples, then the menu key and the menu's "unavailable" item.
        PressKey(tree, VK_DOWN);
        PressKey(tree, VK_DOWN);
        descriptionSamples = WindowText(FindChildOfClass(features, "Static"));
        PressKey(tree, VK_APPS);
        // The menu must be open before the letter is posted, or the tree would get it as ordinary
        // typing.
        HWND menu = WaitForMenu(features);
        ASSERT_TRUE(menu);
        SaveScreenshot(features, "wizard-run-feature-menu");
        // An open menu runs its own message loop on the thread, so a character posted to the tree
        // reaches the menu and picks the item with that letter.
        PostMessageA(tree, WM_CHAR, 'u', 0);
        Settle();
        Click(FindChild(features, "< Back"));

        // The page is looked up again, as its earlier handle may not have outlived the change of
        // page.
        folder = WaitForPage("Destination folder");
        ASSERT_TRUE(folder);
        // An EXPECT, so that a wrong folder is reported but the walk goes on and the wizard still
        // gets finished.
        EXPECT_EQ(WindowText(FindChildOfClass(folder, "Edit")), "D:\\Chosen\\Place");
        Click(FindChild(folder, "Next >"));

        features = WaitForPage("Features");
        ASSERT_TRUE(features);
        SaveScreenshot(features, "wizard-run-features-again");
        Click(FindChild(features, "Cancel"));
        HWND box = WaitForBox(features);
        ASSERT_TRUE(box);
        Answer(box, IDNO);
        Settle();
        // Has to be read before Finish is clicked, since the page goes away after that.
        openAfterNo = IsWindowVisible(features);
        Click(FindChild(features, "Finish"));
    }();
    engine.join();

    EXPECT_EQ(folderShown, "C:\\Acme\\Tools");
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(run.process.exitCode, 7u);
    EXPECT_EQ(descriptionFirst, "The program itself");
    EXPECT_EQ(descriptionSamples, "Examples to start from");
    // Samples was made unavailable in the tree; Help kept its state.
    EXPECT_EQ(ReadFileBytes(out), "D:\\Chosen\\Place|FALSE|TRUE|NEXT|NEXT|NEXT\r\n");
}

// One page whose rules hang on each other: ticking Typical ticks Samples, and a ticked Samples disables
// Next. The second step only happens when the rules run again for the box the first one ticked.
const char* const kChainScript =
    "product\n"
    "  title Chain Probe\n"
    "statement Set Variable\n  field TYPICAL\n  field FALSE\n"
    "statement Set Variable\n  field SAMPLES\n  field FALSE\n"
    "statement Wizard Loop\n"
    "statement Display Dialog\n  field Options\n  field PAGE1\n  field FALSE\n  field\n"
    "statement End\n"
    "statement Write to Text File\n  field $OUT$\n  field $TYPICAL$|$SAMPLES$|$PAGE1$\n  field FALSE\n"
    "statement Terminate with Exit Code\n  field 7\n";

// The order is what makes the probe work. In a single pass after Typical is ticked, the Samples
// rules see an unticked box and leave Next enabled, and the last rule then ticks Samples. Next is
// disabled only if the rules run once more. With the Typical rule on top, one pass would do and
// the test would prove nothing.
const char* const kChainRules =
    "IF (SamplesBox.Checked = True)  THEN  NextButton.Enabled := False;\r\n"
    "IF (SamplesBox.Checked = False)  THEN  NextButton.Enabled := True;\r\n"
    "IF (TypicalBox.Checked = True)  THEN  SamplesBox.Checked := True;\r\n";

// Follows the chain in both directions: ticking Typical must disable Next by way of Samples, and
// clearing both boxes must enable it again so that the page can be left.
TEST(WizardRun, ARuleThatTicksABoxRunsTheRulesThatHangOnThatBox) {
    TempFolder setupFolder("kvtchain");
    TempFolder temp("kvtchaintemp");
    SetupSpec setup;
    setup.script = kChainScript;
    const std::string options = Page(
        "Options", "Chain options",
        "  object TypicalBox: TRzCheckBox\n    Left = 16\n    Top = 16\n    Width = 200\n    Height = 17\n"
        "    Caption = 'Typical'\n    Hint = 'TYPICAL'\n  end\n"
        "  object SamplesBox: TRzCheckBox\n    Left = 16\n    Top = 40\n    Width = 200\n    Height = 17\n"
        "    Caption = 'Samples'\n    Hint = 'SAMPLES'\n  end\n" +
            Buttons(false, "Next >"));
    setup.support = {{"Options.dfm", StoredDialog(options)}, {"Options.dfm.kvtf", kChainRules}};
    const std::string exe = BuildSetup(setupFolder, setup);
    const std::string out = temp / "result.txt";
    EngineRun run;
    std::thread engine([&] { run = RunEngine(exe, QuoteArgument("OUT=" + out), temp.path()); });

    bool enabledAtFirst = false, disabledByTheChain = false, enabledAgain = false;
    [&] {
        HWND page = WaitForPage("Chain options");
        ASSERT_TRUE(page);
        HWND next = FindChild(page, "Next >"), typical = FindChild(page, "Typical"), samples = FindChild(page, "Samples");
        ASSERT_TRUE(next && typical && samples);
        enabledAtFirst = IsWindowEnabled(next);
        Click(typical);
        // The engine handles the click on its own thread, so the state of Next is polled and not
        // read once.
        disabledByTheChain =
            WaitUntil([&] { return !IsWindowEnabled(next); }, "the rule chain disabled Next");
        SaveScreenshot(page, "wizard-rule-chain");
        // No rule unticks Samples, so clearing Typical leaves it ticked and Next disabled. The
        // click on Samples then clears it, and the second rule enables Next.
        Click(typical);
        Click(samples);
        enabledAgain =
            WaitUntil([&] { return IsWindowEnabled(next) != FALSE; }, "the rule chain enabled Next again");
        Click(next);
    }();
    engine.join();

    EXPECT_TRUE(enabledAtFirst);
    EXPECT_TRUE(disabledByTheChain);
    EXPECT_TRUE(enabledAgain);
    EXPECT_EQ(run.process.exitCode, 7u);
    // Both boxes were cleared before Next was clicked, and their variables follow them through the
    // Hint of each box.
    EXPECT_EQ(ReadFileBytes(out), "FALSE|FALSE|NEXT\r\n");
}

// The strings down to the script are built at start-up in the order they stand, so this one must
// stay above those that add it to their text.
const std::string kProbeCode = "{8E1F2A3B-4C5D-4E6F-8A7B-9C0D1E2F3A4B}";
const std::string kProbeRevision = "{9F2A3B4C-5D6E-4F70-9B8C-0D1E2F3A4B5C}";
// The last part of the key is the product title, so it has to change together with the title in
// the script.
const std::string kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kvt Wizard Probe";
const std::string kIdentKey = "SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + kProbeCode;

// The wizard, passed by a silent run, then the product installed, or removed with REMOVE=TRUE; exit code 7
// when the installer did not complete.
const std::string kInstallScript =
    "product\n"
    "  code " + kProbeCode + "\n"
    "  title Kvt Wizard Probe\n"
    "  revision " + kProbeRevision + "\n"
    "statement Set Variable\n  field TARGETDIR\n  field C:\\Kvt Wizard Probe\n"
    "statement Set Variable\n  field FEATURE_DOCS\n  field TRUE\n"
    "statement Wizard Loop\n"
    "statement Display Dialog\n  field Welcome\n  field PAGE1\n  field FALSE\n  field\n"
    "statement Display Dialog\n  field Folder\n  field PAGE2\n  field FALSE\n  field\n"
    "statement Display Dialog\n  field Features\n  field PAGE3\n  field FALSE\n  field\n"
    "statement End\n" +
    std::string(kInstallOrRemoveStatements);


// Installs a real product on the machine, so cleaning up belongs in TearDown, which also runs
// after a failed ASSERT. The folders are members and outlive TearDown, so the cache is still there
// while msiexec removes a leftover product.
class WizardInstall : public ::testing::Test {
protected:
    void TearDown() override {
        // State 5 is what Windows Installer reports for an installed product. After a passing run
        // the product is gone already and msiexec is not started.
        if (MsiCalls().QueryProductState(kProbeCode.c_str()) == 5) RunProcess("msiexec /x " + kProbeCode + " /qn");
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteTreeA(root, kUninstallKey.c_str());
            RegDeleteTreeA(root, kIdentKey.c_str());
        }
    }
    // The path ends in a backslash, and one right before the closing quote would escape that quote
    // on the command line. So the last character is cut off before quoting.
    std::string CacheOverride() const {
        return "OVERRIDECACHE=" + QuoteArgument(cacheRoot.path().substr(0, cacheRoot.path().size() - 1));
    }

    TempFolder setupFolder{"kvtwizinst"};
    TempFolder temp{"kvtwizinsttemp"};
    TempFolder cacheRoot{"kvtwizcache"};
};

// One setup program serves both halves: first with its pages shown and worked, then with /S and
// REMOVE=TRUE, which must undo what the first run left in the installer's records, the registry
// and the cache.
TEST_F(WizardInstall, AProductInstalledThroughTheWizardIsRemovedByASilentRun) {
    SetupSpec spec;
    spec.script = kInstallScript;
    spec.support = WizardSupport();
    const std::string exe = BuildSetup(setupFolder, spec);
    // Keeps its closing backslash, because the registry value is compared with it exactly.
    const std::string cache = cacheRoot.path() + kProbeRevision + "\\";

    EngineRun run;
    std::thread engine([&] { run = RunEngine(exe, CacheOverride(), temp.path()); });
    [&] {
        HWND welcome = WaitForPage("Welcome to Kvt Wizard Probe");
        ASSERT_TRUE(welcome);
        Click(FindChild(welcome, "Next >"));
        HWND folder = WaitForPage("Destination folder");
        ASSERT_TRUE(folder);
        Type(FindChildOfClass(folder, "Edit"), "C:\\Chosen Probe Place");
        Click(FindChild(folder, "Next >"));
        HWND features = WaitForPage("Features");
        ASSERT_TRUE(features);
        Click(FindChild(features, "Finish"));
    }();
    engine.join();
    {
        SCOPED_TRACE("installed through the wizard");
        // Without an installed product the removal half would mean nothing, so a failure stops the
        // test here. The engine thread has been joined by then.
        ASSERT_EQ(run.process.exitCode, 0u);
        EXPECT_EQ(MsiCalls().QueryProductState(kProbeCode.c_str()), 5);
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation"), "C:\\Chosen Probe Place");
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, kIdentKey, nullptr), cache);
        EXPECT_EQ(ReadFileBytes(cache + "instance.dat"), kProbeCode + "\r\n" + kProbeRevision + "\r\nKvt Wizard Probe\r\n");
        // The instance data keeps the folder the user chose.
        EXPECT_NE(ReadFileBytes(cache + "setup.dat").find("$\r\nC:\\Chosen Probe Place\r\nTRUE\r\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("removed silently");
        // No page waits for a click in a silent run, so it needs no second thread. The cache
        // override is given again so that this run looks in the same folder as the first.
        run = RunEngine(exe, "/S REMOVE=TRUE " + CacheOverride(), temp.path());
        EXPECT_EQ(run.process.exitCode, 0u);
        EXPECT_NE(MsiCalls().QueryProductState(kProbeCode.c_str()), 5);
        EXPECT_FALSE(PathExists(cache));
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            EXPECT_EQ(ReadRegistryText(root, kUninstallKey, "UninstallString"), "<none>");
            EXPECT_EQ(ReadRegistryText(root, kIdentKey, nullptr), "<none>");
        }
    }
}

} // namespace
