/*
 * Provides the folder, file, drive and filter lists of a file dialog, together with the folder
 * reading, mask matching and row drawing they share. The controls are linked by component name: a
 * drive box moves its folder list, the folder list passes its folder on to a file list and a
 * label, and a filter box gives the file list its mask. While a form loads, setters of linked or
 * stored properties mostly just record their value, and Loaded then checks it against this machine
 * and fills the lists. Afterwards a setter or a pick by the user updates the stored state first,
 * then the linked controls, then fires onChange where it applies.
 */
#include "ui/controls/file_lists.h"

#include "base/path_utils.h"
#include "ui/controls/labels.h"
#include "ui/controls/shell_icons.h"
#include "ui/property_builders.h"
#include "ui/ui_error.h"
#include "base/text_compare.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// accented characters have where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool WildMatch(const char* name, const char* mask) {
    // Iterative matching with one back-track point: no recursion depth for long masks of stars.
    const char *star = nullptr, *resume = nullptr;
    // Only the latest star needs to be remembered. With "aab" and "*ab" the star first takes
    // nothing, "a" fits and "b" fails on the second "a"; the star then takes one character more
    // and "ab" fits the rest.
    while (*name) {
        if (*mask == '*') {
            star = mask++;
            resume = name;
        } else if (*mask == '?' || (*mask && Lower(*mask) == Lower(*name))) {
            ++mask;
            ++name;
        } else if (star) {
            mask = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    // The name is used up here, so the match holds only if nothing but stars was left of the mask.
    return *mask == '\0';
}

bool LessIgnoringCase(const std::string& a, const std::string& b) { return CompareTextLocale(a, b) < 0; }

} // namespace

// Lists either the folders or the files of one folder, by name only. The masks apply to files
// alone, and hidden and system entries are left out of both.
std::vector<std::string> ListFolderEntries(const std::string& folder, bool folders, const std::string& masks) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((AddBackslash(folder) + "*").c_str(), &found);
    // A folder that cannot be read gives an empty list, not an error.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        // Every folder but a drive's root reports itself and its parent under these names.
        if (name == "." || name == "..") continue;
        bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
        if (isFolder != folders) continue;
        if (!folders && !MatchesFileMask(name, masks)) continue;
        names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // The search returns names in the file system's own order, so they are sorted here for
    // display.
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
}

// Gives a folder one spelling so that paths can be compared as text: "C:" becomes "C:\" and
// "C:\a\" becomes "C:\a". The root keeps its backslash, since "C:" alone would mean the current
// folder of that drive.
std::string NormalFolder(const std::string& folder) {
    std::string f = folder;
    if (f.size() == 2 && f[1] == ':') f += '\\';
    if (f.size() > 3 && f.back() == '\\') f = RemoveBackslash(f);
    return f;
}

// Asks the root, not the sender: a control that has finished loading stays silent while the rest
// of its form is still being read.
void FireUnlessFormLoading(const Event& event, Component* sender) {
    if (!sender->Root()->IsLoading()) event.Fire(sender);
}

std::string CurrentFolder() {
    char buffer[MAX_PATH] = {0};
    DWORD length = GetCurrentDirectoryA(MAX_PATH, buffer);
    // The call returns 0 on failure and the size it needs when the buffer is too small; both cases
    // fall back to the root of C.
    return length > 0 && length < MAX_PATH ? NormalFolder(buffer) : "C:\\";
}

// Checks a folder before a setter changes anything, so a refused value leaves the control as it
// was. The property name appears only in the error text.
std::string ExistingFolder(const std::string& folder, const char* property) {
    if (folder.empty() || !AnsiDirExists(folder))
        throw UiError("Invalid property value for " + std::string(property) + ": folder '" + folder + "' does not exist");
    return NormalFolder(folder);
}

// Draws one owner-drawn row in a fixed order: the background over the full width, then the icon,
// the text, and the focus frame last so the fill does not cover it. An icon of -1 draws none and
// starts the text where the icon would have been.
void DrawListItem(const DRAWITEMSTRUCT& item, HFONT font, HBRUSH background, COLORREF textColor, int indent, int icon,
                  const std::string& text) {
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &rc, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : background);
    int x = rc.left + 2 + indent;
    if (icon >= 0 && SystemSmallImageList()) {
        // Centres a 16 pixel icon: a row 18 high leaves 1 pixel above it. The text then starts 18
        // further on, 2 behind the icon.
        int top = rc.top + (rc.bottom - rc.top - 16) / 2;
        ImageList_Draw(SystemSmallImageList(), icon, dc, x, top, ILD_TRANSPARENT);
        x += 18;
    }
    RECT textRect{x, rc.top, rc.right, rc.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textColor);
    HGDIOBJ old = SelectObject(dc, font);
    // DT_NOPREFIX shows an "&" in a file name as it is instead of underlining the next letter.
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The device context belongs to the caller, so its former font is put back.
    SelectObject(dc, old);
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &rc);
}

int ItemHeightFor(HFONT font, bool icons) {
    SIZE text = MeasureText(font, "Wg", 0, false);
    // Text 13 pixels high gives rows of 15 without icons and 18 with them, enough for the 16 pixel
    // icon.
    return std::max<int>(text.cy + 2, icons ? 18 : 0);
}

// Tries the masks of a list such as "*.txt; *.ini" one after another and stops at the first that
// fits. Spaces around a mask are dropped, and an empty mask fits no file.
bool MatchesFileMask(const std::string& name, const std::string& masks) {
    size_t start = 0;
    while (start <= masks.size()) {
        size_t semicolon = masks.find(';', start);
        std::string mask = masks.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
        // For a mask of spaces only, the search gives npos and the whole mask is erased.
        mask.erase(0, mask.find_first_not_of(' '));
        mask.erase(mask.find_last_not_of(' ') + 1);
        // "*.*" names every file, also those without a dot.
        if (mask == "*.*" || (!mask.empty() && WildMatch(name.c_str(), mask.c_str()))) return true;
        if (semicolon == std::string::npos) break;
        start = semicolon + 1;
    }
    return false;
}

// Splits at each bar and pairs the parts: "Text|*.txt|All|*.*" gives ("Text", "*.txt") and ("All",
// "*.*"). A name without a mask, or with an empty one, gets "*.*".
std::vector<std::pair<std::string, std::string>> ParseFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> result;
    // An empty filter was split into one empty part, which would otherwise become an entry without
    // a name.
    if (filter.empty()) return result;
    for (size_t i = 0; i < parts.size(); i += 2) {
        std::string mask = i + 1 < parts.size() ? parts[i + 1] : "";
        result.emplace_back(parts[i], mask.empty() ? "*.*" : mask);
    }
    return result;
}

// ---- FileListBox ------------------------------------------------------------------------------------

const ClassInfo& FileListBox::StaticClass() {
    // The class info is built on the first call and kept; the class between it and the window
    // control has no creator.
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomListBox", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TFileListBox", &custom, {}, Creator<FileListBox>()};
        c.properties = {
            Str("Directory", &FileListBox::Directory, &FileListBox::SetDirectory),
            Str("FileName", &FileListBox::FileName, &FileListBox::SetFileName),
            Str("Mask", &FileListBox::Mask, &FileListBox::SetMask),
            Ord("ShowGlyphs", &FileListBox::ShowGlyphs, &FileListBox::SetShowGlyphs, PropKind::Boolean),
            EventProp("OnChange", &FileListBox::onChange),
            EventProp("OnClick", &FileListBox::onClick),
        };
        return c;
    }();
    return info;
}

FileListBox::FileListBox(Component* owner)
    : ItemListControl(StaticClass(), owner, LB_RESETCONTENT), directory_(CurrentFolder()) {
    Reload("");
}

std::string FileListBox::FileName() const {
    // During loading the list does not yet match the stored folder, so the recorded name is
    // returned.
    if (IsLoading()) return loadedFileName_;
    return itemIndex_ >= 0 && itemIndex_ < Items().Count() ? AddBackslash(directory_) + Items()[itemIndex_] : "";
}

// Compares full paths, so the same file name in another folder counts as a change. Callers must
// read the old name before they touch the folder, the list or the selection.
void FileListBox::FireIfChanged(const std::string& before) {
    if (FileName() != before) FireUnlessFormLoading(onChange, this);
}

void FileListBox::Reload(const std::string& keepSelected) {
    Items().SetLines(ListFolderEntries(directory_, false, mask_));
    // The selection is found again by name, because an index may point to another file once the
    // list has been read anew.
    SetItemIndex(keepSelected.empty() ? -1 : Items().IndexOf(keepSelected));
}

// Reads the folder again and keeps the selected file if it is still there; if it has gone, the
// selection is lost and onChange fires.
void FileListBox::Update() {
    std::string before = FileName();
    Reload(ExtractFileName(before));
    FireIfChanged(before);
}

void FileListBox::SetDirectory(const std::string& folder) {
    if (IsLoading()) {
        // Kept unchecked; Loaded replaces a folder that does not exist.
        directory_ = folder;
        return;
    }
    std::string normal = ExistingFolder(folder, "Directory");
    if (normal == directory_) return;
    std::string before = FileName();
    directory_ = normal;
    // The new folder starts without a selection, so onChange fires only if a file was selected
    // before.
    Reload("");
    FireIfChanged(before);
}

void FileListBox::SetFileName(const std::string& path) {
    if (IsLoading()) {
        loadedFileName_ = path;
        return;
    }
    std::string before = FileName();
    std::string folder = ExtractFilePath(path);
    // A path without a folder is looked up in the current one. Upper and lower case do not count
    // as a different folder.
    if (!folder.empty() && NormalFolder(folder) != directory_ && !SameText(NormalFolder(folder), directory_)) {
        SetDirectory(folder);
        // SetDirectory has already reported the lost selection, so the comparison starts afresh
        // from the state it left.
        before = FileName();
    }
    SetItemIndex(path.empty() ? -1 : Items().IndexOf(ExtractFileName(path)));
    FireIfChanged(before);
}

void FileListBox::SetMask(const std::string& mask) {
    std::string wanted = mask.empty() ? "*.*" : mask;
    if (wanted == mask_) return;
    mask_ = wanted;
    // The mask is kept for the reading that Loaded does.
    if (IsLoading()) return;
    std::string before = FileName();
    Reload(ExtractFileName(before));
    FireIfChanged(before);
}

void FileListBox::SetShowGlyphs(bool v) {
    showGlyphs_ = v;
    if (window_) {
        // The row height depends on the icons, so a window that exists already must be told the
        // new one.
        SendMessageA(window_, LB_SETITEMHEIGHT, 0, ItemHeightFor(FontHandle(), showGlyphs_));
        InvalidateRect(window_, nullptr, TRUE);
    }
}

// Selects without firing onChange; callers compare the file names themselves. An index out of
// range clears the selection, for which LB_SETCURSEL takes -1.
void FileListBox::SetItemIndex(int index) {
    if (index < -1 || index >= Items().Count()) index = -1;
    itemIndex_ = index;
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        quiet_ = false;
    }
}

// Empty because Loaded selects by the stored file name, which can be found only after the folder
// has been read.
void FileListBox::ApplyLoadedSelection() {}

// Settles the folder first, then reads the files, then looks for the stored file name. None of
// this fires onChange.
void FileListBox::Loaded() {
    ItemListControl::Loaded();
    // A stored folder that is not on this machine shows the current one instead.
    if (directory_.empty() || !AnsiDirExists(directory_)) directory_ = CurrentFolder();
    directory_ = NormalFolder(directory_);
    // Taken over and cleared, so the stored name is used just once.
    std::string wanted = loadedFileName_;
    loadedFileName_.clear();
    Reload("");
    if (!wanted.empty()) {
        std::string folder = ExtractFilePath(wanted);
        // A stored file name with an existing folder of its own takes precedence over the stored
        // Directory.
        if (!folder.empty() && AnsiDirExists(folder) && !SameText(NormalFolder(folder), directory_)) {
            directory_ = NormalFolder(folder);
            Reload("");
        }
        SetItemIndex(Items().IndexOf(ExtractFileName(wanted)));
    }
}

FileListBox::WindowParams FileListBox::CreationParams() const {
    // LBS_HASSTRINGS keeps the strings in the window although the rows are owner-drawn. Without
    // LBS_NOTIFY the box would report no selections, and without LBS_NOINTEGRALHEIGHT Windows
    // would shrink it to whole rows.
    DWORD style = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL |
                  (TabStop() ? WS_TABSTOP : 0);
    return {"LISTBOX", style, WS_EX_CLIENTEDGE};
}

void FileListBox::AfterCreate() {
    SendMessageA(window_, LB_SETITEMHEIGHT, 0, ItemHeightFor(FontHandle(), showGlyphs_));
    // The style has no LBS_SORT, so a row's index in the window is also its index in Items().
    for (const auto& line : Items().Lines()) SendMessageA(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(window_, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

bool FileListBox::HandleCommand(WORD code) {
    if (code != LBN_SELCHANGE) return false;
    std::string before = FileName();
    int index = static_cast<int>(SendMessageA(window_, LB_GETCURSEL, 0, 0));
    // Stores the index directly, since the window has already moved its selection. OnClick comes
    // before OnChange, and both see the new file.
    itemIndex_ = index >= 0 && index < Items().Count() ? index : -1;
    Click();
    FireIfChanged(before);
    return true;
}

bool FileListBox::HandleDrawItem(const DRAWITEMSTRUCT& item) {
    int index = static_cast<int>(item.itemID);
    // Windows also asks for a row with itemID -1 when the focus is in an empty list; it is drawn
    // without text or icon.
    std::string text = index >= 0 && index < Items().Count() ? Items()[index] : "";
    int icon = showGlyphs_ && !text.empty() ? ShellIconIndex(AddBackslash(directory_) + text) : -1;
    DrawListItem(item, FontHandle(), BackgroundBrush(), ColorToRgb(GetFont().Color()), 0, icon, text);
    return true;
}

// ---- DirectoryListBox -------------------------------------------------------------------------------

const ClassInfo& DirectoryListBox::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomListBox", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TDirectoryListBox", &custom, {}, Creator<DirectoryListBox>()};
        c.properties = {
            Str("Directory", &DirectoryListBox::Directory, &DirectoryListBox::SetDirectory),
            Ref("DirLabel", &DirectoryListBox::DirLabel, &DirectoryListBox::SetDirLabel, "TLabel"),
            Ref("FileList", &DirectoryListBox::FileList, &DirectoryListBox::SetFileList, "TFileListBox"),
            EventProp("OnChange", &DirectoryListBox::onChange),
            EventProp("OnClick", &DirectoryListBox::onClick),
        };
        return c;
    }();
    return info;
}

DirectoryListBox::DirectoryListBox(Component* owner)
    : ItemListControl(StaticClass(), owner, LB_RESETCONTENT), directory_(CurrentFolder()) {
    Reload();
}

namespace {

// "C:\a\b" as "C:\", "a", "b"; a share "\\server\share\a" as "\\server\share", "a".
std::vector<std::string> PathParts(const std::string& folder) {
    std::vector<std::string> parts;
    size_t start;
    // For "\\server\share\a" the first search finds the backslash after "server" and the second
    // the one after "share", so server and share together form the root.
    if (folder.compare(0, 2, "\\\\") == 0) {
        size_t shareEnd = folder.find('\\', 2);
        shareEnd = shareEnd == std::string::npos ? std::string::npos : folder.find('\\', shareEnd + 1);
        parts.push_back(folder.substr(0, shareEnd));
        start = shareEnd == std::string::npos ? folder.size() : shareEnd + 1;
    } else {
        // For "C:\a\b" the root is cut after the backslash at index 2, and the remaining parts are
        // read from index 3.
        size_t rootEnd = folder.find('\\');
        parts.push_back(rootEnd == std::string::npos ? folder + "\\" : folder.substr(0, rootEnd + 1));
        start = rootEnd == std::string::npos ? folder.size() : rootEnd + 1;
    }
    while (start < folder.size()) {
        size_t slash = folder.find('\\', start);
        std::string part = folder.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Two backslashes in a row leave an empty part, which is no level.
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

} // namespace

// Builds one list from two: the levels of the open path, then the subfolders of its last level.
// For "C:\a\b" openLevels_ is 3, rows 0 to 2 are the path, and row 2, the open folder, is
// selected.
void DirectoryListBox::Reload() {
    std::vector<std::string> lines = PathParts(directory_);
    openLevels_ = static_cast<int>(lines.size());
    for (const auto& name : ListFolderEntries(directory_, true, "")) lines.push_back(name);
    Items().SetLines(lines);
    itemIndex_ = openLevels_ - 1;
    if (window_) SendMessageA(window_, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

// Rows from openLevels_ on are subfolders of the open folder; the rows before it are joined from
// the root down. With "C:\a\b" open, row 1 gives "C:\a" and row 3 a folder inside "C:\a\b".
std::string DirectoryListBox::ItemPath(int index) const {
    if (index < 0 || index >= Items().Count()) return "";
    if (index >= openLevels_) return AddBackslash(directory_) + Items()[index];
    std::string path = Items()[0];
    for (int i = 1; i <= index; ++i) path = AddBackslash(path) + Items()[i];
    return NormalFolder(path);
}

void DirectoryListBox::OpenItem(int index) {
    std::string path = ItemPath(index);
    // A folder that has vanished since the list was read is ignored here, where SetDirectory would
    // throw.
    if (!path.empty() && AnsiDirExists(path)) SetDirectory(path);
}

void DirectoryListBox::SetDirectory(const std::string& folder) {
    if (IsLoading()) {
        directory_ = folder;
        return;
    }
    std::string normal = ExistingFolder(folder, "Directory");
    if (normal == directory_) return;
    directory_ = normal;
    Reload();
    // Linked controls move before onChange fires, so its handler finds them all at the new folder.
    PushToLinks();
    FireUnlessFormLoading(onChange, this);
}

void DirectoryListBox::SetDrive(int letter) {
    // On the drive that is already open the folder stays as it is; only another drive opens at its
    // root.
    if (!letter || (directory_.size() > 1 && Lower(static_cast<char>(letter)) == Lower(directory_[0]) && directory_[1] == ':'))
        return;
    SetDirectory(std::string(1, static_cast<char>(letter)) + ":\\");
}

void DirectoryListBox::SetFileList(const std::string& name) {
    // Links are kept as names and looked up at each push. While loading, the push waits for
    // Loaded.
    fileList_ = name;
    if (!IsLoading()) PushToLinks();
}

void DirectoryListBox::SetDirLabel(const std::string& name) {
    dirLabel_ = name;
    if (!IsLoading()) PushToLinks();
}

// Passes the folder to the linked controls. A file list that is still loading just records it and
// checks it in its own Loaded. Drive boxes are found the other way round, by searching the form
// for those whose DirList names this control.
void DirectoryListBox::PushToLinks() {
    if (auto* files = LinkedComponent<FileListBox>(*this, fileList_)) files->SetDirectory(directory_);
    if (auto* label = LinkedComponent<Label>(*this, dirLabel_)) label->SetCaption(directory_);
    // A drive box that leads here shows the drive this list moved to.
    if (directory_.size() > 1 && directory_[1] == ':')
        for (Component* c : Root()->Components())
            if (auto* drives = dynamic_cast<DriveComboBox*>(c); drives && !Name().empty() && SameText(drives->DirList(), Name()))
                drives->FollowFolderList(directory_[0]);
}

void DirectoryListBox::Loaded() {
    ItemListControl::Loaded();
    // A stored folder this machine lacks gives way to the current one, so a form still opens
    // elsewhere.
    if (directory_.empty() || !AnsiDirExists(directory_)) directory_ = CurrentFolder();
    directory_ = NormalFolder(directory_);
    Reload();
    PushToLinks();
}

DirectoryListBox::WindowParams DirectoryListBox::CreationParams() const {
    DWORD style = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL |
                  (TabStop() ? WS_TABSTOP : 0);
    return {"LISTBOX", style, WS_EX_CLIENTEDGE};
}

void DirectoryListBox::AfterCreate() {
    // Each row of this list has an icon, so the height allows for one.
    SendMessageA(window_, LB_SETITEMHEIGHT, 0, ItemHeightFor(FontHandle(), true));
    for (const auto& line : Items().Lines()) SendMessageA(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(window_, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

bool DirectoryListBox::HandleCommand(WORD code) {
    int index = static_cast<int>(SendMessageA(window_, LB_GETCURSEL, 0, 0));
    // A single click only selects a row; the folder opens on a double click, which is when the
    // linked controls follow.
    if (code == LBN_SELCHANGE) {
        itemIndex_ = index >= 0 && index < Items().Count() ? index : -1;
        Click();
        return true;
    }
    if (code == LBN_DBLCLK) {
        OpenItem(index);
        return true;
    }
    return false;
}

bool DirectoryListBox::HandleDrawItem(const DRAWITEMSTRUCT& item) {
    int index = static_cast<int>(item.itemID);
    if (index < 0 || index >= Items().Count()) {
        DrawListItem(item, FontHandle(), BackgroundBrush(), 0, 0, -1, "");
        return true;
    }
    // Each level is indented 10 pixels more, and the subfolders share one level. With "C:\a\b"
    // open the rows start at 0, 10 and 20, and its subfolders at 30.
    int level = std::min(index, openLevels_);
    // The second argument marks the row of the open folder, the last one of the path.
    int icon = ShellIconIndex(ItemPath(index), index == openLevels_ - 1);
    DrawListItem(item, FontHandle(), BackgroundBrush(), ColorToRgb(GetFont().Color()), level * 10, icon, Items()[index]);
    return true;
}

// ---- DriveComboBox ----------------------------------------------------------------------------------

const ClassInfo& DriveComboBox::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomComboBox", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TDriveComboBox", &custom, {}, Creator<DriveComboBox>()};
        c.properties = {
            Ref("DirList", &DriveComboBox::DirList, &DriveComboBox::SetDirList, "TDirectoryListBox"),
            Ord("Drive", &DriveComboBox::Drive, &DriveComboBox::SetDrive, PropKind::Char),
            Ord("TextCase", &DriveComboBox::Case, &DriveComboBox::SetCase, PropKind::Enum, {"tcLowerCase", "tcUpperCase"}),
            EventProp("OnChange", &DriveComboBox::onChange),
            EventProp("OnClick", &DriveComboBox::onClick),
        };
        return c;
    }();
    return info;
}

DriveComboBox::DriveComboBox(Component* owner) : ItemListControl(StaticClass(), owner, CB_RESETCONTENT) {
    // letters_ and drive_ hold lower-case letters, whatever TextCase shows, so they can be
    // compared directly.
    drive_ = Lower(CurrentFolder()[0]);
    ReadDrives();
}

void DriveComboBox::ReadDrives() {
    letters_.clear();
    std::vector<std::string> lines;
    DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        // Bit 0 stands for drive A, so bit 2 gives "c". Letters without a drive are left out,
        // which is why an index in the box must go through letters_.
        if (!(mask & (1u << i))) continue;
        char letter = static_cast<char>('a' + i);
        std::string root = std::string(1, letter) + ":\\";
        std::string text = std::string(1, letter) + ":";
        // Only fixed disks are asked for their label: a floppy or disc drive would spin up or wait for media.
        UINT type = GetDriveTypeA(root.c_str());
        if (type == DRIVE_FIXED || type == DRIVE_RAMDISK) {
            char label[MAX_PATH] = {0};
            if (GetVolumeInformationA(root.c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
                text += std::string(" [") + label + "]";
        }
        // Raises the whole entry, label included: "c: [Data]" becomes "C: [DATA]". The lower-case
        // setting leaves the label as the disk has it.
        if (textCase_ == TextCase::Upper) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
        // Both lists grow together, so that entry i of the box always belongs to letters_[i].
        letters_.push_back(letter);
        lines.push_back(text);
    }
    Items().SetLines(lines);
    itemIndex_ = IndexOfDrive(drive_);
    if (window_) SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

int DriveComboBox::IndexOfDrive(int letter) const {
    for (size_t i = 0; i < letters_.size(); ++i)
        if (letters_[i] == Lower(static_cast<char>(letter))) return static_cast<int>(i);
    return -1;
}

// An unknown drive throws before anything has changed. A new one is stored and shown first, then
// the linked folder list moves, then onChange fires.
void DriveComboBox::SetDrive(int letter) {
    if (IsLoading()) {
        drive_ = Lower(static_cast<char>(letter));
        return;
    }
    int index = IndexOfDrive(letter);
    if (index < 0) throw UiError("Invalid property value for Drive: no drive " + std::string(1, static_cast<char>(letter)));
    char lower = Lower(static_cast<char>(letter));
    if (lower == drive_) return;
    drive_ = lower;
    itemIndex_ = index;
    if (window_) {
        // quiet_ is raised only while code moves the window's selection.
        quiet_ = true;
        SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        quiet_ = false;
    }
    if (auto* dirs = LinkedComponent<DirectoryListBox>(*this, dirList_)) dirs->SetDrive(drive_);
    FireUnlessFormLoading(onChange, this);
}

// Called by the folder list when it has moved. It only updates the box and neither calls the list
// back nor fires onChange, so the two do not chase each other.
void DriveComboBox::FollowFolderList(int letter) {
    int index = IndexOfDrive(letter);
    if (index < 0) return;
    drive_ = Lower(static_cast<char>(letter));
    itemIndex_ = index;
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        quiet_ = false;
    }
}

void DriveComboBox::SetDirList(const std::string& name) {
    dirList_ = name;
    if (IsLoading()) return;
    // A newly linked folder list goes to this box's drive at once.
    if (auto* dirs = LinkedComponent<DirectoryListBox>(*this, dirList_)) dirs->SetDrive(drive_);
}

void DriveComboBox::SetCase(TextCase v) {
    if (v == textCase_) return;
    textCase_ = v;
    // The case is part of the stored entries, so they are built again; the selection is found
    // again by its letter.
    ReadDrives();
}

void DriveComboBox::Loaded() {
    ItemListControl::Loaded();
    // A stored drive this machine lacks leaves the box on the current one.
    if (IndexOfDrive(drive_) < 0) drive_ = Lower(CurrentFolder()[0]);
    itemIndex_ = IndexOfDrive(drive_);
    if (auto* dirs = LinkedComponent<DirectoryListBox>(*this, dirList_))
        if (!dirs->IsLoading()) dirs->SetDrive(drive_);
}

DriveComboBox::WindowParams DriveComboBox::CreationParams() const {
    return {"COMBOBOX", static_cast<DWORD>(CBS_DROPDOWNLIST | WS_VSCROLL | (TabStop() ? WS_TABSTOP : 0)), 0};
}

// The height of a combo box window includes its dropped list, so 132 pixels are added: a Height of
// 21 gives 153.
int DriveComboBox::WindowHeight() const { return Height() + 8 * 16 + 4; }

void DriveComboBox::AfterCreate() {
    for (const auto& line : Items().Lines()) SendMessageA(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

bool DriveComboBox::HandleCommand(WORD code) {
    if (code != CBN_SELCHANGE) return false;
    int index = static_cast<int>(SendMessageA(window_, CB_GETCURSEL, 0, 0));
    if (index < 0 || index >= static_cast<int>(letters_.size())) return true;
    char letter = letters_[static_cast<size_t>(index)];
    // Tested before anything is stored, so a refused pick just puts the window back to itemIndex_.
    if (!AnsiDirExists(std::string(1, letter) + ":\\")) {
        // A drive without media stays unpicked.
        MessageBeep(MB_ICONWARNING);
        quiet_ = true;
        SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
        quiet_ = false;
        return true;
    }
    // OnClick runs before SetDrive, so its handler still reads the former drive; onChange sees the
    // new one.
    Click();
    SetDrive(letter);
    return true;
}

// ---- FilterComboBox ---------------------------------------------------------------------------------

const ClassInfo& FilterComboBox::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomComboBox", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TFilterComboBox", &custom, {}, Creator<FilterComboBox>()};
        c.properties = {
            Ref("FileList", &FilterComboBox::FileList, &FilterComboBox::SetFileList, "TFileListBox"),
            Str("Filter", &FilterComboBox::Filter, &FilterComboBox::SetFilter),
            Ord("ItemIndex", &FilterComboBox::ItemIndex, &FilterComboBox::SetItemIndex),
            EventProp("OnChange", &FilterComboBox::onChange),
            EventProp("OnClick", &FilterComboBox::onClick),
        };
        return c;
    }();
    return info;
}

FilterComboBox::FilterComboBox(Component* owner) : ItemListControl(StaticClass(), owner, CB_RESETCONTENT) {
    // Parses the default filter, so the box has entries even if the form sets none.
    SetFilter(filter_);
}

void FilterComboBox::SetFilter(const std::string& filter) {
    filter_ = filter;
    filters_ = ParseFileFilter(filter);
    std::vector<std::string> lines;
    for (const auto& entry : filters_) lines.push_back(entry.first);
    Items().SetLines(lines);
    // A new filter starts at its first entry, or at none if the filter is empty.
    itemIndex_ = filters_.empty() ? -1 : 0;
    if (window_) SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
    // During loading the linked list may not exist yet, so the mask is passed on in Loaded.
    if (!IsLoading()) PushMask();
}

// Without a valid entry all files are shown.
std::string FilterComboBox::Mask() const {
    return itemIndex_ >= 0 && itemIndex_ < static_cast<int>(filters_.size()) ? filters_[static_cast<size_t>(itemIndex_)].second
                                                                             : "*.*";
}

void FilterComboBox::SetItemIndex(int index) {
    if (IsLoading()) {
        // Filter may be read after ItemIndex and would reset it to the first entry, so the index
        // is only recorded here.
        loadedIndex_ = index;
        return;
    }
    // Unlike the file list's selection, -1 is refused here: a filter can be exchanged but not
    // cleared.
    if (index < 0 || index >= Items().Count()) throw UiError("List index out of bounds (" + std::to_string(index) + ")");
    itemIndex_ = index;
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        quiet_ = false;
    }
    PushMask();
}

void FilterComboBox::ApplyLoadedSelection() {
    // A stored index the filter has no entry for leaves the first entry selected.
    if (loadedIndex_ >= 0 && loadedIndex_ < Items().Count()) itemIndex_ = loadedIndex_;
}

void FilterComboBox::SetFileList(const std::string& name) {
    fileList_ = name;
    if (!IsLoading()) PushMask();
}

void FilterComboBox::PushMask() {
    // SetMask ignores a mask the file list already has, so repeated pushes do not read the folder
    // again.
    if (auto* files = LinkedComponent<FileListBox>(*this, fileList_)) files->SetMask(Mask());
}

// Passes on the mask that the setters held back; nothing is fired for this box.
void FilterComboBox::Loaded() {
    ItemListControl::Loaded();
    if (auto* files = LinkedComponent<FileListBox>(*this, fileList_))
        if (!files->IsLoading()) files->SetMask(Mask());
}

FilterComboBox::WindowParams FilterComboBox::CreationParams() const {
    return {"COMBOBOX", static_cast<DWORD>(CBS_DROPDOWNLIST | WS_VSCROLL | (TabStop() ? WS_TABSTOP : 0)), 0};
}

// Room for the dropped list, as in the drive box.
int FilterComboBox::WindowHeight() const { return Height() + 8 * 16 + 4; }

void FilterComboBox::AfterCreate() {
    for (const auto& line : Items().Lines()) SendMessageA(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

bool FilterComboBox::HandleCommand(WORD code) {
    if (code != CBN_SELCHANGE) return false;
    int index = static_cast<int>(SendMessageA(window_, CB_GETCURSEL, 0, 0));
    // Picking the entry that is already selected fires nothing.
    if (index < 0 || index >= Items().Count() || index == itemIndex_) return true;
    itemIndex_ = index;
    // The file list takes the new mask first, so handlers of OnClick and OnChange already see the
    // filtered files.
    PushMask();
    Click();
    FireUnlessFormLoading(onChange, this);
    return true;
}

} // namespace ui
