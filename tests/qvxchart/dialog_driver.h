// Drives the plug-in's modal dialog from a second thread, as a user would, through window messages.
// Actions are queued with SendNotifyMessage (they may open a message box, which must not block the
// driver); queries use SendMessage, which the dialog's thread answers after the actions before it.
#pragma once

#include "test_support.h"

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fakehost {

struct SeenMessageBox {
    std::string caption;
    std::string text;
};

class DialogDriver {
public:
    explicit DialogDriver(DWORD dialogThread) : thread_(dialogThread) {}

    // Waits for the export dialog; false after the timeout.
    bool WaitForDialog(DWORD timeoutMs = kvt::test::kHangCeilingMs);
    HWND Dialog() const { return dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    bool IsOpen() const { return dialog_ && IsWindow(dialog_); }

    // Queries.
    std::string Caption() const;
    std::vector<std::string> Items(int listId) const;
    int Count(int listId) const;
    int Selection(int listId) const;
    std::vector<int> SelectedItems(int listId) const;
    bool Enabled(int id) const;
    bool Checked(int id) const;
    std::string Text(int id) const;
    int RowOf(int listId, const std::string& text) const;

    // Actions.
    void Click(int id);                           // a user's click: the button must be enabled
    void Command(int id);                         // the button's command, whatever its state
    void SelectRow(int listId, int row);          // single-selection list, with LBN_SELCHANGE
    void SelectOnly(int listId, int row);         // extended list: just this entry, caret on it, LBN_SELCHANGE
    void SelectRows(int listId, const std::vector<int>& rows);
    void Focus(int id);                           // moves the dialog's focus, so the control is told
    void Type(int listId, char character);
    void KeyDown(int id, WPARAM virtualKey);
    void SetSelectionQuietly(int listId, int row);   // no notification, as a host-side change would be
    void Drag(int fromListId, int row, int toControlId);
    void ClickRow(int listId, int row);           // press and release on a row without moving
    // Waits until every queued action has been handled.
    void Sync();

    // Waits for a message box of the dialog's thread, reads it and presses its default button.
    bool WaitForMessageBox(SeenMessageBox& seen, DWORD timeoutMs = kvt::test::kHangCeilingMs);
    bool HasMessageBox() const { return FindMessageBox() != nullptr; }
    // Ends the dialog with Cancel if it is still open (used when a scenario stops early).
    void CancelIfOpen();
    // The dialog is shown only once its set-up is done.
    bool WaitVisible(DWORD timeoutMs = kvt::test::kHangCeilingMs);
    // Waits for the dialog to go away.
    bool WaitClosed(DWORD timeoutMs = kvt::test::kHangCeilingMs);

private:
    HWND FindMessageBox() const;
    LPARAM RowPoint(int listId, int row) const;
    LPARAM CenterOf(int fromListId, int controlId) const;

    DWORD thread_;
    HWND dialog_ = nullptr;
};

// Calls `call` on this thread (it runs the modal dialog) while `script` drives it from another thread.
// A script ends the dialog itself; whatever it leaves open is cancelled, so that a failed scenario
// never hangs the test.
void DriveDialog(const std::function<void()>& call, const std::function<void(DialogDriver&)>& script);

} // namespace fakehost
