// Taskbar and Start-menu pins: which pins a run makes and takes away, and how verb captions are matched.
// Wine's shell has no pin captions: they are given here as the system's resource files would give them.
#include "base/string_list.h"
#include "services/pinning.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kvt::test;

StringList Lines(std::initializer_list<const char*> lines) {
    StringList list(true);
    for (const char* line : lines) list.Add(line);
    return list;
}

std::vector<std::string> Describe(const std::vector<PinAction>& actions) {
    std::vector<std::string> lines;
    for (const PinAction& a : actions)
        lines.push_back(std::string(a.pin ? "pin " : "unpin ") + a.path + (a.taskbar ? " 7" : "") +
                        (a.startMenu ? " X" : "") + (a.alternate.empty() ? "" : " alt " + a.alternate));
    return lines;
}

TEST(PinPlanTest, BeforeTheRunTheInstalledPinsGo) {
    EXPECT_EQ(Describe(PlanPinActions(false, Lines({"C:\\A.lnk|7X|C:\\a.exe", "C:\\B.lnk||", "C:\\C.lnk"}),
                                      Lines({"C:\\A.lnk|7X|"}))),
              std::vector<std::string>{"unpin C:\\A.lnk 7 X alt C:\\a.exe"});
}

TEST(PinPlanTest, AfterTheRunOnlyTheDifferencesChange) {
    const StringList oldList = Lines({"C:\\Same.lnk|7X|", "C:\\Gone.lnk|X|", "C:\\Part.lnk|7X|"});
    const StringList newList = Lines({"c:\\same.LNK|X7|", "C:\\New.lnk|7|", "C:\\Part.lnk|X|", "C:\\None.lnk||"});
    EXPECT_EQ(Describe(PlanPinActions(true, oldList, newList)),
              (std::vector<std::string>{"pin C:\\New.lnk 7", "unpin C:\\Gone.lnk X", "unpin C:\\Part.lnk 7"}));
    // After a run the old list is empty: every new pin is made.
    EXPECT_EQ(Describe(PlanPinActions(true, StringList(true), newList)),
              (std::vector<std::string>{"pin c:\\same.LNK 7 X", "pin C:\\New.lnk 7", "pin C:\\Part.lnk X"}));
}

TEST(PinPlanTest, ApplyPinListsHandsEachActionToTheShell) {
    std::vector<PinAction> done;
    PinningHooks().pinFile = [&](const PinAction& action) {
        done.push_back(action);
        return std::string();
    };
    ApplyPinLists(true, StringList(true), Lines({"C:\\A.lnk|X|C:\\a.exe"}));
    ResetPinningHooks();
    EXPECT_EQ(Describe(done), std::vector<std::string>{"pin C:\\A.lnk X alt C:\\a.exe"});
}

TEST(PinVerbTest, CaptionsMatchIgnoringCaseAndThenAccelerators) {
    PinningHooks().captions = [](bool pin, bool taskbar) {
        if (!pin) return std::vector<std::string>{"Unpin from Tas&kbar"};
        return taskbar ? std::vector<std::string>{"An die Tas&kleiste anheften", "Pin to Taskbar"}
                       : std::vector<std::string>{"Pin to Start Men&u"};
    };
    EXPECT_TRUE(IsPinVerb("pin to taskbar", true, true));
    // The verb carries an accelerator the caption lacks: found on the second pass.
    EXPECT_TRUE(IsPinVerb("Pin to Tas&kbar", true, true));
    EXPECT_TRUE(IsPinVerb("An die Taskleiste anheften", true, true));
    EXPECT_TRUE(IsPinVerb("Pin to Start Menu", true, false));
    EXPECT_FALSE(IsPinVerb("Pin to Taskbar", true, false));
    EXPECT_FALSE(IsPinVerb("Pin to Taskbar", false, true));
    EXPECT_FALSE(IsPinVerb("", true, true));
    ResetPinningHooks();
}

TEST(PinFileTest, AFileThatIsNotThereIsReported) {
    TempFolder folder("kvtpin");
    EXPECT_EQ(PinFile(folder / "missing.lnk", folder / "also missing.exe", true, true, true), "FILE");
}

} // namespace
