// The feature tree's popup menu on a small tree of defined components: which nodes and components each
// item changes, and that locked sub-features keep their state.
#include "base/message_table.h"
#include "dialogs/feature_tree_popup.h"
#include "script/components.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace dialogs;

namespace {

// The tests drive the popup menu through shared global state: a test puts a node in PopupNode(),
// runs an item by its name, then reads back component states and the image indexes recorded here.
// Nodes link themselves into their parent on construction, so a parent must be built before its
// children. The links are raw pointers and own nothing; the fixture keeps the nodes alive. SetUp
// has to run before each test because components, locks and messages outlive a single test.
class Node : public FeatureNode {
public:
    Node(int data, Node* parent) : data_(data), parent_(parent) {
        if (parent) parent->children_.push_back(this);
    }
    int Data() const override { return data_; }
    void SetImageIndex(int index) override { image_ = index; }
    int ImageIndex() const override { return image_; }
    void SetSelectedIndex(int index) override { selectedImage_ = index; }
    FeatureNode* ParentNode() const override { return parent_; }
    std::vector<FeatureNode*> ChildNodes() const override {
        return std::vector<FeatureNode*>(children_.begin(), children_.end());
    }
    // -1 means no image was ever set, which lets a test tell an untouched node from one switched
    // on or off.
    int image_ = -1, selectedImage_ = -1;

private:
    int data_;
    Node* parent_;
    std::vector<Node*> children_;
};

// Tools, Tools\Editor, Tools\Editor\Help, Tools\Editor\Spell (locked), and a path part "Docs" without a
// component holding Docs\Manual.
class FeaturePopup : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSetupMessages();
        ClearComponents();
        Components().LockedComponents.Clear();
        // Components must exist before Make looks up their indexes. "Docs" itself is left out on
        // purpose, since its node stands for a bare path part.
        for (const char* name : {"Tools", "Tools\\Editor", "Tools\\Editor\\Help", "Tools\\Editor\\Spell", "Docs\\Manual"})
            DefineComponent(name, "", false);
        Components().LockedComponents.Add("Tools\\Editor\\Spell");
        tools = Make("Tools", nullptr);
        editor = Make("Tools\\Editor", tools);
        help = Make("Tools\\Editor\\Help", editor);
        spell = Make("Tools\\Editor\\Spell", editor);
        // Data 0 marks a node without a component.
        keep.push_back(std::make_unique<Node>(0, tools));
        docs = keep.back().get();
        manual = Make("Docs\\Manual", docs);
        PopupNode() = nullptr;
        // The callback captures the fixture, so TearDown must clear it before the fixture is
        // destroyed.
        AfterFeaturePopupChange() = [this](FeatureNode&) { ++refreshes; };
    }
    void TearDown() override {
        PopupNode() = nullptr;
        AfterFeaturePopupChange() = nullptr;
        ClearComponents();
        Components().LockedComponents.Clear();
    }
    Node* Make(const std::string& name, Node* parent) {
        // Data is the component index plus one: index 0 becomes 1 and stays distinct from the 0
        // given to docs.
        keep.push_back(std::make_unique<Node>(ComponentIndex(name) + 1, parent));
        return keep.back().get();
    }
    // Sets states directly by name, locked Spell included, and leaves the node images at -1.
    void SelectAll() {
        for (const char* name : {"Tools", "Tools\\Editor", "Tools\\Editor\\Help", "Tools\\Editor\\Spell", "Docs\\Manual"})
            SetComponentState(name, true);
    }
    // Owns the nodes. Holding them by pointer keeps their addresses valid when the vector grows.
    std::vector<std::unique_ptr<Node>> keep;
    Node *tools, *editor, *help, *spell, *docs, *manual;
    int refreshes = 0;
};

} // namespace

TEST_F(FeaturePopup, InstallThisFeatureOnlySelectsItAndItsAncestorsButNoChild) {
    PopupNode() = help;
    ASSERT_TRUE(RunFeaturePopupItem("InstallComponentOnly1"));
    EXPECT_TRUE(GetComponentState("Tools\\Editor\\Help"));
    EXPECT_TRUE(GetComponentState("Tools\\Editor"));
    EXPECT_TRUE(GetComponentState("Tools"));
    EXPECT_FALSE(GetComponentState("Tools\\Editor\\Spell"));
    EXPECT_EQ(kNodeImageOn, help->image_);
    EXPECT_EQ(kNodeImageOn, help->selectedImage_);
    EXPECT_EQ(kNodeImageOn, tools->image_);

    // The second run adds one refresh, giving 2: the callback fires once per item run, although
    // the first run switched on three components.
    PopupNode() = editor;
    ASSERT_TRUE(RunFeaturePopupItem("InstallComponentOnly1"));
    EXPECT_FALSE(GetComponentState("Tools\\Editor\\Spell"));
    EXPECT_EQ(2, refreshes);
}

TEST_F(FeaturePopup, UnavailableClearsTheFeatureAndItsUnlockedDescendants) {
    // Everything starts selected, so each cleared state below must come from the menu item.
    SelectAll();
    PopupNode() = tools;
    ASSERT_TRUE(RunFeaturePopupItem("Entirefeaturewillbeunavailable1"));
    EXPECT_FALSE(GetComponentState("Tools"));
    EXPECT_FALSE(GetComponentState("Tools\\Editor"));
    EXPECT_FALSE(GetComponentState("Tools\\Editor\\Help"));
    EXPECT_TRUE(GetComponentState("Tools\\Editor\\Spell")) << "a locked feature keeps its state";
    // The locked node's image is not written either, so it still has its initial -1.
    EXPECT_EQ(-1, spell->image_);
    // A path part without a component of its own passes the change on to its children.
    EXPECT_FALSE(GetComponentState("Docs\\Manual"));
    EXPECT_EQ(-1, docs->image_);
    EXPECT_EQ(kNodeImageOff, manual->image_);
}

TEST_F(FeaturePopup, InstallWithSubFeaturesSelectsTheUnlockedSubtreeAndTheAncestors) {
    PopupNode() = editor;
    ASSERT_TRUE(RunFeaturePopupItem("InstallComponentwithSubComponents1"));
    EXPECT_TRUE(GetComponentState("Tools\\Editor"));
    EXPECT_TRUE(GetComponentState("Tools\\Editor\\Help"));
    EXPECT_FALSE(GetComponentState("Tools\\Editor\\Spell"));
    // Tools is switched on as an ancestor, but its other branch, Docs\Manual, stays off.
    EXPECT_TRUE(GetComponentState("Tools"));
    EXPECT_FALSE(GetComponentState("Docs\\Manual"));
}

TEST_F(FeaturePopup, TheMenuShowsTheMessageTextsAndHidesTheTwoOldItems) {
    // Replacing one message changes only the second item's caption among those checked; the first
    // and fourth keep their default texts.
    SetupMessages[93] = "Alles installieren";
    std::vector<FeaturePopupItem> items = FeaturePopupItems();
    ASSERT_EQ(6u, items.size());
    EXPECT_EQ("Will be &installed on local hard drive", items[0].caption);
    EXPECT_EQ("Alles installieren", items[1].caption);
    EXPECT_EQ("Entire feature will be &unavailable", items[3].caption);
    std::vector<std::string> visible;
    for (const FeaturePopupItem& item : items)
        if (item.visible) visible.push_back(item.name);
    // The comparison also fixes the order: four of the six items are visible, in this sequence.
    EXPECT_EQ((std::vector<std::string>{"InstallComponentOnly1", "InstallComponentwithSubComponents1", "N1",
                                        "Entirefeaturewillbeunavailable1"}),
              visible);
}

TEST_F(FeaturePopup, WithoutAPopupNodeNothingChanges) {
    SelectAll();
    // SetUp left PopupNode() null, so the run returns false and the refresh callback is not
    // called.
    EXPECT_FALSE(RunFeaturePopupItem("Entirefeaturewillbeunavailable1"));
    EXPECT_TRUE(GetComponentState("Tools"));
    EXPECT_EQ(0, refreshes);
}
