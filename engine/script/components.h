// The product's components (features): the process-wide lists the component statements change, the
// bootstrap and the instance data file keep between runs and the wizard shows as a tree or check list,
// with the size and free-space figures shown beside them. Used from the main thread only.
#pragma once

#include "base/string_list.h"
#include "base/text_compare.h"

#include <cstdint>
#include <string>
#include <vector>

// The lists belong to the script engine's state, the sizes to the compiled script's sections that fill
// them; this is the one view through which the component code reaches them.
struct ComponentLists {
    // A sub-component's name is the backslash path of its parents and itself: Tools\Editor.
    StringList& ComponentNames;
    // Parallel to ComponentNames: "TRUE" (selected) or "FALSE"; empty until the component is defined.
    StringList& ComponentStates;
    // Parallel to ComponentNames as far as it reaches.
    StringList& ComponentDescriptions;
    // Name and size lines alternating; the size is the decimal byte count.
    StringList& ComponentSizes;
    StringList& DeletedComponents;
    StringList& HiddenComponents;
    StringList& LockedComponents;
    // Bytes of the components that were installed before this run.
    int64_t& InstalledSize;
};
ComponentLists Components();

// Defined by the run start, kept in the lists, never shown.
inline constexpr const char* kPredefinedComponent = "QORN-PREDEF-COMPONENT";

// Component names compare as the user's locale does, ignoring letter case.
bool SameComponentName(const std::string& a, const std::string& b);
// Parent paths of a name, nearest first: Tools\Editor\Help gives Tools\Editor, then Tools.
std::vector<std::string> ComponentParentPaths(const std::string& name);

int ComponentIndex(const std::string& name);
bool ComponentExists(const std::string& name);
bool IsComponentDeleted(const std::string& name);
bool InHiddenComponents(const std::string& name);
bool IsComponentHidden(const std::string& name);
bool InLockedComponents(const std::string& name);
bool IsComponentLocked(const std::string& name);

void DefineComponent(const std::string& name, const std::string& description, bool selected);
void SetComponentState(const std::string& name, bool selected);
void SetComponentStateAt(int index, bool selected);
bool GetComponentState(const std::string& name);
// Sizes stay: they come from the compiled script and must survive a reset of the other lists.
void ClearComponents();
int64_t GetComponentSize(const std::string& name);
// The size list holds a pair for this name (looked up among the name lines only).
bool HasComponentSize(const std::string& name);
std::string GetComponentDescription(const std::string& name);

// Free bytes on the drive of the expanded TARGETDIR; -1 when TARGETDIR is empty.
int64_t GetSpaceAvailable();
// Selected, not deleted components minus what is installed already; may be negative.
int64_t GetSpaceRequired();
int64_t GetSpaceRemaining();

// "1,048,575 bytes", "4,882 KB", "3,072 MB"; negative counts are always shown in bytes.
std::string FormatByteSize(int64_t bytes);
std::string FormatSpaceAvailable();
std::string FormatSpaceRequired();
std::string FormatSpaceRemaining();
std::string FormatComponentSize(const std::string& name);

// What the component code needs of a feature tree view. Node 0 stands for the tree's root.
class ComponentTreeView {
public:
    using Node = intptr_t;
    virtual ~ComponentTreeView() = default;
    virtual void Clear() = 0;
    virtual std::vector<Node> Children(Node parent) const = 0;
    virtual std::string NodeText(Node node) const = 0;
    virtual Node AddNode(Node parent, const std::string& text) = 0;
    virtual void SetNodeImages(Node node, int imageIndex, int selectedIndex) = 0;
    virtual void SetNodeData(Node node, intptr_t data) = 0;
};

// What the component code needs of a check list box.
class ComponentCheckListView {
public:
    virtual ~ComponentCheckListView() = default;
    virtual void Clear() = 0;
    virtual void AddItem(const std::string& text, bool checked) = 0;
    virtual int Count() const = 0;
    virtual std::string ItemText(int index) const = 0;
    virtual bool Checked(int index) const = 0;
    virtual void SetChecked(int index, bool checked) = 0;
};

// Visible components as nodes: image 1 when selected, 0 otherwise; data is the component's index + 1.
void FillComponentTree(ComponentTreeView& tree);
// Visible top-level components as items, checked when selected.
void FillComponentCheckList(ComponentCheckListView& box);
// Each item's mark becomes the state of its component and of that component's sub-components, unless
// they are locked; a top-level item then shows the state of the last component it reached.
void ApplyComponentChecks(ComponentCheckListView& box);
