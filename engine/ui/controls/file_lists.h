// The file-system controls of the form library, each over its own reading of the disk and linked to the
// next the way dialogs draw them: drive box -> folder list (DirList), folder list -> file list
// (FileList), filter box -> file list (FileList). A change travels along the links at once.
//
// Changing the value (a drive, folder, file name or mask) fires OnChange, from code as from the user,
// except while the form loads; a folder that does not exist is refused with an error naming it.
#pragma once

#include "ui/controls/item_lists.h"

#include <string>
#include <utility>
#include <vector>

namespace ui {

// Matches a file name against masks separated by ";" ("*.txt;*.ini"), letters compared without case.
bool MatchesFileMask(const std::string& name, const std::string& masks);
// "Text files (*.txt)|*.txt|All files|*.*" as its description and mask pairs; a missing mask is "*.*".
std::vector<std::pair<std::string, std::string>> ParseFileFilter(const std::string& filter);

// The names of a folder's entries, sorted: its files matching the masks, or its sub-folders. Hidden and
// system entries are left out, as the shell leaves them out.
std::vector<std::string> ListFolderEntries(const std::string& folder, bool folders, const std::string& masks);
// A folder text in one form: no trailing backslash, except for a drive's root ("C:\").
std::string NormalFolder(const std::string& folder);
std::string CurrentFolder();
// The linked controls hand their values on while the form loads too; their events wait until it is loaded.
void FireUnlessFormLoading(const Event& event, Component* sender);
// The folder in its normal form; UiError naming the property when it does not exist.
std::string ExistingFolder(const std::string& folder, const char* property);
// Draws an owner-drawn list or combo item: the system icon (when there is one), then the text, indented.
void DrawListItem(const DRAWITEMSTRUCT& item, HFONT font, HBRUSH background, COLORREF textColor, int indent, int icon,
                  const std::string& text);
// The item height of the owner-drawn lists: the font's line, and room for a small icon.
int ItemHeightFor(HFONT font, bool icons);

class FileListBox : public ItemListControl {
public:
    explicit FileListBox(Component* owner);
    static const ClassInfo& StaticClass();

    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& folder);
    // The selected file's full path, "" when none; setting a path in another folder moves there first.
    std::string FileName() const;
    void SetFileName(const std::string& path);
    const std::string& Mask() const { return mask_; }
    void SetMask(const std::string& mask);
    bool ShowGlyphs() const { return showGlyphs_; }
    void SetShowGlyphs(bool v);
    void SetItemIndex(int index);
    // Reads the folder again.
    void Update();

    bool HandleCommand(WORD code) override;
    bool HandleDrawItem(const DRAWITEMSTRUCT& item) override;
    Event onChange;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    void ApplyLoadedSelection() override;
    void Loaded() override;

private:
    void Reload(const std::string& keepSelected);
    void FireIfChanged(const std::string& before);
    std::string directory_, mask_ = "*.*";
    bool showGlyphs_ = false;
    std::string loadedFileName_;
};

class DirectoryListBox : public ItemListControl {
public:
    explicit DirectoryListBox(Component* owner);
    static const ClassInfo& StaticClass();

    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& folder);
    int Drive() const { return directory_.empty() ? 0 : static_cast<unsigned char>(directory_[0]); }
    void SetDrive(int letter);
    const std::string& FileList() const { return fileList_; }
    void SetFileList(const std::string& name);
    const std::string& DirLabel() const { return dirLabel_; }
    void SetDirLabel(const std::string& name);
    // The folder an item stands for: the path up to it, or a sub-folder of the current one.
    std::string ItemPath(int index) const;
    // What a double click or Enter on an item does.
    void OpenItem(int index);

    bool HandleCommand(WORD code) override;
    bool HandleDrawItem(const DRAWITEMSTRUCT& item) override;
    Event onChange;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    void ApplyLoadedSelection() override {}
    void Loaded() override;

private:
    void Reload();
    void PushToLinks();
    std::string directory_, fileList_, dirLabel_;
    int openLevels_ = 0; // items 0..openLevels_-1 are the path, the rest its sub-folders
};

enum class TextCase { Lower, Upper };

class DriveComboBox : public ItemListControl {
public:
    explicit DriveComboBox(Component* owner);
    static const ClassInfo& StaticClass();

    int Drive() const { return drive_; }
    void SetDrive(int letter);
    const std::string& DirList() const { return dirList_; }
    void SetDirList(const std::string& name);
    TextCase Case() const { return textCase_; }
    void SetCase(TextCase v);

    // Shows the drive of the linked folder list when that moved on its own; fires nothing.
    void FollowFolderList(int letter);

    bool HandleCommand(WORD code) override;
    Event onChange;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    int WindowHeight() const override;
    void ApplyLoadedSelection() override {}
    void Loaded() override;

private:
    void ReadDrives();
    int IndexOfDrive(int letter) const;
    std::vector<char> letters_;
    int drive_ = 0;
    std::string dirList_;
    TextCase textCase_ = TextCase::Lower;
};

class FilterComboBox : public ItemListControl {
public:
    explicit FilterComboBox(Component* owner);
    static const ClassInfo& StaticClass();

    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& filter);
    std::string Mask() const;
    const std::string& FileList() const { return fileList_; }
    void SetFileList(const std::string& name);
    void SetItemIndex(int index);

    bool HandleCommand(WORD code) override;
    Event onChange;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    int WindowHeight() const override;
    void ApplyLoadedSelection() override;
    void Loaded() override;

private:
    void PushMask();
    std::string filter_ = "All files (*.*)|*.*", fileList_;
    std::vector<std::pair<std::string, std::string>> filters_;
};

} // namespace ui
