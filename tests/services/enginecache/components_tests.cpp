/*
 * Checks how the setup's component lists drive selection states, sizes, disk space figures and the
 * two selection views. The fixture's tests work on the global Components(), where names, states
 * and descriptions match by position, while sizes stand in a separate list of alternating name and
 * size lines. A test fills these lists directly or through DefineComponent, calls the code and
 * often compares the raw lines, so spelling and order count. FakeTree and FakeCheckList take the
 * place of the real views: the code fills them, a test changes check marks, and
 * ApplyComponentChecks carries the marks back into the states.
 */
#include "script/components.h"

#include "script/variables.h"
#include "base/message_table.h"
#include "base/path_utils.h"
#include "test_support.h"

#include "cache_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>

using namespace kvt::test;

namespace {

// ClearComponents leaves the sizes in place, so they are emptied here by hand; otherwise the sizes
// of one test would count in the next.
void ResetComponents() {
    ClearComponents();
    Components().ComponentSizes.Clear();
    Components().InstalledSize = 0;
}

// Resets on both sides, since Components() is shared by the whole test program: before, against
// what earlier tests left, and after, for those that follow.
class ComponentsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetComponents(); }
    void TearDown() override { ResetComponents(); }
};

// A tree view in memory: nodes in creation order, 0 is the root.
class FakeTree : public ComponentTreeView {
public:
    struct Entry {
        Node parent = 0;
        std::string text;
        int image = -1;
        int selected = -1;
        intptr_t data = 0;
    };
    std::vector<Entry> nodes;  // node id = position + 1

    void Clear() override { nodes.clear(); }
    std::vector<Node> Children(Node parent) const override {
        std::vector<Node> result;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].parent == parent) result.push_back(static_cast<Node>(i + 1));
        return result;
    }
    std::string NodeText(Node node) const override { return at(node).text; }
    Node AddNode(Node parent, const std::string& text) override {
        nodes.push_back({parent, text});
        // The new size is the id of the node just added, as ids are positions plus one: the first
        // node gets 1, and 0 stays free for the root.
        return static_cast<Node>(nodes.size());
    }
    void SetNodeImages(Node node, int image, int selected) override {
        at(node).image = image;
        at(node).selected = selected;
    }
    void SetNodeData(Node node, intptr_t data) override { at(node).data = data; }

    // Node 0 has no entry: 0 - 1 becomes a huge index and at() throws std::out_of_range, as it
    // does for an unknown id.
    const Entry& at(Node node) const { return nodes.at(static_cast<size_t>(node - 1)); }
    Entry& at(Node node) { return nodes.at(static_cast<size_t>(node - 1)); }
    // "parent/child" paths of every node with its data, to compare whole trees at once.
    std::map<std::string, intptr_t> Shape() const {
        std::map<std::string, intptr_t> shape;
        for (size_t i = 0; i < nodes.size(); ++i) shape[PathOf(static_cast<Node>(i + 1))] = nodes[i].data;
        return shape;
    }
    // Climbs through the parents until 0. Parts are joined with a slash while component names use
    // a backslash, so "Tools\Editor" is found as "Tools/Editor".
    std::string PathOf(Node node) const {
        const Entry& entry = at(node);
        return entry.parent ? PathOf(entry.parent) + "/" + entry.text : entry.text;
    }
};

class FakeCheckList : public ComponentCheckListView {
public:
    std::vector<std::pair<std::string, bool>> items;
    void Clear() override { items.clear(); }
    void AddItem(const std::string& text, bool checked) override { items.emplace_back(text, checked); }
    int Count() const override { return static_cast<int>(items.size()); }
    std::string ItemText(int index) const override { return items.at(static_cast<size_t>(index)).first; }
    bool Checked(int index) const override { return items.at(static_cast<size_t>(index)).second; }
    void SetChecked(int index, bool checked) override { items.at(static_cast<size_t>(index)).second = checked; }
};

// Reads the raw state line instead of GetComponentState, which would answer false for a deleted
// component and hide the difference between "true" and "TRUE".
std::string StateOf(const std::string& name) {
    return Components().ComponentStates.At(ComponentIndex(name));
}

} // namespace

TEST(FormatByteSize, PicksTheUnitAndGroupsDigits) {
    // Below 1048576 the size stays in bytes, from there it is in KB and from 1073741824 in MB,
    // with the fraction cut off: 5000000 / 1024 = 4882.8 gives 4,882 KB. Negative sizes stay in
    // bytes whatever their amount. The lowest int64_t matters because its positive counterpart
    // does not fit the type.
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {1000, "1,000 bytes"},
        {1048575, "1,048,575 bytes"},
        {1048576, "1,024 KB"},
        {5000000, "4,882 KB"},
        {1073741823, "1,048,575 KB"},
        {1073741824, "1,024 MB"},
        {3221225472LL, "3,072 MB"},
        {std::numeric_limits<int64_t>::max(), "8,796,093,022,207 MB"},
        {-1, "-1 bytes"},
        {-999, "-999 bytes"},
        {-5000000, "-5,000,000 bytes"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, FormatByteSize(c.bytes)) << c.bytes;
}

TEST(FormatByteSize, UnitsFollowTheLanguageOfTheMessageTable) {
    SetupMessages[6] = "Byte";
    SetupMessages[7] = "kB";
    SetupMessages[8] = "MiB";
    EXPECT_EQ("-12 Byte", FormatByteSize(-12));
    EXPECT_EQ("2,048 kB", FormatByteSize(2097152));
    EXPECT_EQ("2,048 MiB", FormatByteSize(2147483648LL));
    // The table is shared, so the units at 6, 7 and 8 must be put back for later tests; the check
    // after it proves that the default is in force again.
    ResetSetupMessages();
    EXPECT_EQ("12 bytes", FormatByteSize(12));
}

TEST_F(ComponentsTest, HiddenAndLockedReachSubComponentsButTheListTestsOnlyTheNameItself) {
    DefineComponent("Tools", "", true);
    DefineComponent("Tools\\Editor", "", true);
    DefineComponent("Tools\\Editor\\Help", "", true);
    DefineComponent("ToolsExtra", "", true);
    // The lists name Editor and Tools in other letter case. Hiding Editor also hides Help below it
    // but not Tools above it, and ToolsExtra merely begins with the same letters as Tools, so the
    // lock does not reach it.
    Fill(Components().HiddenComponents, Lines{"tools\\EDITOR"});
    Fill(Components().LockedComponents, Lines{"TOOLS"});

    struct Case {
        const char* name;
        bool inHidden, hidden, inLocked, locked;
    } cases[] = {
        {"Tools", false, false, true, true},
        {"Tools\\Editor", true, true, false, true},
        {"Tools\\Editor\\Help", false, true, false, true},
        {"ToolsExtra", false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.inHidden, InHiddenComponents(c.name)) << c.name;
        EXPECT_EQ(c.hidden, IsComponentHidden(c.name)) << c.name;
        EXPECT_EQ(c.inLocked, InLockedComponents(c.name)) << c.name;
        EXPECT_EQ(c.locked, IsComponentLocked(c.name)) << c.name;
    }
    // The nearest parent comes first, the name itself is left out and a closing backslash adds no
    // part.
    EXPECT_EQ((std::vector<std::string>{"Tools\\Editor", "Tools"}), ComponentParentPaths("Tools\\Editor\\Help\\"));
    EXPECT_TRUE(ComponentParentPaths("Tools").empty());
}

TEST_F(ComponentsTest, DefiningADeletedComponentBringsItBackWithItsStateAndANewDescription) {
    DefineComponent("Docs", "old", false);
    Fill(Components().DeletedComponents, Lines{"Other", "DOCS", "docs"});
    EXPECT_FALSE(GetComponentState("Docs"));
    EXPECT_TRUE(IsComponentDeleted("Docs"));

    // The component exists already, so the passed true does not replace its FALSE state, and the
    // first spelling of the name stays. What changes are the description and the list of deleted
    // names.
    DefineComponent("docs", "new", true);

    EXPECT_EQ((Lines{"Other", "docs"}), Components().DeletedComponents.Lines());  // the first match only
    EXPECT_EQ("FALSE", StateOf("Docs"));
    EXPECT_EQ("new", GetComponentDescription("DOCS"));
    EXPECT_EQ((Lines{"Docs"}), Components().ComponentNames.Lines());
    EXPECT_EQ((Lines{"Docs", "0"}), Components().ComponentSizes.Lines());
}

TEST_F(ComponentsTest, DefineFillsAnEmptyStateAndPadsDescriptions) {
    // The lists are filled without descriptions, so defining B at position 1 must first add an
    // empty line for A; otherwise "second" would stand at A's position.
    Fill(Components().ComponentNames, Lines{"A", "B"});
    Fill(Components().ComponentStates, Lines{"", ""});
    Fill(Components().ComponentSizes, Lines{"b", "700"});
    DefineComponent("B", "second", true);
    EXPECT_EQ((Lines{"", "TRUE"}), Components().ComponentStates.Lines());
    EXPECT_EQ((Lines{"", "second"}), Components().ComponentDescriptions.Lines());
    EXPECT_EQ((Lines{"b", "700"}), Components().ComponentSizes.Lines());  // a known size is kept
    EXPECT_EQ("", GetComponentDescription("A"));
    EXPECT_EQ("", GetComponentDescription("Missing"));
}

TEST_F(ComponentsTest, StatesFollowTheTruthTextAndDeletion) {
    Fill(Components().ComponentNames, Lines{"a", "b", "c", "d", "e"});
    // The word true in either letter case and "-1" count as selected, "1" does not. The last one
    // reads TRUE but is deleted, which wins.
    Fill(Components().ComponentStates, Lines{"true", "-1", "1", "FALSE", "TRUE"});
    Fill(Components().DeletedComponents, Lines{"E"});
    EXPECT_TRUE(GetComponentState("A"));
    EXPECT_TRUE(GetComponentState("b"));
    EXPECT_FALSE(GetComponentState("c"));
    EXPECT_FALSE(GetComponentState("d"));
    EXPECT_FALSE(GetComponentState("e"));
    EXPECT_FALSE(GetComponentState("missing"));

    SetComponentState("D", true);
    // Setting an unknown name is ignored: no state and no name is added, so the two lists keep the
    // same length.
    SetComponentState("missing", true);
    EXPECT_EQ((Lines{"true", "-1", "1", "TRUE", "TRUE"}), Components().ComponentStates.Lines());
    EXPECT_EQ((Lines{"a", "b", "c", "d", "e"}), Components().ComponentNames.Lines());
}

TEST_F(ComponentsTest, SizesAreLookedUpByNameLinesOnly) {
    // The size of "Big" reads like the name "100"; the name "100" has its own size.
    Fill(Components().ComponentSizes, Lines{"Big", "100", "100", "5", "Broken", "12abc", "Neg", "-40"});
    // Names stand on every other line, so "5", which occurs as a size only, is not found and gives
    // 0. A size that is not wholly a number counts as 0, not as 12, while a negative one is
    // returned as it stands.
    struct Case {
        const char* name;
        int64_t size;
    } cases[] = {{"big", 100}, {"100", 5}, {"5", 0}, {"Broken", 0}, {"Neg", -40}, {"Missing", 0}};
    for (const auto& c : cases) EXPECT_EQ(c.size, GetComponentSize(c.name)) << c.name;
    EXPECT_EQ("100 bytes", FormatComponentSize("big"));
}

TEST_F(ComponentsTest, ClearKeepsTheSizesOfTheCompiledScript) {
    Fill(Components().ComponentSizes, Lines{"App", "2048"});
    DefineComponent("App", "application", true);
    Fill(Components().HiddenComponents, Lines{"App"});
    ClearComponents();
    EXPECT_TRUE(Components().ComponentNames.Empty());
    EXPECT_TRUE(Components().ComponentStates.Empty());
    EXPECT_TRUE(Components().ComponentDescriptions.Empty());
    EXPECT_TRUE(Components().HiddenComponents.Empty());
    EXPECT_EQ((Lines{"App", "2048"}), Components().ComponentSizes.Lines());
}

TEST_F(ComponentsTest, SpaceRequiredCountsSelectedLiveComponentsMinusWhatIsInstalled) {
    Fill(Components().ComponentSizes, Lines{"A", "1000", "B", "300", "C", "50", "D", "7"});
    DefineComponent("A", "", true);
    DefineComponent("B", "", true);
    DefineComponent("C", "", false);
    DefineComponent("D", "", true);
    Fill(Components().DeletedComponents, Lines{"D"});
    // A and B count, 1000 + 300; C is not selected and D is deleted.
    EXPECT_EQ(1300, GetSpaceRequired());
    Components().InstalledSize = 2000;
    // 1300 - 2000: the result goes below zero when less is selected than is installed.
    EXPECT_EQ(-700, GetSpaceRequired());
    EXPECT_EQ("-700 bytes", FormatSpaceRequired());
}

TEST_F(ComponentsTest, CheckListShowsVisibleTopLevelComponentsOnly) {
    DefineComponent(kPredefinedComponent, "", true);
    DefineComponent("Tools", "", true);
    DefineComponent("Tools\\Editor", "", true);
    DefineComponent("Docs", "", false);
    DefineComponent("Gone", "", true);
    DefineComponent("Secret", "", true);
    Fill(Components().DeletedComponents, Lines{"gone"});
    Fill(Components().HiddenComponents, Lines{"SECRET"});
    // Position 1 is Tools, behind the predefined component. GetComponentState would take "true" as
    // selected, the check list does not.
    Components().ComponentStates.Set(1, "true");  // only exactly "TRUE" shows as checked

    FakeCheckList box;
    box.items = {{"stale", true}};
    FillComponentCheckList(box);

    EXPECT_EQ((std::vector<std::pair<std::string, bool>>{{"Tools", false}, {"Docs", false}}), box.items);
}

TEST_F(ComponentsTest, UncheckingAnItemChangesItsComponentAndSubComponentsButNotLookAlikesOrLockedOnes) {
    DefineComponent("Tools", "", true);
    DefineComponent("Tools\\Editor", "", true);
    DefineComponent("ToolsExtra", "", true);
    DefineComponent("Tools\\Locked", "", true);
    DefineComponent("Docs", "", false);
    Fill(Components().LockedComponents, Lines{"tools\\locked"});

    FakeCheckList box;
    FillComponentCheckList(box);
    // The items are Tools, ToolsExtra and Docs; the two parts of Tools have no item and can change
    // through Tools alone.
    ASSERT_EQ(3, box.Count());
    box.SetChecked(0, false);  // Tools
    box.SetChecked(2, true);   // Docs
    // Each item's mark goes to its component and to the names that continue it after a backslash,
    // apart from locked ones. The marks are then set again from the states.
    ApplyComponentChecks(box);

    EXPECT_EQ("FALSE", StateOf("Tools"));
    EXPECT_EQ("FALSE", StateOf("Tools\\Editor"));
    EXPECT_EQ("TRUE", StateOf("ToolsExtra"));
    EXPECT_EQ("TRUE", StateOf("Tools\\Locked"));
    EXPECT_EQ("TRUE", StateOf("Docs"));
    // The item shows the state of the last component it reached: the locked one kept "TRUE".
    EXPECT_TRUE(box.Checked(0));
    EXPECT_TRUE(box.Checked(1));
    EXPECT_TRUE(box.Checked(2));
}

TEST_F(ComponentsTest, ALockedTopLevelItemKeepsItsComponentAndShowsItsState) {
    DefineComponent("Core", "", true);
    DefineComponent("Core\\Part", "", true);
    Fill(Components().LockedComponents, Lines{"Core"});
    FakeCheckList box;
    FillComponentCheckList(box);
    box.SetChecked(0, false);
    // The lock on Core covers Core\Part too, so the cleared mark reaches neither, and the item is
    // checked again from the unchanged state.
    ApplyComponentChecks(box);
    EXPECT_EQ("TRUE", StateOf("Core"));
    EXPECT_EQ("TRUE", StateOf("Core\\Part"));
    EXPECT_TRUE(box.Checked(0));
}

TEST_F(ComponentsTest, TreePlacesSubComponentsUnderTheirParents) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> hidden;
        std::map<std::string, intptr_t> shape;  // node path -> data (component index + 1, 0 for none)
    } cases[] = {
        {{"Tools", "Tools\\Editor"}, {}, {{"Tools", 1}, {"Tools/Editor", 2}}},
        {{"Tools\\Editor"}, {}, {{"Tools", 0}, {"Tools/Editor", 1}}},
        {{"Tools", "tools\\Editor"}, {}, {{"Tools", 1}, {"Tools/Editor", 2}}},
        // A name's first part joins the first node of that text at any depth, in tree order.
        {{"A\\Tools", "B\\Docs", "Docs\\Help"}, {}, {{"A", 0}, {"A/Tools", 1}, {"B", 0}, {"B/Docs", 2}, {"B/Docs/Help", 3}}},
        {{"A\\Tools", "Tools\\Editor"}, {}, {{"A", 0}, {"A/Tools", 1}, {"A/Tools/Editor", 2}}},
        // Only the first part looks everywhere: a later part is a child of the node before it.
        {{"A\\Editor", "Tools\\Editor"}, {}, {{"A", 0}, {"A/Editor", 1}, {"Tools", 0}, {"Tools/Editor", 2}}},
        {{"Tools", "Tools\\Editor", "Tools\\Editor\\Help", "Docs"}, {"tools\\editor"}, {{"Tools", 1}, {"Docs", 4}}},
        {{kPredefinedComponent, "Gone", "App"}, {}, {{"App", 3}}},
    };
    for (const auto& c : cases) {
        // The fixture resets once per test, not per case; without this the components of the case
        // before would appear in the tree.
        ResetComponents();
        for (const auto& name : c.names) DefineComponent(name, "", true);
        Fill(Components().HiddenComponents, c.hidden);
        // Matches a component of the last case alone. There App gets data 3, since the predefined
        // component and Gone keep positions 0 and 1 although they have no node.
        Fill(Components().DeletedComponents, Lines{"GONE"});
        FakeTree tree;
        tree.AddNode(0, "stale");
        FillComponentTree(tree);
        EXPECT_EQ(c.shape, tree.Shape()) << c.names.front();
    }
}

TEST_F(ComponentsTest, TreeImagesShowExactlyTrueAsSelected) {
    Fill(Components().ComponentNames, Lines{"On", "Lower", "Off"});
    Fill(Components().ComponentStates, Lines{"TRUE", "true", "FALSE"});
    FakeTree tree;
    FillComponentTree(tree);
    ASSERT_EQ(3u, tree.nodes.size());
    EXPECT_EQ(1, tree.nodes[0].image);
    EXPECT_EQ(1, tree.nodes[0].selected);
    EXPECT_EQ(0, tree.nodes[1].image);
    EXPECT_EQ(0, tree.nodes[2].selected);
}

TEST_F(ComponentsTest, SpaceAvailableIsMeasuredOnTheDriveOfTheExpandedTargetFolder) {
    ClearVariables();
    // With no target folder set, the result is -1, and it is printed like any other number.
    EXPECT_EQ(-1, GetSpaceAvailable());
    EXPECT_EQ("-1 bytes", FormatSpaceAvailable());

    kvt::test::TempFolder folder("kvtspace");
    SetVariable("BASE", folder.path(), "Test");
    // The value holds a variable, which has to be expanded before the drive can be found. The App
    // folder is not created here, so the measuring must do without it.
    SetVariable("TARGETDIR", "$BASE$App\\", "Test");
    int64_t available = GetSpaceAvailable();
    EXPECT_GT(available, 0);
    // Free space moves while other programs write to the same disk: compare within a margin.
    const int64_t margin = 256 * 1048576LL;
    EXPECT_NEAR(static_cast<double>(DiskFreeBytes(folder.path())), static_cast<double>(available),
                static_cast<double>(margin));

    Fill(Components().ComponentSizes, {"Big", "1073741824"});
    DefineComponent("Big", "", true);
    // Remaining is available minus required; InstalledSize is 0 after the reset, so the whole
    // 1073741824 bytes are taken off.
    int64_t remaining = GetSpaceRemaining();
    EXPECT_NEAR(static_cast<double>(available - 1073741824), static_cast<double>(remaining),
                static_cast<double>(margin));
    // The fixture does not reset variables, so TARGETDIR and BASE would stay set for later tests.
    ClearVariables();
}
