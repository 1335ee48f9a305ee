/*
 * Shows folders as a tree, a list and a drop-down, starting from the places ShellRootPlaces
 * gathers. Each control has a folder path as its value: while the form loads, SetPath merely
 * stores the string and Loaded checks it; later calls pass it through ExistingFolder, update what
 * is shown and then fire the event. ClosestPlace and PartsBelow split a path into its starting
 * place and the folders beneath it, for the tree's nodes and the combo's indented rows. List and
 * combo keep their entries in vectors, so they work before their windows exist.
 */
#include "ui/controls/shell_views.h"

#include "base/path_utils.h"
#include "ui/controls/file_lists.h"
#include "ui/controls/shell_icons.h"
#include "ui/property_builders.h"
#include "ui/ui_error.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>

namespace ui {

namespace {

// CharLowerBuffA follows the system's ANSI rules, so accented letters fold too, and it works in
// place over the given length.
std::string Lowered(const std::string& text) {
    std::string lower = text;
    if (!lower.empty()) CharLowerBuffA(lower.data(), static_cast<DWORD>(lower.size()));
    return lower;
}

// Whether folder is base or lies below it (letters compared without case).
bool IsWithin(const std::string& folder, const std::string& base) {
    // The backslash added to the base keeps siblings apart: C:\Work2 begins with C:\Work but not
    // with C:\Work\, so it does not count as within it.
    std::string f = Lowered(NormalFolder(folder)), b = Lowered(NormalFolder(base));
    if (f == b) return true;
    std::string prefix = AddBackslash(b);
    return f.compare(0, prefix.size(), prefix) == 0;
}

// The place that holds folder most closely (the longest base), -1 when none does.
int ClosestPlace(const std::vector<ShellPlace>& places, const std::string& folder) {
    int best = -1;
    for (size_t i = 0; i < places.size(); ++i)
        if (IsWithin(folder, places[i].path) &&
            (best < 0 || places[i].path.size() > places[static_cast<size_t>(best)].path.size()))
            best = static_cast<int>(i);
    return best;
}

// The names of the folders between base and folder (folder lies within base).
std::vector<std::string> PartsBelow(const std::string& base, const std::string& folder) {
    // Cuts off the base and its backslash: C:\Data, 8 characters with the backslash, taken from
    // C:\Data\Old\Tax leaves Old\Tax and so the parts Old and Tax. When folder is the base itself,
    // offset 8 would lie past its 7 characters and substr would throw; min turns that into an
    // empty rest and no parts.
    std::string rest = NormalFolder(folder).substr(std::min(NormalFolder(folder).size(), AddBackslash(NormalFolder(base)).size()));
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < rest.size()) {
        size_t slash = rest.find('\\', start);
        std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Doubled backslashes give empty pieces, which name no folder.
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

} // namespace

std::vector<ShellPlace> ShellRootPlaces() {
    std::vector<ShellPlace> places;
    // A special folder is offered only if it exists on disk.
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL}) {
        std::string path;
        if (GetSpecialFolderPath(csidl, path) && !path.empty() && AnsiDirExists(path))
            places.push_back({ShellDisplayName(path), NormalFolder(path)});
    }
    // Bit 0 of the mask stands for A, bit 1 for B and so on; a mask of 12 (binary 1100) yields the
    // roots of C and D.
    DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i))) continue;
        std::string root = std::string(1, static_cast<char>('A' + i)) + ":\\";
        // Only fixed disks are asked for their name: another drive would wait for its media.
        UINT type = GetDriveTypeA(root.c_str());
        bool fixed = type == DRIVE_FIXED || type == DRIVE_RAMDISK;
        places.push_back({fixed ? ShellDisplayName(root) : root, root});
    }
    return places;
}

// ---- ShellTree --------------------------------------------------------------------------------------

const ClassInfo& ShellTree::StaticClass() {
    static const ClassInfo info = [] {
        // Static, because info keeps a pointer to it after the lambda has returned.
        static const ClassInfo custom{"TPTCustomShellTree", &TreeView::CustomClass(), {}, {}};
        ClassInfo c{"TPTShellTree", &custom, {}, Creator<ShellTree>()};
        c.properties = {
            Ord("HideSelection", &ShellTree::HideSelection, &ShellTree::SetHideSelection, PropKind::Boolean),
            Str("Path", &ShellTree::Path, &ShellTree::SetPath),
            EventProp("OnChange", &ShellTree::onChange),
            EventProp("OnClick", &ShellTree::onClick),
        };
        return c;
    }();
    return info;
}

// The top-level nodes are made once, from the places present now; SelectFolder finds a folder only
// beneath these.
ShellTree::ShellTree(Component* owner) : TreeView(StaticClass(), owner) {
    SetReadOnly(true);
    SetImageLists(SystemSmallImageList(), nullptr);
    for (const ShellPlace& place : ShellRootPlaces()) AddFolderNode(nullptr, place.name, place.path);
}

// Node data is the path's position plus one, so the first path gets 1 and NodePath reads data
// below 1 as having no path. paths_ and filled_ grow together and never shrink, which keeps the
// numbers in older nodes valid. The path must be pushed before SetData takes the size.
TreeNode* ShellTree::AddFolderNode(TreeNode* parent, const std::string& name, const std::string& path) {
    paths_.push_back(path);
    filled_.push_back(false);
    TreeNode* node = Items().Add(parent, name);
    node->SetData(static_cast<intptr_t>(paths_.size()));
    node->SetImages(ShellIconIndex(path), ShellIconIndex(path, true));
    // Claims children without looking, so that the node can be opened and CanExpand gets its
    // chance to read the folder.
    node->SetHasChildren(true);
    return node;
}

std::string ShellTree::NodePath(const TreeNode* node) const {
    if (!node || node->Data() < 1 || node->Data() > static_cast<intptr_t>(paths_.size())) return "";
    return paths_[static_cast<size_t>(node->Data() - 1)];
}

// Turns a folder's sub-folders into nodes, once per node: a second call returns at the flag. A
// later change on disk is therefore not picked up for a node already filled.
void ShellTree::Fill(TreeNode* node) {
    size_t index = static_cast<size_t>(node->Data() - 1);
    // Data of 0 wraps to a huge unsigned index, which the size test turns away.
    if (index >= filled_.size() || filled_[index]) return;
    filled_[index] = true;
    // A copy, since AddFolderNode appends to paths_ and may move its strings while the loop still
    // needs this one.
    std::string path = paths_[index];
    for (const auto& name : ListFolderEntries(path, true, "")) AddFolderNode(node, name, AddBackslash(path) + name);
}

// The children are made before the base class is asked, so it finds them in place.
bool ShellTree::CanExpand(TreeNode* node) {
    Fill(node);
    return TreeView::CanExpand(node);
}

std::string ShellTree::Path() const { return IsLoading() ? loadedPath_ : NodePath(selected_); }

bool ShellTree::SelectFolder(const std::string& normal) {
    if (SameText(normal, NodePath(selected_))) return false;
    std::vector<ShellPlace> places;
    // Taken from the nodes and not from ShellRootPlaces, so the index ClosestPlace returns is also
    // the index of the top-level node.
    for (const auto& node : Items().TopLevel()) places.push_back({node->Text(), NodePath(node.get())});
    int place = ClosestPlace(places, normal);
    if (place < 0) return false;
    TreeNode* node = Items().TopLevel()[static_cast<size_t>(place)].get();
    for (const std::string& part : PartsBelow(places[static_cast<size_t>(place)].path, normal)) {
        Fill(node);
        std::string wanted = AddBackslash(NodePath(node)) + part;
        TreeNode* next = nullptr;
        for (const auto& child : node->Children())
            if (SameText(NodePath(child.get()), wanted)) next = child.get();
        // A folder the listing leaves out (a hidden one) still gets its node when asked for by path.
        if (!next) next = AddFolderNode(node, part, wanted);
        Expand(node);
        node = next;
    }
    SetSelected(node);
    return true;
}

void ShellTree::SetPath(const std::string& folder) {
    // Path reads loadedPath_ back during loading; the selection waits for Loaded.
    if (IsLoading()) {
        loadedPath_ = folder;
        return;
    }
    // No event when the folder is already selected or lies under none of the top-level nodes, as
    // with a network share that has no drive letter.
    if (SelectFolder(ExistingFolder(folder, "Path"))) {
        TreeNodeArgs args;
        args.node = selected_;
        onChange.Fire(this, args);
    }
}

// Calls SelectFolder and not SetPath, so a stored path is selected without firing onChange here.
void ShellTree::Loaded() {
    TreeView::Loaded();
    // A stored folder that is not on this machine leaves the tree without a selection.
    if (!loadedPath_.empty() && AnsiDirExists(loadedPath_)) SelectFolder(NormalFolder(loadedPath_));
    loadedPath_.clear();
}

// ---- ShellList --------------------------------------------------------------------------------------

const ClassInfo& ShellList::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TPTCustomShellList", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TPTShellList", &custom, {}, Creator<ShellList>()};
        c.properties = {
            Ord("HideSelection", &ShellList::HideSelection, &ShellList::SetHideSelection, PropKind::Boolean),
            Str("Path", &ShellList::Path, &ShellList::SetPath),
            EventProp("OnChange", &ShellList::onChange),
            EventProp("OnClick", &ShellList::onClick),
            EventProp("OnFolderChanged", &ShellList::onFolderChanged),
        };
        return c;
    }();
    return info;
}

ShellList::ShellList(Component* owner) : WinControl(StaticClass(), owner) {
    SetColor(ClWindow);
    SetTabStop(true);
    auto places = ShellRootPlaces();
    // The current folder stands in when there is no starting place at all.
    folder_ = places.empty() ? CurrentFolder() : places.front().path;
    Reload();
}

// folderCount_ is taken between the two listings: with 3 sub-folders and 5 files, indexes 0 to 2
// are folders and 3 to 7 files, which is what IsFolderEntry relies on. The old selection is
// dropped, as its index could now mean another entry. Without a window the names wait for
// AfterCreate.
void ShellList::Reload() {
    names_ = ListFolderEntries(folder_, true, "");
    folderCount_ = static_cast<int>(names_.size());
    for (const auto& name : ListFolderEntries(folder_, false, "*.*")) names_.push_back(name);
    selected_ = -1;
    if (window_) FillWindow();
}

void ShellList::FillWindow() {
    // These messages make the list view send notifications of its own, so quiet_ stays set for the
    // whole refill.
    quiet_ = true;
    SendMessageA(window_, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < names_.size(); ++i) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        // The structure wants a writable pointer, but an insertion only reads the text.
        item.pszText = const_cast<char*>(names_[i].c_str());
        item.iImage = ShellIconIndex(AddBackslash(folder_) + names_[i]);
        item.lParam = static_cast<LPARAM>(i);
        SendMessageA(window_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Deleting the items took the window's selection with them, so it is set again from selected_.
    if (selected_ >= 0) {
        LVITEMA state{};
        state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(window_, LVM_SETITEMSTATE, static_cast<WPARAM>(selected_), reinterpret_cast<LPARAM>(&state));
    }
    quiet_ = false;
}

void ShellList::SetPath(const std::string& folder) {
    // Kept as given; Loaded replaces it with the current folder if it does not exist.
    if (IsLoading()) {
        folder_ = folder;
        return;
    }
    std::string normal = ExistingFolder(folder, "Path");
    if (SameText(normal, folder_)) return;
    folder_ = normal;
    // The new entries are in place before the event, so a handler can already read Path and
    // Entries; nothing is selected at that point.
    Reload();
    onFolderChanged.Fire(this);
}

void ShellList::SetHideSelection(bool v) {
    hideSelection_ = v;
    if (!window_) return;
    LONG_PTR style = GetWindowLongPtrA(window_, GWL_STYLE);
    // The style bit is the reverse of the property: hiding the selection clears LVS_SHOWSELALWAYS.
    // Without a window the field is enough, as CreationParams reads it.
    style = v ? (style & ~static_cast<LONG_PTR>(LVS_SHOWSELALWAYS)) : (style | LVS_SHOWSELALWAYS);
    SetWindowLongPtrA(window_, GWL_STYLE, style);
}

void ShellList::SetSelectedIndex(int index) {
    // An index outside the entries means no selection: with 8 entries, both 8 and -5 become -1.
    if (index < -1 || index >= static_cast<int>(names_.size())) index = -1;
    selected_ = index;
    if (window_) FillWindow();
}

std::string ShellList::SelectedPath() const {
    return selected_ >= 0 && selected_ < static_cast<int>(names_.size()) ? AddBackslash(folder_) + names_[static_cast<size_t>(selected_)]
                                                                         : "";
}

void ShellList::OpenEntry(int index) {
    // Files and -1 fail the folder test and do nothing, so callers pass their index unchecked.
    if (IsFolderEntry(index)) SetPath(AddBackslash(folder_) + names_[static_cast<size_t>(index)]);
}

void ShellList::Loaded() {
    WinControl::Loaded();
    if (folder_.empty() || !AnsiDirExists(folder_)) folder_ = CurrentFolder();
    folder_ = NormalFolder(folder_);
    Reload();
}

ShellList::WindowParams ShellList::CreationParams() const {
    // No sort style is set, so window item i stays names_[i] and the item numbers in notifications
    // serve directly as indexes.
    DWORD style = LVS_LIST | LVS_SINGLESEL | LVS_SHAREIMAGELISTS | (hideSelection_ ? 0 : LVS_SHOWSELALWAYS) |
                  (TabStop() ? WS_TABSTOP : 0);
    return {WC_LISTVIEWA, style, WS_EX_CLIENTEDGE};
}

void ShellList::AfterCreate() {
    // Shared: the shell owns the system image list, so the window must not destroy it.
    SendMessageA(window_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(SystemSmallImageList()));
    FillWindow();
}

bool ShellList::HandleNotify(NMHDR* header, LRESULT& result) {
    result = 0;
    switch (header->code) {
    case LVN_ITEMCHANGED: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
        if (!(nm->uChanged & LVIF_STATE) || nm->iItem < 0) return true;
        bool nowSelected = (nm->uNewState & LVIS_SELECTED) != 0, wasSelected = (nm->uOldState & LVIS_SELECTED) != 0;
        if (nowSelected == wasSelected) return true;
        // Moving the selection arrives as one notification for the item that loses it and one for
        // the item that gains it, and onChange fires for both. The test against selected_ keeps a
        // loss reported late from wiping the new index.
        if (nowSelected) selected_ = nm->iItem;
        else if (selected_ == nm->iItem) selected_ = -1;
        onChange.Fire(this);
        return true;
    }
    case NM_CLICK: Click(); return true;
    case NM_DBLCLK: {
        auto* nm = reinterpret_cast<NMITEMACTIVATE*>(header);
        // A double click on empty space gives item -1, which OpenEntry ignores.
        OpenEntry(nm->iItem);
        return true;
    }
    case LVN_KEYDOWN: {
        auto* nm = reinterpret_cast<NMLVKEYDOWN*>(header);
        if (nm->wVKey == VK_RETURN) OpenEntry(selected_);
        if (nm->wVKey == VK_BACK && folder_.size() > 3) SetPath(ExtractFilePath(folder_));
        return true;
    }
    }
    return false;
}

// ---- ShellCombo -------------------------------------------------------------------------------------

const ClassInfo& ShellCombo::StaticClass() {
    static const ClassInfo info = [] {
        // The class info chain goes straight to WinControl, although the C++ base is
        // ItemListControl.
        static const ClassInfo custom{"TPTCustomShellCombo", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TPTShellCombo", &custom, {}, Creator<ShellCombo>()};
        c.properties = {
            Str("Path", &ShellCombo::Path, &ShellCombo::SetPath),
            EventProp("OnChange", &ShellCombo::onChange),
            EventProp("OnClick", &ShellCombo::onClick),
        };
        return c;
    }();
    return info;
}

ShellCombo::ShellCombo(Component* owner) : ItemListControl(StaticClass(), owner, CB_RESETCONTENT) {
    auto places = ShellRootPlaces();
    path_ = places.empty() ? CurrentFolder() : places.front().path;
    Rebuild();
}

void ShellCombo::Rebuild() {
    std::vector<ShellPlace> places = ShellRootPlaces();
    int holder = ClosestPlace(places, path_);
    std::vector<std::string> lines;
    paths_.clear();
    levels_.clear();
    itemIndex_ = -1;
    for (size_t i = 0; i < places.size(); ++i) {
        lines.push_back(places[i].name);
        paths_.push_back(places[i].path);
        levels_.push_back(0);
        if (static_cast<int>(i) != holder) continue;
        // The chosen folder shows below its place, with the folders on the way.
        std::string path = places[i].path;
        int level = 0;
        for (const std::string& part : PartsBelow(places[i].path, path_)) {
            path = AddBackslash(path) + part;
            lines.push_back(part);
            paths_.push_back(path);
            levels_.push_back(++level);
        }
        itemIndex_ = static_cast<int>(paths_.size()) - 1;
    }
    // Set once paths_ and levels_ are complete, since HandleDrawItem looks a row up in all three.
    Items().SetLines(lines);
    if (window_) SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

std::string ShellCombo::ItemPath(int index) const {
    return index >= 0 && index < static_cast<int>(paths_.size()) ? paths_[static_cast<size_t>(index)] : "";
}

void ShellCombo::SetPath(const std::string& folder) {
    if (IsLoading()) {
        path_ = folder;
        return;
    }
    std::string normal = ExistingFolder(folder, "Path");
    if (SameText(normal, path_)) return;
    path_ = normal;
    Rebuild();
    onChange.Fire(this);
}

void ShellCombo::Loaded() {
    ItemListControl::Loaded();
    // Row 0 is the first starting place, already there from the rebuild in the constructor.
    if (path_.empty() || !AnsiDirExists(path_)) path_ = ItemPath(0).empty() ? CurrentFolder() : ItemPath(0);
    path_ = NormalFolder(path_);
    Rebuild();
}

ShellCombo::WindowParams ShellCombo::CreationParams() const {
    DWORD style = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | (TabStop() ? WS_TABSTOP : 0);
    return {"COMBOBOX", style, 0};
}

// A combo box window's height includes its dropped list, so 148 pixels are added: a control 21
// high gets a window of 169.
int ShellCombo::WindowHeight() const { return Height() + 8 * 18 + 4; }

void ShellCombo::AfterCreate() {
    int height = ItemHeightFor(FontHandle(), true);
    // Item -1 is the selection field; item 0 sets the height for the whole list, as fixed
    // owner-drawn rows share one.
    SendMessageA(window_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
    SendMessageA(window_, CB_SETITEMHEIGHT, 0, height);
    for (const auto& line : Items().Lines()) SendMessageA(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

bool ShellCombo::HandleCommand(WORD code) {
    if (code != CBN_SELCHANGE) return false;
    int index = static_cast<int>(SendMessageA(window_, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 without a selection, which ItemPath answers with an empty path.
    std::string path = ItemPath(index);
    if (path.empty() || !AnsiDirExists(path)) {
        MessageBeep(MB_ICONWARNING);
        quiet_ = true;
        // The window has already moved to the row that cannot be opened, for instance a drive
        // without media; this puts back the row that matches path_.
        SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
        quiet_ = false;
        return true;
    }
    // Click comes before SetPath, so during it Path still gives the old folder.
    Click();
    SetPath(path);
    return true;
}

bool ShellCombo::HandleDrawItem(const DRAWITEMSTRUCT& item) {
    // itemID is -1 when the combo has no row to show; an empty text without an icon is drawn then.
    int index = static_cast<int>(item.itemID);
    if (index < 0 || index >= Items().Count()) {
        DrawListItem(item, FontHandle(), BackgroundBrush(), 0, 0, -1, "");
        return true;
    }
    // The selection field shows the item without its indent.
    int level = (item.itemState & ODS_COMBOBOXEDIT) ? 0 : levels_[static_cast<size_t>(index)];
    // Ten pixels of indent per level, so a folder two levels down starts at 20.
    DrawListItem(item, FontHandle(), BackgroundBrush(), ColorToRgb(GetFont().Color()), level * 10,
                 ShellIconIndex(paths_[static_cast<size_t>(index)]), Items()[index]);
    return true;
}

} // namespace ui
