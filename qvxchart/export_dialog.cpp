/*
 * Runs the modal dialog in which report fields are sorted into row, category and value lists, and
 * hands the outcome to the host. The list boxes hold the working state while the dialog is open;
 * only the value types are kept in the record from the start, by position in the Values list.
 * Setup fills the lists from the record, commands edit them, and finishing writes them back as
 * text and counts before the command line is built from those counts. The helpers reach the record
 * and the host through one shared pointer, which RunExportDialog sets before the window exists and
 * puts back afterwards.
 */
#include "export_dialog.h"

#include "command_line.h"
#include "field_list_box.h"
#include "module.h"
#include "resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qvx {

namespace {

const char* const kHelpLibrary = "qvhelpdr.dll";
const char* const kHelpDirectoryFunction = "FolvoGetHelpDirectory";
constexpr DWORD kHelpContext = 1089;

// Record() and Host() dereference the active settings without a check, so they may be called only
// while a dialog run has set the pointer.
ExportSettingsRecord& Record() { return *ExportDialog().ActiveExportSettings->record; }
const HostLink& Host() { return ExportDialog().ActiveExportSettings->host; }

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void Enable(HWND dialog, int id, bool enabled) { EnableWindow(Item(dialog, id), enabled ? TRUE : FALSE); }

LRESULT ListMessage(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

int EntryCount(HWND dialog, int id) { return static_cast<int>(ListMessage(dialog, id, LB_GETCOUNT)); }

std::string EntryText(HWND dialog, int id, int index) {
    LRESULT length = ListMessage(dialog, id, LB_GETTEXTLEN, static_cast<WPARAM>(index));
    // A bad index is answered with LB_ERR, which is negative. Otherwise the buffer gets one extra
    // byte for the terminator LB_GETTEXT writes, and the resize below takes it off again.
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ListMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// Entries hold "table.field"; the item data is the table name's length, so tables with points split right.
void SplitEntry(HWND dialog, int id, int index, std::string& table, std::string& field) {
    std::string text = EntryText(dialog, id, index);
    // With "sales.north.amount" and item data 11 the table is "sales.north" and the field
    // "amount"; the point at position 11 is skipped.
    size_t tableLength = static_cast<size_t>(ListMessage(dialog, id, LB_GETITEMDATA, static_cast<WPARAM>(index)));
    // LB_ERR turns into a huge unsigned number here, and this bound keeps substr from throwing on
    // it.
    if (tableLength > text.size()) tableLength = text.size();
    table = text.substr(0, tableLength);
    field = tableLength < text.size() ? text.substr(tableLength + 1) : std::string();
}

void AddEntry(HWND dialog, int id, const std::string& table, const std::string& field, bool select) {
    std::string entry = table + "." + field;
    // The answer is the row where the entry really landed, which in a sorted list need not be the
    // last one, so the item data and the selection go to that row.
    LRESULT index = ListMessage(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    if (index < 0) return;
    ListMessage(dialog, id, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(table.size()));
    if (select) ListMessage(dialog, id, LB_SETSEL, TRUE, index);
}

// The comparison ignores case, so "Sales.Amount" counts as already present when the list holds
// "sales.amount".
bool ListHolds(HWND dialog, int id, const std::string& entry) {
    for (int i = 0, n = EntryCount(dialog, id); i < n; ++i)
        if (lstrcmpiA(EntryText(dialog, id, i).c_str(), entry.c_str()) == 0) return true;
    return false;
}

// Bytes the three lists will take in FieldText: each "table.field" entry becomes table LF field LF.
size_t PlannedFieldTextBytes(HWND dialog) {
    // "ab.cd" has 5 characters and is stored as ab LF cd LF, which is 6 bytes; the point pays for
    // the first line feed and the + 1 for the second.
    size_t bytes = 0;
    for (int id : {IDC_ROWS, IDC_CATEGORIES, IDC_VALUES})
        for (int i = 0, n = EntryCount(dialog, id); i < n; ++i) bytes += EntryText(dialog, id, i).size() + 1;
    return bytes;
}

void ShowMessage(HWND dialog, const std::string& text, const std::string& caption, UINT style) {
    MessageBoxA(dialog, text.c_str(), caption.c_str(), style);
}

std::string ExportTitle() { return FieldText(Record().exportTitle, sizeof Record().exportTitle); }

// Uses the caret row, because the Values list allows several selected rows but has one caret.
// Answers -1 when there is no such row or when it lies beyond the slots for value types.
int FocusedValueIndex(HWND dialog) {
    int count = EntryCount(dialog, IDC_VALUES);
    int index = static_cast<int>(ListMessage(dialog, IDC_VALUES, LB_GETCARETINDEX));
    if (index < 0 || index >= count || index >= kMaxValueEntries) return -1;
    return index;
}

// Closes the gap in the type array after a value has left the list. With types 2, 0, 1 in the
// first slots, removing position 0 leaves 0, 1 there, and the last slot of the array becomes
// unset. Call it once per removed value, or later values take on a neighbour's type.
void RemoveValueType(int position) {
    int16_t* types = Record().valueTypes;
    if (position < 0 || position >= kMaxValueEntries) return;
    std::memmove(types + position, types + position + 1, sizeof(int16_t) * (kMaxValueEntries - position - 1));
    types[kMaxValueEntries - 1] = kValueTypeUnset;
}

// Has to run after each change to the lists, since it derives the buttons from the entry counts.
// Export needs at least one category and one value, and a category can be added only while there
// is none.
void UpdateExportButtons(HWND dialog) {
    const int categories = EntryCount(dialog, IDC_CATEGORIES);
    const int values = EntryCount(dialog, IDC_VALUES);
    Enable(dialog, IDC_EXPORT, categories > 0 && values > 0);
    Enable(dialog, IDC_CATEGORIES_ADD, categories != 1);
    if (values == 0) ListMessage(dialog, IDC_VALUE_TYPE, LB_SETCURSEL, static_cast<WPARAM>(-1));
}

void ShowFocusedValueType(HWND dialog) {
    int index = FocusedValueIndex(dialog);
    if (index < 0) return;
    int16_t& type = Record().valueTypes[index];
    // Showing a value is enough to settle its type: an unset one becomes type 0 in the record, so
    // that what the list highlights is also what is exported.
    if (type == kValueTypeUnset) type = 0;
    ListMessage(dialog, IDC_VALUE_TYPE, LB_SETCURSEL, static_cast<WPARAM>(type));
}

void ShowFieldInfo(HWND dialog) {
    HostField field;
    int row = static_cast<int>(ListMessage(dialog, IDC_FIELDS, LB_GETCURSEL));
    GetListBoxField(dialog, IDC_FIELDS, row, field);
    SetDlgItemTextA(dialog, IDC_FIELD_INFO, Host().GetFieldInfo(field).c_str());
}

void HandleListSelChange(HWND dialog, int id) {
    switch (id) {
    case IDC_FIELDS:
        ShowFieldInfo(dialog);
        break;
    case IDC_VALUE_TYPE: {
        Record().changed = 1;
        int index = FocusedValueIndex(dialog);
        int type = static_cast<int>(ListMessage(dialog, IDC_VALUE_TYPE, LB_GETCURSEL));
        // The type is written only when a value has the caret and the chosen row is a known type,
        // so the array keeps to the range the host and the command line expect.
        if (index >= 0 && type >= kValueTypeUnset && type < kValueTypeCount)
            Record().valueTypes[index] = static_cast<int16_t>(type);
        break;
    }
    case IDC_VALUES:
        ShowFocusedValueType(dialog);
        break;
    default:
        break;
    }
}

// The two kinds of list box need different messages: LB_SETSEL with index -1 clears every row of a
// multiple-selection list, while LB_SETCURSEL works only on single-selection lists. The caller
// must know which kind the id is.
void ClearSelection(HWND dialog, int id, bool multiple) {
    if (multiple)
        ListMessage(dialog, id, LB_SETSEL, FALSE, -1);
    else
        ListMessage(dialog, id, LB_SETCURSEL, static_cast<WPARAM>(-1));
}

// Makes the buttons follow the list that has just received the focus. From the Fields list one can
// only add, from an assigned list only remove, and the selections in the other lists are cleared
// so that an arrow button has one clear source.
void UpdateListFocus(HWND dialog, int id) {
    const int categories = EntryCount(dialog, IDC_CATEGORIES);
    switch (id) {
    case IDC_FIELDS:
        Enable(dialog, IDC_CATEGORIES_ADD, categories != 1);
        for (int on : {IDC_ROWS_ADD, IDC_VALUES_ADD}) Enable(dialog, on, true);
        for (int off : {IDC_CATEGORIES_REMOVE, IDC_ROWS_REMOVE, IDC_VALUES_REMOVE}) Enable(dialog, off, false);
        for (int list : {IDC_CATEGORIES, IDC_ROWS, IDC_VALUES}) ClearSelection(dialog, list, true);
        ClearSelection(dialog, IDC_VALUE_TYPE, false);
        break;
    case IDC_CATEGORIES:
    case IDC_ROWS: {
        // Both lists follow the same steps; this flag only picks which remove button stays usable
        // and which of the two lists loses its selection.
        const bool categoriesFocused = id == IDC_CATEGORIES;
        const int removeButton = categoriesFocused ? IDC_CATEGORIES_REMOVE : IDC_ROWS_REMOVE;
        Enable(dialog, removeButton, EntryCount(dialog, id) > 0);
        for (int off : {categoriesFocused ? IDC_ROWS_REMOVE : IDC_CATEGORIES_REMOVE, IDC_VALUES_REMOVE,
                        IDC_CATEGORIES_ADD, IDC_ROWS_ADD, IDC_VALUES_ADD})
            Enable(dialog, off, false);
        ClearSelection(dialog, categoriesFocused ? IDC_ROWS : IDC_CATEGORIES, true);
        ClearSelection(dialog, IDC_VALUES, true);
        ClearSelection(dialog, IDC_VALUE_TYPE, false);
        ClearSelection(dialog, IDC_FIELDS, false);
        break;
    }
    case IDC_VALUES: {
        const bool hasValues = EntryCount(dialog, IDC_VALUES) > 0;
        Enable(dialog, IDC_VALUES_REMOVE, hasValues);
        // A type can be chosen only for an existing value, so the type list is usable only while
        // Values has entries.
        Enable(dialog, IDC_VALUE_TYPE, hasValues);
        if (hasValues)
            ShowFocusedValueType(dialog);
        else
            ClearSelection(dialog, IDC_VALUE_TYPE, false);
        for (int off : {IDC_CATEGORIES_REMOVE, IDC_ROWS_REMOVE, IDC_CATEGORIES_ADD, IDC_ROWS_ADD, IDC_VALUES_ADD})
            Enable(dialog, off, false);
        for (int list : {IDC_ROWS, IDC_CATEGORIES}) ClearSelection(dialog, list, true);
        ClearSelection(dialog, IDC_FIELDS, false);
        break;
    }
    // The type list ends up here on purpose of the flow: when it gets the focus nothing is
    // cleared, so the value stays marked while its type is picked.
    default:
        break;
    }
}

void RemoveSelectedFields(HWND dialog, int id, bool withTypes) {
    // Asked of a single-selection list, LB_GETSELCOUNT answers LB_ERR; the test below then treats
    // it like an empty selection.
    int selectedCount = static_cast<int>(ListMessage(dialog, id, LB_GETSELCOUNT));
    int deleted = 0;
    if (selectedCount > 0) {
        std::vector<int> selected(static_cast<size_t>(selectedCount));
        int got = static_cast<int>(
            ListMessage(dialog, id, LB_GETSELITEMS, selected.size(), reinterpret_cast<LPARAM>(selected.data())));
        selected.resize(static_cast<size_t>(std::max(got, 0)));
        std::sort(selected.begin(), selected.end());
        // Deleting from the highest row down keeps the remaining row numbers valid. With rows 1
        // and 3 selected, deleting 1 first would move row 3 to 2, and the second delete would hit
        // the wrong entry.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
            // If a row was not deleted its value type must stay too, otherwise the types and the
            // entries would drift apart.
            if (ListMessage(dialog, id, LB_DELETESTRING, static_cast<WPARAM>(*it)) < 0) continue;
            if (withTypes) RemoveValueType(*it);
            ++deleted;
        }
    }
    // With nothing removed there is nothing to select: index -1 would select every entry.
    if (deleted > 0 && deleted - 1 < EntryCount(dialog, id)) ListMessage(dialog, id, LB_SETSEL, TRUE, deleted - 1);
    // The focus change comes back as LBN_SETFOCUS, and UpdateListFocus then switches the buttons
    // from removing to adding. The export buttons are refreshed after that from the new counts.
    SetFocus(Item(dialog, IDC_FIELDS));
    UpdateExportButtons(dialog);
}

void MoveSelectedFields(HWND dialog, int button) {
    int target = IDC_VALUES;
    if (button == IDC_ROWS_ADD || button == IDC_ROWS_REMOVE)
        target = IDC_ROWS;
    else if (button == IDC_CATEGORIES_ADD || button == IDC_CATEGORIES_REMOVE)
        target = IDC_CATEGORIES;
    const bool adding = button == IDC_ROWS_ADD || button == IDC_CATEGORIES_ADD || button == IDC_VALUES_ADD;
    if (adding) {
        // Row 0 of the Fields list is not added by the buttons. No selection gives -1 and passes
        // this test; AddSelectedFieldToList gives up by itself when it gets no field name.
        if (ListMessage(dialog, IDC_FIELDS, LB_GETCURSEL) != 0) AddSelectedFieldToList(dialog, target);
    } else {
        // Only the Values list has types beside its entries, so only its remove button asks for
        // them to be shifted.
        RemoveSelectedFields(dialog, target, button == IDC_VALUES_REMOVE);
    }
    UpdateExportButtons(dialog);
}

// Hands the list's entries to the host and stores them; answers the number stored. An entry that cannot
// be stored is reported like a refused one and left out of both, with its value type, so that the counts
// always describe the stored text.
int SendListFieldsToHost(HWND dialog, int id, bool& refused) {
    ExportSettingsRecord& record = Record();
    const int count = EntryCount(dialog, id);
    int stored = 0;
    for (int i = 0; i < count; ++i) {
        std::string table, field;
        SplitEntry(dialog, id, i, table, field);
        bool refusedNow;
        // The entry is stored before the host hears of it, so the host is not given a field that
        // the record lacks.
        if (!AppendStoredField(record, table, field)) {
            // The type to drop sits at the stored count, not at i, because earlier drops have
            // already shifted the array. If B of A, B, C cannot be stored, slot 1 is removed, and
            // C then finds its own type in slot 1.
            if (id == IDC_VALUES) RemoveValueType(stored);
            refusedNow = true;
        } else {
            // The test is on stored, not on i: if the first row entry could not be stored, the
            // next one becomes the first row field for the host.
            if (id == IDC_ROWS && stored == 0)
                refusedNow = Host().AddFirstRowField(table, field);
            else if (id == IDC_VALUES)
                refusedNow = Host().AddExportField(table, field, stored < kMaxValueEntries ? record.valueTypes[stored] : -1);
            else
                refusedNow = Host().AddExportField(table, field, kNonValueFieldCode);
            // Counted even when the host refused the field, because its text is already in the
            // record. The increment comes after the calls above, which still need the old value as
            // an index.
            ++stored;
        }
        if (refusedNow) {
            refused = true;
            ShowMessage(dialog, FormatResString(IDS_FIELD_REFUSED, table, field), ExportTitle(), MB_OK | MB_ICONINFORMATION);
        }
    }
    return stored;
}

// Writes the dialog's state into the record, passes it to the host and closes the window. With
// startExport false the choices and the command are handed over in the same way, but the export is
// not started.
void FinishExportDialog(HWND dialog, bool startExport) {
    ExportSettingsRecord& record = Record();
    const HostLink& host = Host();
    host.SetRecordLevel(kRecordLevelFirst);
    if (IsDlgButtonChecked(dialog, IDC_SUMMARY_ONLY) == BST_CHECKED) {
        record.summaryOnly = 1;
        host.SetRecordLevel(kRecordLevelSummary);
    } else {
        record.summaryOnly = 0;
        host.SetRecordLevel(kRecordLevelDetail);
    }

    // AppendStoredField writes behind the current length, so the old text has to be emptied first
    // or the new entries would follow the previous ones.
    record.fieldTextLength = 0;
    std::memset(record.fieldText, 0, sizeof record.fieldText);
    bool refused = false;
    // The order rows, categories, values is part of the stored format: RestoreExportLists finds
    // the entries again only by their position and these three counts.
    record.rowFieldCount = static_cast<int16_t>(SendListFieldsToHost(dialog, IDC_ROWS, refused));
    record.categoryFieldCount = static_cast<int16_t>(SendListFieldsToHost(dialog, IDC_CATEGORIES, refused));
    record.valueFieldCount = static_cast<int16_t>(SendListFieldsToHost(dialog, IDC_VALUES, refused));
    const int total = record.rowFieldCount + record.categoryFieldCount + record.valueFieldCount;
    if (total != record.exportFieldTotal) record.changed = 1;
    record.exportFieldTotal = static_cast<int16_t>(total);

    // Must come after the counts and summaryOnly are set, since the command line is built from
    // them.
    if (BuildExportCommandLine(dialog, record)) {
        host.SetExportCommand(FieldText(record.commandLine, sizeof record.commandLine));
        host.SetDataFileName(FieldText(record.dataFileName, sizeof record.dataFileName));
        // The refusal message tells the user the export is canceled, so it is not started behind it.
        if (startExport && !refused) host.StartExport();
    } else {
        // The choices are still kept; only the hand-over, which would name no data file, is left out.
        ShowMessage(dialog, LoadResString(IDS_NO_DATA_FILE_NAME), ExportTitle(), MB_OK | MB_ICONEXCLAMATION);
    }
    // Cancel ends with the same result 1. Whether the record is stored depends on its changed
    // flag, not on this number.
    EndDialog(dialog, 1);
}

// The host must still offer a stored field; one it dropped is reported and left out.
bool ValidateStoredField(HWND dialog, const std::string& table, const std::string& field, int listId) {
    const HostLink& host = Host();
    // Each lookup walks the host's fields from the beginning, and names are compared without
    // regard to case. The walk stops at the first match.
    host.BeginFieldList();
    HostField offered;
    for (bool more = host.GetFirstField(offered); more; more = host.GetNextField(offered))
        if (lstrcmpiA(offered.table.c_str(), table.c_str()) == 0 && lstrcmpiA(offered.field.c_str(), field.c_str()) == 0)
            return true;
    const UINT listName = listId == IDC_ROWS ? IDS_ROWS_NAME : listId == IDC_CATEGORIES ? IDS_CATEGORIES_NAME : IDS_VALUES_NAME;
    std::string text = FormatResString(IDS_FIELD_NOT_FOUND, table, field) + LoadResString(listName) + " " +
                       LoadResString(IDS_LIST_BOX);
    ShowMessage(dialog, text, LoadResString(IDS_FIELD_NOT_FOUND_CAPTION), MB_OK);
    return false;
}

// A field that is no longer offered has already been reported to the user when this answers false,
// so callers only need to note the miss.
bool AddStoredField(HWND dialog, int listId, const std::string& table, const std::string& field) {
    if (!ValidateStoredField(dialog, table, field, listId)) return false;
    AddEntry(dialog, listId, table, field, false);
    return true;
}

// Fills the three lists from the record's text. With 2 rows, 1 category and 3 values, entries 0
// and 1 are rows, entry 2 is the category and entries 3 to 5 are values. Answers false if one of
// the fields it tried could not be restored.
bool RestoreExportLists(HWND dialog) {
    const ExportSettingsRecord& record = Record();
    const int rows = record.rowFieldCount, categories = record.categoryFieldCount, values = record.valueFieldCount;
    bool allFound = true;
    std::string table, field;
    // allFound stands last in the condition so that the remaining fields are still added after one
    // has failed; placed first, it would skip them all.
    for (int i = 0; i < rows; ++i)
        allFound = GetStoredField(i, record, table, field) && AddStoredField(dialog, IDC_ROWS, table, field) && allFound;
    for (int i = rows; i < rows + categories; ++i) {
        allFound = GetStoredField(i, record, table, field) && AddStoredField(dialog, IDC_CATEGORIES, table, field) &&
                   allFound;
        // The list takes one category. Leaving the loop early does not disturb the values, whose
        // indexes start from the stored count and not from the number of entries added.
        if (EntryCount(dialog, IDC_CATEGORIES) == 1) {
            Enable(dialog, IDC_CATEGORIES_ADD, false);
            break;
        }
    }
    // Counts the values that really reached the list, and so is also the type slot of the next
    // one.
    int position = 0;
    for (int i = rows + categories; i < rows + categories + values; ++i) {
        if (GetStoredField(i, record, table, field) && AddStoredField(dialog, IDC_VALUES, table, field)) {
            ++position;
            continue;
        }
        // Types belong to positions: a dropped value takes its type along so the others keep theirs.
        RemoveValueType(position);
        allFound = false;
    }
    return allFound;
}

// Empties the three lists and sets the buttons to match: nothing is left to remove or export, and
// a category may be added again.
void ResetExportLists(HWND dialog) {
    for (int on : {IDC_ROWS_ADD, IDC_CATEGORIES_ADD, IDC_VALUES_ADD}) Enable(dialog, on, true);
    for (int off : {IDC_ROWS_REMOVE, IDC_CATEGORIES_REMOVE, IDC_VALUES_REMOVE, IDC_EXPORT}) Enable(dialog, off, false);
    for (int list : {IDC_ROWS, IDC_CATEGORIES, IDC_VALUES}) ListMessage(dialog, list, LB_RESETCONTENT);
}

std::string HostProgramFolder() {
    char path[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that does not fit is cut and answered with the full buffer size, so that length
    // counts as a failure too.
    if (length == 0 || length >= MAX_PATH) return {};
    std::string folder(path, length);
    size_t slash = folder.find_last_of("\\/");
    // The slash is kept so that a file name can be appended directly.
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string FindHelpFile() {
    // A help file found under the local name wins, and the library is then not loaded at all.
    const std::string localHelp = LoadResString(IDS_LOCAL_HELP_FILE);
    if (GetFileAttributesA(localHelp.c_str()) != INVALID_FILE_ATTRIBUTES) return localHelp;
    std::string folder;
    // Only the host's own folder is searched: a bare name would load whatever library the search path offers.
    if (HMODULE library = LoadLibraryA((HostProgramFolder() + kHelpLibrary).c_str())) {
        using GetHelpDirectory = int(WINAPI*)(char*, int);
        // Nothing checks the signature: the return type, parameters and calling convention
        // declared here must match the function the library exports.
        auto getDirectory = reinterpret_cast<GetHelpDirectory>(
            reinterpret_cast<void*>(GetProcAddress(library, kHelpDirectoryFunction)));
        if (getDirectory) {
            char buffer[MAX_PATH + 1] = {};
            getDirectory(buffer, MAX_PATH);
            // The buffer has one byte more than the size passed on, and setting it ends the text
            // even if the function filled everything it was given.
            buffer[MAX_PATH] = '\0';
            folder = buffer;
        }
        FreeLibrary(library);
    }
    // If the library or its function is not there, folder is still empty and the help file name is
    // used alone.
    std::string path = folder + LoadResString(IDS_HELP_FILE);
    if (path.size() >= MAX_PATH) path.resize(MAX_PATH - 1);
    return path;
}

void CenterOverParent(HWND dialog) {
    RECT frame, area;
    GetWindowRect(dialog, &frame);
    HWND parent = GetWindow(dialog, GW_OWNER);
    // Without an owner, or if its rectangle cannot be read, the dialog is centered in the work
    // area of the screen instead.
    if (!parent || !GetWindowRect(parent, &area)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // An owner from 100 to 900 and a dialog 300 wide give 100 + (800 - 300) / 2 = 350. A dialog
    // wider than its owner sticks out evenly on both sides.
    const int left = area.left + ((area.right - area.left) - width) / 2;
    const int top = area.top + ((area.bottom - area.top) - height) / 2;
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads the host's field list to its end before the list box is refilled. ValidateStoredField
// later runs walks of its own, so the stored fields are restored only after this has finished.
void FillFieldList(HWND dialog) {
    const HostLink& host = Host();
    host.BeginFieldList();
    HostField field;
    for (bool more = host.GetFirstField(field); more; more = host.GetNextField(field))
        AddFieldToListBox(dialog, IDC_FIELDS, field);
    RefillFieldListBox(dialog, IDC_FIELDS);
}

BOOL InitExportDialog(HWND dialog) {
    ExportDialog().HelpFilePath = FindHelpFile();
    SetWindowTextA(dialog, ExportTitle().c_str());
    AttachFieldListBox(dialog, IDC_FIELDS);
    for (int on : {IDC_ROWS_ADD, IDC_CATEGORIES_ADD, IDC_VALUES_ADD}) Enable(dialog, on, true);
    Enable(dialog, IDC_EXPORT, false);
    CheckDlgButton(dialog, IDC_SUMMARY_ONLY, Record().summaryOnly != 0 ? BST_CHECKED : BST_UNCHECKED);
    FillFieldList(dialog);
    // The row number in this list is used directly as the type value, so the names must be added
    // in type order and stay in it.
    for (int type = 0; type < kValueTypeCount; ++type) {
        std::string name = LoadResString(IDS_VALUE_TYPE_FIRST + type);
        ListMessage(dialog, IDC_VALUE_TYPE, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    // This becomes the answer to WM_INITDIALOG: TRUE lets Windows set the initial focus, while
    // FALSE, after a missing field, leaves the focus alone.
    BOOL result = RestoreExportLists(dialog) ? TRUE : FALSE;
    // Needs the restored lists. In a runtime export the state it gives the Export button decides
    // whether the export goes ahead.
    UpdateExportButtons(dialog);
    CenterOverParent(dialog);
    return result;
}

bool IsArrowButton(int id) {
    return id == IDC_ROWS_ADD || id == IDC_CATEGORIES_ADD || id == IDC_VALUES_ADD || id == IDC_ROWS_REMOVE ||
           id == IDC_CATEGORIES_REMOVE || id == IDC_VALUES_REMOVE;
}

void HandleExportDlgCommand(HWND dialog, int id, int code) {
    // List boxes and buttons number their notification codes independently, so the lists are dealt
    // with first and only button clicks go on from here.
    if (id == IDC_FIELDS || id == IDC_CATEGORIES || id == IDC_ROWS || id == IDC_VALUE_TYPE || id == IDC_VALUES) {
        if (code == LBN_SELCHANGE || code == LBN_SELCANCEL)
            HandleListSelChange(dialog, id);
        else if (code == LBN_SETFOCUS)
            UpdateListFocus(dialog, id);
        return;
    }
    if (code != BN_CLICKED) return;
    if (IsArrowButton(id)) {
        Record().changed = 1;
        MoveSelectedFields(dialog, id);
        return;
    }
    switch (id) {
    case IDOK:
        FinishExportDialog(dialog, false);
        break;
    case IDCANCEL:
        // The edits already made to the record stay in memory, but with the flag cleared
        // StoreExportSettings does not store them.
        Record().changed = 0;
        EndDialog(dialog, 1);
        break;
    case IDC_HELP_BUTTON:
        WinHelpA(dialog, ExportDialog().HelpFilePath.c_str(), HELP_CONTEXT, kHelpContext);
        break;
    // A runtime export arrives here straight from WM_INITDIALOG without a click. If the button is
    // disabled then, nothing is started and the dialog stays open for the user.
    case IDC_EXPORT:
        // Without a category and a value there is nothing to chart, whoever asks.
        if (IsWindowEnabled(Item(dialog, IDC_EXPORT))) FinishExportDialog(dialog, true);
        break;
    case IDC_RESET:
        ResetExportLists(dialog);
        break;
    case IDC_SUMMARY_ONLY:
        Record().changed = 1;
        break;
    default:
        break;
    }
}

INT_PTR CALLBACK ExportDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows calls this procedure, and a C++ exception must not pass through its frames, so every
    // failure ends here as an unhandled message.
    try {
        switch (message) {
        case WM_INITDIALOG: {
            ExportDialog().ActiveExportSettings = reinterpret_cast<ExportSettings*>(lParam);
            BOOL result = InitExportDialog(dialog);
            // Runs only after the lists are filled, since the export reads them. EndDialog called
            // during WM_INITDIALOG closes the dialog before it is shown.
            if (Record().runtimeFlag == 1) HandleExportDlgCommand(dialog, IDC_EXPORT, BN_CLICKED);
            return result;
        }
        case WM_COMMAND:
            // Commands are dropped while no settings are active, because the handlers dereference
            // that pointer.
            if (ExportDialog().ActiveExportSettings) HandleExportDlgCommand(dialog, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_DESTROY:
            // WM_DESTROY reaches the dialog while its child windows still exist, so the list box
            // can still be found here.
            DetachFieldListBox(dialog, IDC_FIELDS);
            return FALSE;
        default:
            return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}

} // namespace

// Holds one instance for the whole module, created on first use. The state belongs to no
// particular window, so two dialogs share it.
ExportDialogGlobals& ExportDialog() {
    static ExportDialogGlobals globals;
    return globals;
}

void AddSelectedFieldToList(HWND dialog, int targetId) {
    const bool multiple = true;
    // The target is cleared first so that the new entry ends up as its only selected row.
    ClearSelection(dialog, targetId, multiple);
    HostField selected;
    int row = static_cast<int>(ListMessage(dialog, IDC_FIELDS, LB_GETCURSEL));
    GetListBoxField(dialog, IDC_FIELDS, row, selected);
    if (selected.field.empty()) return;

    const std::string entry = selected.table + "." + selected.field;
    // A field may stand only once in Rows and Categories together, but it may be repeated in
    // Values, for instance to chart it with two different types.
    if (targetId != IDC_VALUES && (ListHolds(dialog, IDC_ROWS, entry) || ListHolds(dialog, IDC_CATEGORIES, entry))) {
        ShowMessage(dialog, LoadResString(IDS_FIELD_ALREADY_LISTED), LoadResString(IDS_CHART_EXPORT),
                    MB_OK | MB_ICONINFORMATION);
    } else if (targetId == IDC_CATEGORIES && EntryCount(dialog, IDC_CATEGORIES) > 0) {
        ShowMessage(dialog, LoadResString(IDS_ONE_CATEGORY_ONLY), LoadResString(IDS_CHART_EXPORT),
                    MB_OK | MB_ICONINFORMATION);
    } else if ((targetId == IDC_VALUES && EntryCount(dialog, IDC_VALUES) >= kMaxValueEntries) ||
               !StoredFieldFits(PlannedFieldTextBytes(dialog), selected.table, selected.field) ||
               !StorableField(selected.table, selected.field)) {
        // The stored record has room for no more (100 value types and 4096 bytes of field names), or it
        // cannot hold these names.
        MessageBeep(MB_ICONWARNING);
    } else {
        // The entry is added selected, and moving the focus to its list makes the matching remove
        // button usable, so the step can be undone at once.
        AddEntry(dialog, targetId, selected.table, selected.field, true);
        SetFocus(Item(dialog, targetId));
    }
    UpdateExportButtons(dialog);
}

INT_PTR RunExportDialog(HWND parent, ExportSettings& settings) {
    ExportDialogGlobals& globals = ExportDialog();
    // Keeps the pointer of an outer run, because a modal dialog pumps messages and another run may
    // begin inside it. The pointer is put back even when the dialog could not be created.
    ExportSettings* previous = globals.ActiveExportSettings;
    globals.ActiveExportSettings = &settings;
    INT_PTR result = DialogBoxParamA(ModuleInstance(), MAKEINTRESOURCEA(IDD_CHART_EXPORT), parent, ExportDlgProc,
                                     reinterpret_cast<LPARAM>(&settings));
    globals.ActiveExportSettings = previous;
    return result;
}

} // namespace qvx
