// The Fields list of the export dialog: report fields grouped by table under collapsible header rows,
// with type-ahead and dragging of a field onto the Categories or Values list.
#pragma once

#include "host_callbacks.h"
#include "module.h"

#include <windows.h>

#include <string>

namespace qvx {

class CFieldItem : public Object {
public:
    std::string fieldName;
    std::string displayText;
    int value = 0;
};

class CFieldGroup : public Object {
public:
    ObjectList<CFieldItem> items;
    std::string name;
    bool expanded = true;
    int fieldCount = 0;
};

// Controller of one subclassed list box; destroying it gives the list box its own procedure back.
class CFieldListBox : public Object {
public:
    CFieldListBox(HWND dialog, int controlId);
    ~CFieldListBox() override;
    CFieldListBox(const CFieldListBox&) = delete;
    CFieldListBox& operator=(const CFieldListBox&) = delete;

    HWND Dialog() const { return dialog_; }
    int ControlId() const { return controlId_; }
    HWND ListBox() const { return GetDlgItem(dialog_, controlId_); }
    WNDPROC PreviousProc() const { return previousProc_; }

    void AddField(const HostField& field);
    void Refill() const;
    // A header row gives empty texts; false when the row lies beyond the groups.
    bool GetField(int row, HostField& field) const;
    size_t GroupCount() const { return groups_.Size(); }
    // Expands or collapses the group whose header row is selected; false when none is.
    bool ToggleSelectedGroup();

private:
    ObjectList<CFieldGroup> groups_;
    HWND dialog_;
    int controlId_;
    WNDPROC previousProc_ = nullptr;
};

// The controllers of all open Fields lists. It lives as long as the library, so a later call of an
// entry point in the same load finds it intact.
struct FieldListRegistry {
    ObjectList<CFieldListBox> FieldListBoxes;
    // Drag state of the Fields list; reset at every button-down.
    bool DragActive = false;
    bool DragMoved = false;
    HCURSOR DropCursor = nullptr;
    HCURSOR NoDropCursor = nullptr;
};
FieldListRegistry& FieldLists();

CFieldListBox* AttachFieldListBox(HWND dialog, int controlId);
void DetachFieldListBox(HWND dialog, int controlId);
CFieldListBox* FindFieldListBox(HWND dialog, int controlId);
void AddFieldToListBox(HWND dialog, int controlId, const HostField& field);
bool GetListBoxField(HWND dialog, int controlId, int row, HostField& field);
void RefillFieldListBox(HWND dialog, int controlId);

} // namespace qvx
