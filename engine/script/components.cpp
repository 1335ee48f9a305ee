/*
 * Keeps the setup's components in string lists, computes their sizes and disk space, and carries
 * the selection to and from a tree and a check list. Components() hands out references to lists
 * held by the script globals and the script data, so a change made through one call is seen by the
 * next. A component's index in ComponentNames also addresses its state and description, while
 * ComponentSizes holds pairs of lines and the deleted, hidden and locked lists hold plain names.
 * Deleting or hiding is thus a mark in another list, and the indexes of the remaining components
 * do not move.
 */
#include "script/components.h"

#include "script/script_globals.h"
#include "script/variables.h"
#include "script/compiled_script.h"
#include "base/message_table.h"
#include "base/path_utils.h"

#include <windows.h>

#include <charconv>
#include <cstddef>

namespace {

const char* const kTrue = "TRUE";
const char* const kFalse = "FALSE";

const char* StateText(bool selected) { return selected ? kTrue : kFalse; }

bool ContainsName(const StringList& list, const std::string& name) {
    for (const auto& entry : list)
        if (SameComponentName(entry, name)) return true;
    return false;
}

// Sizes are stored as written by the script compiler and the statements; a line that is not a number
// counts as nothing rather than failing a size display.
int64_t ParseSize(const std::string& text) {
    int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a minus but no plus sign, so the plus is skipped here: "+1024" gives
    // 1024.
    if (first != last && *first == '+') ++first;
    auto [end, error] = std::from_chars(first, last, value);
    // The whole text has to be a number that fits: "12 KB", an empty line and an overflowing value
    // all give 0.
    if (error != std::errc() || end != last) return 0;
    return value;
}

// Name lines of the size list sit at even positions; a size that happens to read like a name is no name.
int SizeNameLine(const std::string& name) {
    const auto& sizes = Components().ComponentSizes;
    for (int i = 0; i < sizes.Count(); i += 2)
        if (SameComponentName(sizes[i], name)) return static_cast<int>(i);
    return -1;
}

// Parallel lists may fall short of the names list; they grow with empty lines where a value is stored.
void StoreAt(StringList& list, int index, const std::string& value) {
    while (list.Count() <= index) list.Add("");
    // The list now reaches the index: with one line and index 3, three empty lines were added
    // first.
    list.Set(index, value);
}

// Reading beyond the end gives an empty text and, unlike StoreAt, does not grow the list. The
// index must not be negative.
std::string LineAt(const StringList& list, int index) { return index < list.Count() ? list[index] : std::string(); }

// Adds name and size together, since a single line would shift all later pairs and break the even
// positions. An existing size is kept.
void EnsureSizeEntry(const std::string& name) {
    if (SizeNameLine(name) >= 0) return;
    auto& sizes = Components().ComponentSizes;
    sizes.Add(name);
    sizes.Add("0");
}

std::vector<std::string> PathParts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are dropped, so "\App\\Docs\" gives "App" and "Docs". The last part moves start
    // beyond the size, which ends the loop.
    while (start <= name.size()) {
        size_t end = name.find('\\', start);
        if (end == std::string::npos) end = name.size();
        if (end > start) parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string GroupDigits(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one with six
        // left and one with three left, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// Entries 6, 7 and 8 of the message table: "bytes", "KB" and "MB" in English.
const std::string& UnitText(int entry) { return SetupMessages[static_cast<size_t>(entry)]; }

// The node whose text equals the part among the given parent's children, 0 when there is none.
ComponentTreeView::Node FindChild(const ComponentTreeView& tree, ComponentTreeView::Node parent, const std::string& part) {
    for (auto child : tree.Children(parent))
        if (SameComponentName(tree.NodeText(child), part)) return child;
    return 0;
}

// The first node in tree order (each node before its children) whose text equals the part, at any depth:
// a name's first part joins a node wherever the tree already holds it.
ComponentTreeView::Node FindAnywhere(const ComponentTreeView& tree, ComponentTreeView::Node parent, const std::string& part) {
    for (auto child : tree.Children(parent)) {
        if (SameComponentName(tree.NodeText(child), part)) return child;
        if (auto found = FindAnywhere(tree, child, part)) return found;
    }
    return 0;
}

// A check-list item reaches the component of its own name and that component's sub-components.
bool ItemReaches(const std::string& upperItem, const std::string& componentName) {
    std::string upperName = AnsiUpperCase(componentName);
    if (upperName.compare(0, upperItem.size(), upperItem) != 0) return false;
    // A common beginning is not enough: "APP" reaches "APP" and "APP\DOCS" but not "APPENDIX",
    // because the name must end there or go on with a backslash.
    return upperName.size() == upperItem.size() || upperName[upperItem.size()] == '\\' ||
           (!upperItem.empty() && upperItem.back() == '\\');
}

} // namespace

ComponentLists Components() {
    static int64_t installedSize = 0;
    auto& script = ScriptGlobals();
    return {script.ComponentNames,     script.ComponentStates,  script.ComponentDescriptions,
            ScriptData().ComponentSizes, script.DeletedComponents, script.HiddenComponents,
            script.LockedComponents,   installedSize};
}

bool SameComponentName(const std::string& a, const std::string& b) {
    return SameTextLocale(a, b);
}

// Lists the parents from the nearest upwards, without the component itself: "A\B\C" gives "A\B",
// then "A". A top-level name gives an empty list.
std::vector<std::string> ComponentParentPaths(const std::string& name) {
    std::vector<std::string> parents;
    std::string path = RemoveBackslash(name);
    for (;;) {
        size_t slash = path.rfind('\\');
        if (slash == std::string::npos) break;
        path = RemoveBackslash(path.substr(0, slash + 1));
        if (path.empty()) break;
        parents.push_back(path);
    }
    return parents;
}

// Returns the first match or -1. The search is linear, and the index stays valid until the names
// list is changed.
int ComponentIndex(const std::string& name) {
    const auto& names = Components().ComponentNames;
    for (int i = 0; i < names.Count(); ++i)
        if (SameComponentName(names[i], name)) return i;
    return -1;
}

bool ComponentExists(const std::string& name) { return ComponentIndex(name) != -1; }

bool IsComponentDeleted(const std::string& name) { return ContainsName(Components().DeletedComponents, name); }

bool InHiddenComponents(const std::string& name) { return ContainsName(Components().HiddenComponents, name); }

// A component is hidden by its own entry or by that of a parent at any level: hiding "A" also
// hides "A\B\C". InHiddenComponents looks at the name alone.
bool IsComponentHidden(const std::string& name) {
    if (InHiddenComponents(name)) return true;
    for (const auto& parent : ComponentParentPaths(name))
        if (InHiddenComponents(parent)) return true;
    return false;
}

bool InLockedComponents(const std::string& name) { return ContainsName(Components().LockedComponents, name); }

// Locks pass down to sub-components in the same way as hiding does.
bool IsComponentLocked(const std::string& name) {
    if (InLockedComponents(name)) return true;
    for (const auto& parent : ComponentParentPaths(name))
        if (InLockedComponents(parent)) return true;
    return false;
}

// Adds a new component or brings a known one back. A known name leaves the deleted list, gets the
// new description and keeps its index and size.
void DefineComponent(const std::string& name, const std::string& description, bool selected) {
    auto lists = Components();
    int index = ComponentIndex(name);
    if (index >= 0) {
        auto& deleted = lists.DeletedComponents;
        for (int i = 0; i < deleted.Count(); ++i) {
            if (SameTextAscii(deleted[i], name)) {
                deleted.Delete(i);
                break;
            }
        }
        StoreAt(lists.ComponentDescriptions, index, description);
        EnsureSizeEntry(name);
        // A state already stored wins over the selected argument, so defining a component again
        // does not undo an earlier choice.
        if (LineAt(lists.ComponentStates, index).empty()) StoreAt(lists.ComponentStates, index, StateText(selected));
        return;
    }
    int added = lists.ComponentNames.Add(name);
    StoreAt(lists.ComponentDescriptions, added, description);
    EnsureSizeEntry(name);
    lists.ComponentStates.Add(StateText(selected));
}

void SetComponentState(const std::string& name, bool selected) {
    int index = ComponentIndex(name);
    if (index >= 0) SetComponentStateAt(index, selected);
}

// A negative index, as ComponentIndex gives for an unknown name, is ignored; one beyond the states
// list makes it grow.
void SetComponentStateAt(int index, bool selected) {
    if (index >= 0) StoreAt(Components().ComponentStates, index, StateText(selected));
}

bool GetComponentState(const std::string& name) {
    int index = ComponentIndex(name);
    // A deleted component reads as not selected even though its state line is kept.
    if (index < 0 || IsComponentDeleted(name)) return false;
    const std::string state = LineAt(Components().ComponentStates, index);
    return IsTrueText(state);
}

// The size list is not cleared, so a component defined again under its old name finds its earlier
// size through EnsureSizeEntry.
void ClearComponents() {
    auto lists = Components();
    lists.ComponentNames.Clear();
    lists.ComponentStates.Clear();
    lists.ComponentDescriptions.Clear();
    lists.DeletedComponents.Clear();
    lists.HiddenComponents.Clear();
    lists.LockedComponents.Clear();
}

int64_t GetComponentSize(const std::string& name) {
    int line = SizeNameLine(name);
    const auto& sizes = Components().ComponentSizes;
    // A name on the last line has no size line after it and counts as 0.
    if (line < 0 || line + 1 >= sizes.Count()) return 0;
    return ParseSize(sizes[line + 1]);
}

bool HasComponentSize(const std::string& name) { return SizeNameLine(name) >= 0; }

std::string GetComponentDescription(const std::string& name) {
    int index = ComponentIndex(name);
    return index < 0 ? std::string() : LineAt(Components().ComponentDescriptions, index);
}

int64_t GetSpaceAvailable() {
    std::string targetDir = GetVariableRefValue("TARGETDIR");
    // Without a target folder the result is -1, which differs from the 0 of a full disk.
    return targetDir.empty() ? -1 : DiskFreeBytes(targetDir);
}

// Adds up each selected component's own size; selecting a parent does not bring in its
// sub-components here. Subtracting InstalledSize can make the result negative.
int64_t GetSpaceRequired() {
    int64_t total = 0;
    for (const auto& name : Components().ComponentNames)
        if (GetComponentState(name)) total += GetComponentSize(name);
    return total - Components().InstalledSize;
}

int64_t GetSpaceRemaining() { return GetSpaceAvailable() - GetSpaceRequired(); }

std::string FormatByteSize(int64_t bytes) {
    bool negative = bytes < 0;
    // The magnitude as unsigned, so that the smallest 64-bit value does not overflow.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
    int unit = 6;
    // Megabytes start at 1 GB and kilobytes at 1 MB, so large sizes keep at least four digits:
    // 1048576 becomes "1,024 KB" and 5000000 becomes "4,882 KB", the division dropping the
    // remainder. Negative values stay in bytes.
    if (!negative && magnitude >= 1073741824ULL) {
        magnitude /= 1048576ULL;
        unit = 8;
    } else if (!negative && magnitude >= 1048576ULL) {
        magnitude /= 1024ULL;
        unit = 7;
    }
    std::string text = negative ? "-" : "";
    text += GroupDigits(magnitude);
    text += ' ';
    text += UnitText(unit);
    return text;
}

std::string FormatSpaceAvailable() { return FormatByteSize(GetSpaceAvailable()); }
std::string FormatSpaceRequired() { return FormatByteSize(GetSpaceRequired()); }
std::string FormatSpaceRemaining() { return FormatByteSize(GetSpaceRemaining()); }
std::string FormatComponentSize(const std::string& name) { return FormatByteSize(GetComponentSize(name)); }

void FillComponentTree(ComponentTreeView& tree) {
    tree.Clear();
    const auto lists = Components();
    for (int i = 0; i < lists.ComponentNames.Count(); ++i) {
        const std::string& name = lists.ComponentNames[i];
        // IsComponentHidden also looks at the parents, so a hidden parent takes its whole branch
        // out of the tree.
        if (name == kPredefinedComponent || IsComponentDeleted(name) || IsComponentHidden(name)) continue;
        auto parts = PathParts(name);
        if (parts.empty()) continue;
        ComponentTreeView::Node node = 0;
        for (size_t k = 0; k < parts.size(); ++k) {
            // For "App\Docs", "App" may match at any depth, but "Docs" only directly below the
            // node found for "App". A part without a match is added there, with node 0 as the
            // root.
            ComponentTreeView::Node found = k == 0 ? FindAnywhere(tree, 0, parts[k]) : FindChild(tree, node, parts[k]);
            node = found ? found : tree.AddNode(node, parts[k]);
        }
        int image = LineAt(lists.ComponentStates, i) == kTrue ? 1 : 0;
        // Only the node of the last part gets image and data; nodes made on the way get theirs
        // when a component of that path has its turn.
        tree.SetNodeImages(node, image, image);
        // Stored as index + 1, so the first component gives 1 and 0 never stands for a component.
        tree.SetNodeData(node, static_cast<intptr_t>(i) + 1);
    }
}

void FillComponentCheckList(ComponentCheckListView& box) {
    box.Clear();
    const auto lists = Components();
    for (int i = 0; i < lists.ComponentNames.Count(); ++i) {
        const std::string& name = lists.ComponentNames[i];
        // Looking up the name alone is enough, as names with parents are skipped on the next line.
        if (name == kPredefinedComponent || IsComponentDeleted(name) || InHiddenComponents(name)) continue;
        if (name.find('\\') != std::string::npos) continue;
        box.AddItem(name, LineAt(lists.ComponentStates, i) == kTrue);
    }
}

// Carries the ticks of the list into the component states. Each item sets the component of its
// name and all its sub-components, except locked ones, which keep their state.
void ApplyComponentChecks(ComponentCheckListView& box) {
    const auto lists = Components();
    for (int k = 0; k < box.Count(); ++k) {
        const std::string item = box.ItemText(k);
        const std::string upperItem = AnsiUpperCase(item);
        const bool topLevel = item.find('\\') == std::string::npos;
        // Read before the inner loop, because SetChecked below may change the tick while the
        // user's choice is still being handed on.
        const bool checked = box.Checked(k);
        for (int i = 0; i < lists.ComponentNames.Count(); ++i) {
            const std::string& name = lists.ComponentNames[i];
            if (!ItemReaches(upperItem, name)) continue;
            if (!IsComponentLocked(name)) SetComponentStateAt(i, checked);
            // Shows the stored state of the component just handled: if "App" is locked as FALSE,
            // has no sub-components and the user ticks it, the tick is taken back.
            if (topLevel) box.SetChecked(k, LineAt(lists.ComponentStates, i) == kTrue);
        }
    }
}
