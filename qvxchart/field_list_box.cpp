/*
 * Keeps a model of tables and their fields for a list box, shows it as collapsible rows and maps a
 * row back to its field. Controllers sit in one registry under their dialog and control id; the
 * window procedure looks its controller up there for each message, handles typing and dragging,
 * and forwards what it does not swallow to the procedure the list had before. Adding a field
 * changes only the model, so it appears at the next refill. A controller must be attached first:
 * without one, adding and refilling do nothing.
 */
#include "field_list_box.h"

#include "export_dialog.h"
#include "resource.h"

#include <windowsx.h>

#include <cstdio>

namespace qvx {

namespace {

LRESULT CALLBACK FieldListWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

std::string ClassNameOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

bool IsClass(HWND window, UINT classNameId) {
    return lstrcmpiA(ClassNameOf(window).c_str(), LoadResString(classNameId).c_str()) == 0;
}

// Selecting a row by message makes a list box send no notification, so the parent is told here as
// if the user had clicked. LBN_SELCHANGE and CBN_SELCHANGE have the same value, so this serves
// combo boxes too.
void NotifySelectionChange(HWND list) {
    SendMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// The window under a mouse message's position; the list holds the capture, so the point may lie
// anywhere on the screen.
HWND WindowUnderMouse(HWND list, LPARAM lParam) {
    // The signed macros matter under capture: left of or above the list the coordinates are
    // negative, and LOWORD would turn -5 into 65531.
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(list, &point);
    return WindowFromPoint(point);
}

// The Fields list counts as a target as well, because releasing the button there can toggle a
// group in EndDrag.
bool ShowsDropCursor(HWND window) {
    if (!window || !IsClass(window, IDS_LISTBOX_CLASS)) return false;
    int id = GetDlgCtrlID(window);
    return id == IDC_CATEGORIES || id == IDC_VALUES || id == IDC_ROWS || id == IDC_FIELDS;
}

// Field rows start with two spaces and headers do not, so the prefix finds fields by their first
// letter and passes over headers. The search starts after the current row and wraps round: with "
// City" in row 2 and "  Country" in row 3, typing c repeatedly alternates between them.
void TypeAhead(HWND list, char typed) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "  %c", typed);
    const bool combo = IsClass(list, IDS_COMBOBOX_CLASS);
    if (!combo && !IsClass(list, IDS_LISTBOX_CLASS)) return;
    const UINT getSel = combo ? CB_GETCURSEL : LB_GETCURSEL;
    const UINT find = combo ? CB_FINDSTRING : LB_FINDSTRING;
    const UINT setSel = combo ? CB_SETCURSEL : LB_SETCURSEL;
    LRESULT current = SendMessageA(list, getSel, 0, 0);
    LRESULT found = SendMessageA(list, find, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(prefix));
    // A negative result means no match; the current row means it is the only match. Neither is a
    // change to report.
    if (found < 0 || found == current) return;
    SendMessageA(list, setSel, static_cast<WPARAM>(found), 0);
    NotifySelectionChange(list);
}

void BeginDrag(HWND list) {
    FieldListRegistry& lists = FieldLists();
    lists.DragMoved = false;
    lists.DragActive = true;
    // Our own module, not a file name the process might resolve to another library.
    if (!lists.DropCursor) lists.DropCursor = LoadCursorA(ModuleInstance(), MAKEINTRESOURCEA(IDC_DROP_CURSOR));
    if (!lists.NoDropCursor)
        lists.NoDropCursor = LoadCursorA(ModuleInstance(), MAKEINTRESOURCEA(IDC_NODROP_CURSOR));
    // With the capture, moves and the button release reach this list even when the mouse is over
    // another window.
    SetCapture(list);
}

void EndDrag(HWND list, CFieldListBox& controller, LPARAM lParam) {
    FieldListRegistry& lists = FieldLists();
    lists.DragActive = false;
    ReleaseCapture();
    HWND target = WindowUnderMouse(list, lParam);
    // A release over anything but a list box drops nothing. Over the three target lists it adds
    // the selected field; over another list box, the Fields list included, it counts as a click on
    // a header, but only with more than one group, so a sole group stays as it is.
    if (!target || !IsClass(target, IDS_LISTBOX_CLASS)) return;
    int id = GetDlgCtrlID(target);
    if (id == IDC_CATEGORIES || id == IDC_ROWS || id == IDC_VALUES) {
        AddSelectedFieldToList(controller.Dialog(), id);
    } else if (controller.GroupCount() > 1) {
        controller.ToggleSelectedGroup();
    }
}

// Returning 0 swallows a message; break hands it on to the list's earlier procedure. Button-down
// has to go on, since that procedure selects the row which the drop or toggle then works with.
LRESULT HandleFieldListMessage(HWND list, CFieldListBox& controller, UINT message, WPARAM wParam, LPARAM lParam) {
    FieldListRegistry& lists = FieldLists();
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) NotifySelectionChange(list);
        break;
    case WM_CHAR:
        TypeAhead(list, static_cast<char>(wParam));
        // Swallowed so that the list box's built-in character search does not move the selection a
        // second time.
        return 0;
    case WM_LBUTTONDOWN:
        if (!lists.DragActive) BeginDrag(list);
        break;
    case WM_MOUSEMOVE:
        if (lists.DragActive) {
            lists.DragMoved = true;
            SetCursor(ShowsDropCursor(WindowUnderMouse(list, lParam)) ? lists.DropCursor : lists.NoDropCursor);
        }
        // Once the mouse has moved, the list box no longer sees the moves and so cannot shift its
        // selection while the field is dragged.
        if (lists.DragMoved) return 0;
        break;
    case WM_LBUTTONUP:
        if (lists.DragActive) EndDrag(list, controller, lParam);
        break;
    default:
        break;
    }
    return CallWindowProcA(controller.PreviousProc(), list, message, wParam, lParam);
}

LRESULT CALLBACK FieldListWndProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    CFieldListBox* controller = FindFieldListBox(GetParent(list), GetDlgCtrlID(list));
    if (!controller) return DefWindowProcA(list, message, wParam, lParam);
    // Read before handling, so that the catch branch need not touch the controller again. No
    // exception may leave a window procedure, as its caller is Windows; a message whose handling
    // threw still gets the list's earlier treatment.
    WNDPROC previous = controller->PreviousProc();
    try {
        return HandleFieldListMessage(list, *controller, message, wParam, lParam);
    } catch (...) {
        return CallWindowProcA(previous, list, message, wParam, lParam);
    }
}

} // namespace

CFieldListBox::CFieldListBox(HWND dialog, int controlId) : dialog_(dialog), controlId_(controlId) {
    HWND list = ListBox();
    if (!list) return;
    previousProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(list, GWLP_WNDPROC));
    // Storing our own procedure as the previous one would make CallWindowProcA call back into it
    // without end. AttachFieldListBox registers a controller only after construction, so the
    // lookup here can find an earlier one but not this one.
    if (previousProc_ == FieldListWndProc) {
        // Already ours: keep the procedure the list had before we first came.
        if (CFieldListBox* earlier = FindFieldListBox(dialog, controlId)) previousProc_ = earlier->PreviousProc();
        return;
    }
    SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldListWndProc));
}

// The procedure is put back only while ours is the installed one; if something else has subclassed
// the list since, its procedure is left in place. The list box must still exist, as it is looked
// up anew through the dialog.
CFieldListBox::~CFieldListBox() {
    HWND list = ListBox();
    if (list && previousProc_ &&
        reinterpret_cast<WNDPROC>(GetWindowLongPtrA(list, GWLP_WNDPROC)) == FieldListWndProc)
        SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
}

void CFieldListBox::AddField(const HostField& field) {
    // Tables are matched without regard to case, and the group keeps the spelling that came first:
    // a field of "ORDERS" added after one of "Orders" joins that group, and GetField reports its
    // table as "Orders".
    CFieldGroup* group =
        groups_.Find([&](const CFieldGroup& g) { return lstrcmpiA(g.name.c_str(), field.table.c_str()) == 0; });
    if (!group) {
        auto created = std::make_unique<CFieldGroup>();
        created->name = field.table;
        group = &groups_.Append(std::move(created));
    }
    auto item = std::make_unique<CFieldItem>();
    item->fieldName = field.field;
    item->displayText = field.displayText;
    item->value = field.value;
    group->items.Append(std::move(item));
    ++group->fieldCount;
}

// The row order must agree with the counting in GetField, so the list box must not sort. The "..."
// ending and the two-space indent are also what TypeAhead and ToggleSelectedGroup recognise rows
// by. Resetting the content clears the selection.
void CFieldListBox::Refill() const {
    HWND list = ListBox();
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (size_t g = 0; g < groups_.Size(); ++g) {
        const CFieldGroup& group = groups_[g];
        std::string header = group.name + "...";
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(header.c_str()));
        if (!group.expanded) continue;
        for (size_t i = 0; i < group.items.Size(); ++i) {
            std::string row = "  " + group.items[i].displayText;
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
        }
    }
}

// Counts rows as Refill lays them out. With two expanded groups of 2 and 3 fields, row 5 is passed
// by the first group (rows 0 to 2); the second has its header at 3 and fields from 4, so the
// result is its item 5 - 4 = 1. A collapsed group takes up just its header row.
bool CFieldListBox::GetField(int row, HostField& field) const {
    field = HostField{};
    if (row < 0) return false;
    int current = 0;
    for (size_t g = 0; g < groups_.Size(); ++g) {
        const CFieldGroup& group = groups_[g];
        if (current++ == row) return true;
        if (!group.expanded) continue;
        if (row < current + static_cast<int>(group.items.Size())) {
            const CFieldItem& item = group.items[static_cast<size_t>(row - current)];
            field.table = group.name;
            field.field = item.fieldName;
            field.displayText = item.displayText;
            field.value = item.value;
            return true;
        }
        current += static_cast<int>(group.items.Size());
    }
    return false;
}

bool CFieldListBox::ToggleSelectedGroup() {
    HWND list = ListBox();
    LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected < 0) return false;
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
    // Covers the error result, which is negative, and keeps size() - 3 below from wrapping round.
    if (length < 3) return false;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    // The indent is tested too, because a field's display text may itself end in "...".
    // "Orders..." is cut to "Orders" and looked up as the group name.
    if (text.compare(text.size() - 3, 3, "...") != 0 || text.rfind("  ", 0) == 0) return false;
    text.resize(text.size() - 3);
    CFieldGroup* group = groups_.Find([&](const CFieldGroup& g) { return g.name == text; });
    if (!group) return false;
    group->expanded = !group->expanded;
    Refill();
    return true;
}

FieldListRegistry& FieldLists() {
    static FieldListRegistry registry;
    return registry;
}

// The pointer stays valid while other controllers come and go, because the list holds each object
// separately; it ends with DetachFieldListBox.
CFieldListBox* AttachFieldListBox(HWND dialog, int controlId) {
    return &FieldLists().FieldListBoxes.Append(std::make_unique<CFieldListBox>(dialog, controlId));
}

// Removal destroys the controller, and its destructor gives the list box its procedure back, so
// call this while the dialog still has its controls.
void DetachFieldListBox(HWND dialog, int controlId) {
    if (CFieldListBox* controller = FindFieldListBox(dialog, controlId)) FieldLists().FieldListBoxes.Remove(controller);
}

CFieldListBox* FindFieldListBox(HWND dialog, int controlId) {
    return FieldLists().FieldListBoxes.Find(
        [&](const CFieldListBox& c) { return c.Dialog() == dialog && c.ControlId() == controlId; });
}

void AddFieldToListBox(HWND dialog, int controlId, const HostField& field) {
    if (CFieldListBox* controller = FindFieldListBox(dialog, controlId)) controller->AddField(field);
}

bool GetListBoxField(HWND dialog, int controlId, int row, HostField& field) {
    // Cleared here as well, so the caller gets empty texts even when no controller exists.
    field = HostField{};
    CFieldListBox* controller = FindFieldListBox(dialog, controlId);
    return controller && controller->GetField(row, field);
}

void RefillFieldListBox(HWND dialog, int controlId) {
    if (CFieldListBox* controller = FindFieldListBox(dialog, controlId)) controller->Refill();
}

} // namespace qvx
