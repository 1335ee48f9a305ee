#include "dialog_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fakehost {

namespace {

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string WindowText(HWND window) {
    char text[2048] = {};
    // Another thread's window: WM_GETTEXT crosses the thread boundary and is answered by its owner.
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

struct ThreadWindows {
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    reinterpret_cast<ThreadWindows*>(data)->windows.push_back(window);
    return TRUE;
}

// The export dialog may still be hidden (a message box of its set-up is shown first).
std::vector<HWND> DialogsOfThread(DWORD thread) {
    ThreadWindows found;
    EnumThreadWindows(thread, CollectWindow, reinterpret_cast<LPARAM>(&found));
    std::vector<HWND> dialogs;
    for (HWND window : found.windows)
        if (ClassOf(window) == "#32770") dialogs.push_back(window);
    return dialogs;
}

} // namespace

bool DialogDriver::WaitForDialog(DWORD timeoutMs) {
    const bool found = kvt::test::WaitUntil(
        [&] {
            for (HWND window : DialogsOfThread(thread_))
                if (GetDlgItem(window, 1005) && IsWindow(window)) dialog_ = window;
            return dialog_ != nullptr;
        },
        "the export dialog was made", timeoutMs);
    if (!found) return false;
    // Drops and clicks find their target by screen position: a modal dialog exists (and serves messages)
    // a while before it is shown, and until then the point is another window's. On a loaded machine the
    // first drag came before the dialog was shown. A message box the dialog opens while it starts comes
    // first: the scenario answers it.
    EXPECT_TRUE(
        kvt::test::WaitUntil([&] { return !IsOpen() || IsWindowVisible(dialog_) || FindMessageBox(); },
                             "the export dialog was shown, or a message box of its set-up", timeoutMs));
    // Keep other programs' windows on the shared test display from covering the dialog.
    SetWindowPos(dialog_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Sync();
    return true;
}

std::string DialogDriver::Caption() const { return WindowText(dialog_); }

std::vector<std::string> DialogDriver::Items(int listId) const {
    std::vector<std::string> items;
    HWND list = Item(listId);
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[1024] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

int DialogDriver::Count(int listId) const { return static_cast<int>(SendMessageA(Item(listId), LB_GETCOUNT, 0, 0)); }

int DialogDriver::Selection(int listId) const {
    return static_cast<int>(SendMessageA(Item(listId), LB_GETCURSEL, 0, 0));
}

std::vector<int> DialogDriver::SelectedItems(int listId) const {
    std::vector<int> rows;
    for (int i = 0, n = Count(listId); i < n; ++i)
        if (SendMessageA(Item(listId), LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) rows.push_back(i);
    return rows;
}

bool DialogDriver::Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }

bool DialogDriver::Checked(int id) const { return SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::string DialogDriver::Text(int id) const { return WindowText(Item(id)); }

int DialogDriver::RowOf(int listId, const std::string& text) const {
    std::vector<std::string> items = Items(listId);
    auto found = std::find(items.begin(), items.end(), text);
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

void DialogDriver::Click(int id) {
    // A user cannot press a disabled button.
    Sync();
    EXPECT_TRUE(Enabled(id)) << "button " << id << " is disabled";
    if (Enabled(id)) Command(id);
}

void DialogDriver::Command(int id) {
    SendNotifyMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
}

void DialogDriver::SelectRow(int listId, int row) {
    SendNotifyMessageA(Item(listId), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendNotifyMessageA(dialog_, WM_COMMAND, MAKEWPARAM(listId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(listId)));
}

void DialogDriver::SelectRows(int listId, const std::vector<int>& rows) {
    HWND list = Item(listId);
    SendNotifyMessageA(list, LB_SETSEL, FALSE, -1);
    for (int row : rows) SendNotifyMessageA(list, LB_SETSEL, TRUE, row);
}

void DialogDriver::SelectOnly(int listId, int row) {
    SelectRows(listId, {row});
    SendNotifyMessageA(Item(listId), LB_SETCARETINDEX, static_cast<WPARAM>(row), FALSE);
    SendNotifyMessageA(dialog_, WM_COMMAND, MAKEWPARAM(listId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(listId)));
}

void DialogDriver::Focus(int id) { SendNotifyMessageA(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE); }

void DialogDriver::Type(int listId, char character) {
    SendNotifyMessageA(Item(listId), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(character)), 1);
}

void DialogDriver::KeyDown(int id, WPARAM virtualKey) { SendNotifyMessageA(Item(id), WM_KEYDOWN, virtualKey, 1); }

void DialogDriver::SetSelectionQuietly(int listId, int row) {
    SendNotifyMessageA(Item(listId), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

LPARAM DialogDriver::RowPoint(int listId, int row) const {
    RECT item = {};
    SendMessageA(Item(listId), LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
}

LPARAM DialogDriver::CenterOf(int fromListId, int controlId) const {
    RECT target = {};
    GetWindowRect(Item(controlId), &target);
    POINT point{(target.left + target.right) / 2, (target.top + target.bottom) / 2};
    ScreenToClient(Item(fromListId), &point);
    return MAKELPARAM(static_cast<short>(point.x), static_cast<short>(point.y));
}

void DialogDriver::Drag(int fromListId, int row, int toControlId) {
    HWND list = Item(fromListId);
    LPARAM start = RowPoint(fromListId, row);
    LPARAM end = CenterOf(fromListId, toControlId);
    SendNotifyMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, start);
    SendNotifyMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, end);
    SendNotifyMessageA(list, WM_LBUTTONUP, 0, end);
}

void DialogDriver::ClickRow(int listId, int row) {
    HWND list = Item(listId);
    LPARAM point = RowPoint(listId, row);
    SendNotifyMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendNotifyMessageA(list, WM_LBUTTONUP, 0, point);
}

void DialogDriver::Sync() {
    if (IsOpen())
        SendMessageTimeoutA(dialog_, WM_NULL, 0, 0, SMTO_NORMAL, kvt::test::kHangCeilingMs, nullptr);
}

HWND DialogDriver::FindMessageBox() const {
    for (HWND window : DialogsOfThread(thread_))
        if (window != dialog_ && !GetDlgItem(window, 1005) && IsWindowVisible(window)) return window;
    return nullptr;
}

bool DialogDriver::WaitForMessageBox(SeenMessageBox& seen, DWORD timeoutMs) {
    HWND box = nullptr;
    if (!kvt::test::WaitUntil([&] { return (box = FindMessageBox()) != nullptr; }, "a message box opened",
                              timeoutMs))
        return false;
    seen.caption = WindowText(box);
    seen.text = WindowText(GetDlgItem(box, 0xFFFF));
    SendNotifyMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(kvt::test::WaitUntil([&] { return !IsWindow(box); }, "the message box closed on OK"));
    return true;
}

void DialogDriver::CancelIfOpen() {
    // Each answer or cancel is handled before the next look: a box the cancel raises is answered in turn.
    EXPECT_TRUE(kvt::test::WaitUntil(
        [&] {
            if (!IsOpen()) return true;
            if (HWND box = FindMessageBox())
                SendNotifyMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            else if (IsWindowVisible(dialog_))
                SendNotifyMessageA(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            Sync();
            return !IsOpen();
        },
        "the export dialog left open closed on Cancel"));
}

bool DialogDriver::WaitVisible(DWORD timeoutMs) {
    return kvt::test::WaitUntil([&] { return IsOpen() && IsWindowVisible(dialog_); },
                                "the export dialog was shown", timeoutMs);
}

bool DialogDriver::WaitClosed(DWORD timeoutMs) {
    return kvt::test::WaitUntil([&] { return !IsOpen(); }, "the export dialog closed", timeoutMs);
}

void DriveDialog(const std::function<void()>& call, const std::function<void(DialogDriver&)>& script) {
    DWORD dialogThread = GetCurrentThreadId();
    std::thread driver([&] {
        DialogDriver dialog(dialogThread);
        if (!dialog.WaitForDialog()) {
            ADD_FAILURE() << "the export dialog did not appear";
            return;
        }
        script(dialog);
        // Actions still queued (Close, Export) must finish before anything is cancelled: once they are
        // handled, a dialog they ended is hidden and goes when its modal loop returns; one still shown, or
        // showing a message box, was left open by the scenario.
        dialog.Sync();
        if (dialog.IsOpen() && (IsWindowVisible(dialog.Dialog()) || dialog.HasMessageBox()))
            dialog.CancelIfOpen();
        else
            EXPECT_TRUE(dialog.WaitClosed());
    });
    call();
    driver.join();
}

} // namespace fakehost
