// Taskbar and Start-menu pins: which pins a run makes and takes away, and how verb captions are matched.
// Wine's shell has no pin captions: they are given here as the system's resource files would give them.
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/string_list.h"
#include "services/pinning.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using namespace kvt::test;

// Checks how pin lists become pin and unpin actions, how menu captions are recognised as pin
// verbs, and how a file's verbs are invoked. The planning tests give PlanPinActions lines of the
// form path|places|alternate and compare the actions as text. Other tests put callbacks into
// PinningLinks(), which is shared state, so a test that sets them must call ResetPinningLinks() or
// leave that to FakeShell's destructor. FakeShell stands in for the shell when PinFile runs on
// real files, offering verbs and recording the invoked ones.
StringList Lines(std::initializer_list<const char*> lines) {
    StringList list(true);
    for (const char* line : lines) list.Add(line);
    return list;
}

// The places come out in a fixed order, 7 before X, whatever order the list line had: X7 and 7X
// both read " 7 X".
std::vector<std::string> Describe(const std::vector<PinAction>& actions) {
    std::vector<std::string> lines;
    for (const PinAction& a : actions)
        lines.push_back(std::string(a.pin ? "pin " : "unpin ") + a.path + (a.taskbar ? " 7" : "") +
                        (a.startMenu ? " X" : "") + (a.alternate.empty() ? "" : " alt " + a.alternate));
    return lines;
}

TEST(PinPlanTest, BeforeTheRunTheInstalledPinsGo) {
    // The new list keeps A.lnk in both places, yet it is still unpinned, and the alternate comes
    // from the old line since the new one has none. B.lnk names no place and C.lnk has no fields
    // after its path, so neither gives an action.
    EXPECT_EQ(Describe(PlanPinActions(false, Lines({"C:\\A.lnk|7X|C:\\a.exe", "C:\\B.lnk||", "C:\\C.lnk"}),
                                      Lines({"C:\\A.lnk|7X|"}))),
              std::vector<std::string>{"unpin C:\\A.lnk 7 X alt C:\\a.exe"});
}

TEST(PinPlanTest, AfterTheRunOnlyTheDifferencesChange) {
    const StringList oldList = Lines({"C:\\Same.lnk|7X|", "C:\\Gone.lnk|X|", "C:\\Part.lnk|7X|"});
    const StringList newList = Lines({"c:\\same.LNK|X7|", "C:\\New.lnk|7|", "C:\\Part.lnk|X|", "C:\\None.lnk||"});
    // Same.lnk differs only in letter case and in X7 for 7X, so nothing is done for it. Part.lnk
    // goes from 7X to X and loses just the 7. The comparison depends on order: the pin comes
    // first, then the unpins as the old list has them.
    EXPECT_EQ(Describe(PlanPinActions(true, oldList, newList)),
              (std::vector<std::string>{"pin C:\\New.lnk 7", "unpin C:\\Gone.lnk X", "unpin C:\\Part.lnk 7"}));
    // After a run the old list is empty: every new pin is made.
    EXPECT_EQ(Describe(PlanPinActions(true, StringList(true), newList)),
              (std::vector<std::string>{"pin c:\\same.LNK 7 X", "pin C:\\New.lnk 7", "pin C:\\Part.lnk X"}));
}

TEST(PinPlanTest, ApplyPinListsHandsEachActionToTheShell) {
    std::vector<PinAction> done;
    // The callback holds done by reference, so the links are reset before done goes out of scope.
    PinningLinks().pinFile = [&](const PinAction& action) {
        done.push_back(action);
        return std::string();
    };
    ApplyPinLists(true, StringList(true), Lines({"C:\\A.lnk|X|C:\\a.exe"}));
    ResetPinningLinks();
    EXPECT_EQ(Describe(done), std::vector<std::string>{"pin C:\\A.lnk X alt C:\\a.exe"});
}

TEST(PinVerbTest, CaptionsMatchIgnoringCaseAndThenAccelerators) {
    PinningLinks().captions = [](bool pin, bool taskbar) {
        // The unpin caption is given for either place. The taskbar has two pin captions, and a
        // verb needs to match just one of them.
        if (!pin) return std::vector<std::string>{"Unpin from Tas&kbar"};
        return taskbar ? std::vector<std::string>{"An die Tas&kleiste anheften", "Pin to Taskbar"}
                       : std::vector<std::string>{"Pin to Start Men&u"};
    };
    EXPECT_TRUE(IsPinVerb("pin to taskbar", true, true));
    // The verb carries an accelerator the caption lacks: found on the second pass.
    EXPECT_TRUE(IsPinVerb("Pin to Tas&kbar", true, true));
    EXPECT_TRUE(IsPinVerb("An die Taskleiste anheften", true, true));
    EXPECT_TRUE(IsPinVerb("Pin to Start Menu", true, false));
    // A caption counts only for the place and direction asked about: the same text is no
    // Start-menu verb and no unpin verb.
    EXPECT_FALSE(IsPinVerb("Pin to Taskbar", true, false));
    EXPECT_FALSE(IsPinVerb("Pin to Taskbar", false, true));
    EXPECT_FALSE(IsPinVerb("", true, true));
    ResetPinningLinks();
}

// A shell whose files offer the given verb captions; invoked verbs are recorded as "file: caption".
class FakeShell {
public:
    // The second callback holds the this pointer, so the object must not be moved or copied and
    // has to outlive the PinFile calls made with it.
    FakeShell() {
        PinningLinks().captions = [](bool pin, bool taskbar) {
            if (taskbar) return std::vector<std::string>{pin ? "Pin to Taskbar" : "Unpin from Taskbar"};
            return std::vector<std::string>{pin ? "Pin to Start Menu" : "Unpin from Start Menu"};
        };
        PinningLinks().fileVerbs = [this](const std::string& path) -> std::unique_ptr<ShellVerbs> {
            // The lookup uses the bare file name in exact letter case, so tests need not know the
            // temporary folder. A file that is not listed gives null, not an empty verb list.
            auto found = verbs.find(ExtractFileName(path));
            if (found == verbs.end()) return nullptr;
            return std::make_unique<Verbs>(*this, ExtractFileName(path), found->second);
        };
    }
    // Also drops the OS identity that tests override after making the shell. As a destructor it
    // runs even when an ASSERT leaves the test early.
    ~FakeShell() {
        ResetPinningLinks();
        ResetOsIdentity();
    }

    std::map<std::string, std::vector<std::string>> verbs;
    std::vector<std::string> invoked;
    // Called for every invoked verb, as the shell's own work.
    std::function<void(const std::string& file, const std::string& caption)> onInvoke;

private:
    class Verbs : public ShellVerbs {
    public:
        Verbs(FakeShell& shell, std::string file, std::vector<std::string> names)
            : shell_(shell), file_(std::move(file)), names_(std::move(names)) {}
        long Count() override { return static_cast<long>(names_.size()); }
        std::string Name(long index) override { return names_[index]; }
        // The verb is recorded first; onInvoke then plays its effect on disk.
        void Invoke(long index) override {
            shell_.invoked.push_back(file_ + ": " + names_[index]);
            if (shell_.onInvoke) shell_.onInvoke(file_, names_[index]);
        }

    private:
        FakeShell& shell_;
        std::string file_;
        std::vector<std::string> names_;
    };
};

OsIdentity Windows(uint32_t major, uint32_t minor) {
    OsIdentity os;
    os.major = major;
    os.minor = minor;
    return os;
}

TEST(PinFileTest, TheVerbsOfThePlacesTheSystemHasAreInvoked) {
    // The taskbar has an unpin verb here but the Start menu has none, so the unpin case asks for
    // both places and expects one invoked verb.
    const std::vector<std::string> english = {"&Open", "Pin to Tas&kbar", "Pin to Start Men&u", "Unpin from Tas&kbar"};
    const struct Case {
        const char* name;
        OsIdentity os;
        bool taskbar, startMenu, pin;
        std::vector<std::string> verbs;
        std::vector<std::string> invoked;
    } cases[] = {
        {"Windows 7, both places", Windows(6, 1), true, true, true, english,
         {"a.lnk: Pin to Tas&kbar", "a.lnk: Pin to Start Men&u"}},
        {"Windows 7, taskbar only", Windows(6, 1), true, false, true, english, {"a.lnk: Pin to Tas&kbar"}},
        {"Windows 7, unpin", Windows(6, 1), true, true, false, english, {"a.lnk: Unpin from Tas&kbar"}},
        {"Vista pins no taskbar", Windows(6, 0), true, true, true, english, {"a.lnk: Pin to Start Men&u"}},
        {"XP pins no taskbar", Windows(5, 1), true, true, true, english, {"a.lnk: Pin to Start Men&u"}},
        {"Windows 2000 pins nothing", Windows(5, 0), true, true, true, english, {}},
        {"no pin verb, no alternate", Windows(6, 1), true, true, true, {"&Open", "Properties"}, {}},
    };
    TempFolder folder("kvtpinverbs");
    WriteFileBytes(folder / "a.lnk", "link");
    for (const Case& c : cases) {
        // A new shell per case starts with nothing recorded, and its destructor takes back the OS
        // override before the next case.
        FakeShell shell;
        OverrideOsIdentity(c.os);
        shell.verbs["a.lnk"] = c.verbs;
        // The result is empty even where the system lacks the place or the file offers no pin
        // verb: without an alternate, that is not reported.
        EXPECT_EQ(PinFile(folder / "a.lnk", "", c.taskbar, c.startMenu, c.pin), "") << c.name;
        EXPECT_EQ(shell.invoked, c.invoked) << c.name;
    }
}

std::string QuickLaunchFolder() {
    char appData[MAX_PATH] = {};
    DWORD size = sizeof appData;
    // If the value is missing, appData stays empty and the path has no drive part. The caller
    // looks for ":\" to catch this before any file is written.
    RegGetValueA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData",
                 RRF_RT_REG_SZ, nullptr, appData, &size);
    return std::string(appData) + "\\Microsoft\\Internet Explorer\\Quick Launch\\";
}

TEST(PinFileTest, WithoutAPinVerbTheAlternateIsPinnedUnderTheFirstFilesName) {
    const std::string pinned = QuickLaunchFolder() + "User Pinned\\TaskBar\\";
    ASSERT_NE(pinned.find(":\\"), std::string::npos) << "no AppData folder in this prefix";
    TempFolder folder("kvtpinalt");
    WriteFileBytes(folder / "Probe.lnk", "link");
    WriteFileBytes(folder / "runner.exe", "program");
    FakeShell shell;
    OverrideOsIdentity(Windows(6, 1));
    shell.verbs["Probe.lnk"] = {"&Open", "Pin to Start Men&u"};
    shell.verbs["runner.exe"] = {"&Open", "Pin to Tas&kbar"};
    // The shell names the item it pins to the taskbar after the file it was given.
    shell.onInvoke = [&](const std::string& file, const std::string& caption) {
        if (caption == "Pin to Tas&kbar") WriteFileBytes(pinned + ExtractFileNameNoExt(file) + ".lnk", "pinned");
    };
    // Probe.lnk lacks a taskbar verb, so the taskbar pin is made on runner.exe instead. The answer
    // is FAIL although a verb was invoked for both places.
    EXPECT_EQ(PinFile(folder / "Probe.lnk", folder / "runner.exe", true, true, true), "FAIL");
    EXPECT_EQ(shell.invoked, (std::vector<std::string>{"Probe.lnk: Pin to Start Men&u", "runner.exe: Pin to Tas&kbar"}));
    // The fake shell wrote runner.lnk, so finding only Probe.lnk shows that PinFile renamed the
    // pinned item after the first file.
    EXPECT_TRUE(PathExists(pinned + "Probe.lnk"));
    EXPECT_FALSE(PathExists(pinned + "runner.lnk"));
    // The pinned folder lies in the user's profile, outside TempFolder, so this file has to be
    // removed by hand.
    DeleteFileA((pinned + "Probe.lnk").c_str());
}

TEST(PinFileTest, AFileThatIsNotThereIsReported) {
    TempFolder folder("kvtpin");
    EXPECT_EQ(PinFile(folder / "missing.lnk", folder / "also missing.exe", true, true, true), "FILE");
}

} // namespace
