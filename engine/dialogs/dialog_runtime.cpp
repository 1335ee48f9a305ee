/*
 * Loads wizard dialogs from files, shows them one after another in the same place on screen, and
 * looks up the translated texts of their controls. The functions share the state behind
 * DialogRuntime(): the loaded forms by key, the last form shown with its window and place, and the
 * text cache. InitDialogs clears that state, LoadDialog must have stored a form before ShowDialog
 * can display it, and FreeDialogs deletes the forms. ShowDialog puts the new window up before the
 * old one is hidden, then either waits for a result while messages are handled or returns at once.
 */
#include "dialogs/dialog_runtime.h"

#include "base/engine_error.h"
#include "base/file_bytes.h"
#include "base/message_table.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "dialogs/dialog_rules.h"
#include "dialogs/pool_template.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/rule_runner.h"
#include "dialogs/shared_resource_form.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "ui/application.h"

#include <algorithm>
#include <memory>

namespace dialogs {

namespace {

constexpr const char* kShowDesign = "ShowDesign";

// Gives an empty string on failure or when the path does not fit, since the call then returns the
// size it needs instead of the length. CurrentFolderScope takes empty as nothing to restore.
std::string CurrentFolder() {
    char buffer[MAX_PATH + 1] = {0};
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    return length && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// Makes a folder current for a while; the remembered one comes back when it still exists.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const std::string& folder) : saved_(CurrentFolder()) {
        if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
    }
    ~CurrentFolderScope() {
        if (!saved_.empty() && AnsiDirExists(saved_)) SetCurrentDirectoryA(saved_.c_str());
    }
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    std::string saved_;
};

// Keys are stored in upper case, so the search ignores case. The iterator points into a vector and
// must not be used after an entry has been added or the list cleared.
std::vector<std::pair<std::string, TPoolTemplate*>>::iterator FindEntry(const std::string& key) {
    auto& loaded = DialogRuntime().LoadedDialogs;
    const std::string upper = AnsiUpperCase(key);
    return std::find_if(loaded.begin(), loaded.end(), [&](const auto& entry) { return entry.first == upper; });
}

std::vector<std::string> ReadRuleFile(const std::string& path) {
    std::string bytes;
    if (ReadFileBytes(path, bytes) != FileRead::Done) throw EngineError("Cannot open file \"" + path + "\"");
    return SplitRuleFileLines(bytes);
}

// The user may have moved the window: the form takes the place the window has now.
void TakeWindowPlace(TPoolTemplate& form) {
    RECT rect;
    // A minimized window reports a place off the screen, which must not become the form's place.
    if (form.Handle() && GetWindowRect(form.Handle(), &rect) && !IsIconic(form.Handle()))
        form.SetBounds(rect.left, rect.top, form.Width(), form.Height());
}

void RememberPlace(TPoolTemplate& form) {
    TakeWindowPlace(form);
    DialogRuntime().LastDialogLeft = form.Left();
    DialogRuntime().LastDialogTop = form.Top();
}

void HideWindow(HWND window) {
    if (window && IsWindow(window)) ShowWindow(window, SW_HIDE);
}

// Keeps the wizard in place from page to page while the size stays the same. After a 500 x 400
// dialog left at (300, 200), another of 500 x 400 opens at (300, 200), but one of 600 x 400 is
// centred and its size becomes the new reference.
void PlaceForDisplay(TPoolTemplate& form) {
    DialogRuntimeGlobals& state = DialogRuntime();
    if (!state.RecenterNextDialog && (form.Width() != state.LastDialogWidth || form.Height() != state.LastDialogHeight))
        state.RecenterNextDialog = true;
    if (state.RecenterNextDialog) {
        form.SetPosition(ui::FormPosition::ScreenCenter);
        state.LastDialogWidth = form.Width();
        state.LastDialogHeight = form.Height();
    } else {
        form.SetPosition(ui::FormPosition::Designed);
        form.SetBounds(state.LastDialogLeft, state.LastDialogTop, form.Width(), form.Height());
    }
    state.RecenterNextDialog = false;
}

void ShowDialogWindow(TPoolTemplate& form) {
    DialogRuntimeGlobals& state = DialogRuntime();
    // While minimized to the tray, the form is only noted for ShowDeferredDialog. A modal
    // ShowDialog still goes on to wait for its result.
    if (Executor().MinimizedToTray) {
        state.DeferredDialog = &form;
        return;
    }
    state.DeferredDialog = nullptr;
    form.Show();
    SetForegroundWindow(form.Handle());
    Executor().DialogWindowHandle = form.Handle();
    ProcessPendingMessages();
}

void SwitchFrom(TPoolTemplate& form) {
    DialogRuntimeGlobals& state = DialogRuntime();
    TPoolTemplate* last = state.LastShownDialog;
    // LastShownDialog must still name the previous form here, so ShowDialog updates it after this
    // call. Showing the same form again hides nothing.
    if (!last || last == &form) return;
    last->HiddenBySwitch = true;
    last->Hide();
    HideWindow(last->Handle());
    HideWindow(state.LastShownDialogHandle);
    HideWindow(state.ReleasedDialogHandle);
    ProcessPendingMessages();
}

// DialogResult changes while a message is being handled, so the loop ends after the message that
// set it.
int WaitForResult(TPoolTemplate& form) {
    while (form.DialogResult == kDialogWaiting) {
        if (!ui::HandleMessage()) {
            // The program is being ended: the wizard is left as by Cancel.
            form.DialogResult = kDialogCancel;
        }
    }
    return form.DialogResult;
}

void HideOne(TPoolTemplate& form) {
    DialogRuntimeGlobals& state = DialogRuntime();
    form.HiddenBySwitch = true;
    // Read before hiding, so a window the user has moved passes its place on to the next dialog
    // through LastDialogLeft and LastDialogTop.
    TakeWindowPlace(form);
    form.Hide();
    Executor().DialogWindowHandle = nullptr;
    HideWindow(form.Handle());
    HideWindow(state.LastShownDialogHandle);
    HideWindow(state.ReleasedDialogHandle);
    ProcessPendingMessages();
    if (state.LastShownDialog == &form) {
        state.LastShownDialog = nullptr;
        state.LastShownDialogHandle = nullptr;
    }
    state.CurrentDialogKey.clear();
    state.LastDialogLeft = form.Left();
    state.LastDialogTop = form.Top();
}

} // namespace

DialogRuntimeGlobals::DialogRuntimeGlobals() : DialogTextCache(false, 0, 2.0) {}

DialogRuntimeGlobals& DialogRuntime() {
    static DialogRuntimeGlobals globals;
    return globals;
}

void ProcessPendingMessages() { ui::ProcessMessages(); }

void InitDialogs(const std::string& folder) {
    DialogRuntimeGlobals& state = DialogRuntime();
    FreeDialogs();
    state.DialogFolder = folder;
    state.HtmlBaseFolder = AddBackslash(folder);
    state.RecenterNextDialog = true;
    state.CurrentDialogKey.clear();
    AssignVariable("QORN_IsCancelled", "FALSE", kShowDesign);
}

// Loading a key again replaces its form. If the dialog or its rule file cannot be loaded, the
// entry stays with a null form, and ShowDialog then reports the key as not loaded.
HWND LoadDialog(const std::string& key, const std::string& dialogFile) {
    CurrentFolderScope folder(ExtractFilePath(dialogFile));
    auto& loaded = DialogRuntime().LoadedDialogs;
    auto entry = FindEntry(key);
    if (entry == loaded.end()) {
        loaded.emplace_back(AnsiUpperCase(key), nullptr);
        entry = loaded.end() - 1;
    } else if (TPoolTemplate* old = entry->second) {
        HideWindow(old->Handle());
        // Cleared before the delete, so that FindDialog cannot return a form that is being
        // destroyed.
        entry->second = nullptr;
        if (DialogRuntime().LastShownDialog == old) DialogRuntime().LastShownDialog = nullptr;
        delete old;
        ProcessPendingMessages();
    }
    // Copied because the entry is looked up again after loading; an iterator or reference would
    // not survive growth of the vector.
    const std::string upperKey = entry->first;
    // Owned here until the rules are read, so an unreadable rule file frees the form as the error
    // leaves.
    std::unique_ptr<TPoolTemplate> form(TPoolTemplate::CreateFromFile(dialogFile));
    form->Rules = ReadRuleFile(dialogFile + ".kvtf");
    TPoolTemplate* stored = form.release();
    FindEntry(upperKey)->second = stored;
    return stored->Handle();
}

// Null both for an unknown key and for an entry whose form failed to load.
TPoolTemplate* FindDialog(const std::string& key) {
    auto entry = FindEntry(key);
    return entry == DialogRuntime().LoadedDialogs.end() ? nullptr : entry->second;
}

std::string GetCurrentDialogKey() { return DialogRuntime().CurrentDialogKey; }

// A modal call returns the DialogResult, a modeless one the window handle as a number.
// customResult is filled for kDialogCustom and is otherwise empty. A silent run answers
// kDialogNext without needing a loaded form, but the key and variable are set first.
int64_t ShowDialog(const std::string& key, std::string& customResult, bool modal) {
    DialogRuntimeGlobals& state = DialogRuntime();
    AssignVariable("QORN_IsCancelled", "FALSE", kShowDesign);
    state.CurrentDialogKey = key;
    customResult.clear();
    if (Startup().SilentMode) return kDialogNext;

    CurrentFolderScope folder(state.DialogFolder);
    TPoolTemplate* form = FindDialog(key);
    if (!form) throw EngineError("Dialog " + key + " is not loaded");
    const bool wasVisible = form->Visible();
    PlaceForDisplay(*form);
    form->RecreateWindow();
    form->EnableAfterCancel();
    // Set before the window appears: ShowDialogWindow already handles messages, and a result given
    // during that time would be lost if it were reset later.
    if (modal) form->DialogResult = kDialogWaiting;
    form->HiddenBySwitch = false;

    // Buffered while the old page goes and the new one comes, so the switch does not flicker; a glass
    // form keeps the buffering its glass needs.
    ShowDialogWindow(*form);
    if (!wasVisible && !IsGlassActive(*form)) form->SetDoubleBuffered(true);
    SwitchFrom(*form);
    state.LastShownDialog = form;
    state.LastShownDialogHandle = form->Handle();
    // Hiding the old window can hand the foreground to another one, so the new form is shown and
    // brought forward again.
    ShowDialogWindow(*form);
    if (!IsGlassActive(*form)) form->SetDoubleBuffered(false);

    int64_t result = reinterpret_cast<intptr_t>(form->Handle());
    if (modal) {
        result = WaitForResult(*form);
        if (result == kDialogCustom) customResult = form->CustomResult;
        // A modeless dialog keeps its key, by which HideDialog finds it later.
        state.CurrentDialogKey.clear();
    }
    RememberPlace(*form);
    return result;
}

// Hides the current dialog as well as the named one. The current one goes first because HideOne
// clears the current key.
void HideDialog(const std::string& key) {
    if (TPoolTemplate* current = FindDialog(DialogRuntime().CurrentDialogKey)) HideOne(*current);
    if (TPoolTemplate* form = FindDialog(key)) HideOne(*form);
}

void ShowDeferredDialog() {
    // ShowDialogWindow clears the deferred form once it is shown; if the program is still in the
    // tray, it stays deferred.
    if (TPoolTemplate* form = DialogRuntime().DeferredDialog) ShowDialogWindow(*form);
}

void FreeDialogs() {
    DialogRuntimeGlobals& state = DialogRuntime();
    for (auto& entry : state.LoadedDialogs) {
        TPoolTemplate* form = entry.second;
        entry.second = nullptr;
        delete form;
    }
    state.LoadedDialogs.clear();
    state.LastShownDialog = nullptr;
    state.LastShownDialogHandle = nullptr;
    state.DeferredDialog = nullptr;
    ClearDialogTextCache();
    FreeImageListPool();
}

// ---- the text cache ---------------------------------------------------------------------------------

namespace {

std::string CacheKey(const std::string& dialogFile, const std::string& controlName) {
    return dialogFile + "." + controlName;
}

} // namespace

std::string GetDialogText(const std::string& dialogFile, const std::string& controlName) {
    std::string value;
    DialogRuntime().DialogTextCache.TryGetValue(CacheKey(dialogFile, controlName), value);
    return value;
}

void RememberDialogText(const std::string& dialogFile, const std::string& controlName, const std::string& text) {
    TStringHashTable& cache = DialogRuntime().DialogTextCache;
    const std::string key = CacheKey(dialogFile, controlName);
    // The first text remembered for a control stays until the cache is cleared; later calls change
    // nothing.
    if (cache.ContainsKey(key)) return;
    std::string value = text;
    if (!Executor().CurrentLanguage.empty()) {
        // Without a matching row this falls back to the cache, which has no entry for the key yet,
        // so the given text is kept.
        std::string translated = TranslateDialogText(dialogFile, controlName);
        if (!translated.empty()) value = translated;
    }
    cache.SetValue(key, value);
}

// The first row matching both file and control wins, ignoring case. With lists of 10, 10 and 8
// lines, 8 rows are searched. Without a match the remembered text is returned.
std::string TranslateDialogText(const std::string& dialogFile, const std::string& controlName) {
    const ScriptUnitGlobals& lists = ScriptGlobals();
    // The three lists are line-parallel; a short one ends the walk instead of being read past its end.
    const int rows = std::min({lists.TranslationMap.Count(), lists.TranslationMatrix.Count(),
                               lists.TranslationStrings.Count()});
    for (int row = 0; row < rows; ++row) {
        if (AnsiSameText(lists.TranslationMap[row], dialogFile) && AnsiSameText(lists.TranslationMatrix[row], controlName))
            return lists.TranslationStrings[row];
    }
    return GetDialogText(dialogFile, controlName);
}

void ClearDialogTextCache() { DialogRuntime().DialogTextCache.Clear(); }

// The version is tested first, so Glass() is not asked before Windows Vista (6.0), where glass
// began.
bool IsGlassActive(ui::Form& form) { return CurrentOs().major >= 6 && form.Glass().Enabled(); }

// Turns each pair of backslashes into one but keeps a leading pair, which starts a network path:
// C:\\Temp becomes C:\Temp, and \\srv\\a becomes \\srv\a.
std::string FixDoubleBackslashes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        // Skips the second of a pair, so a run of three leaves two.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
    }
    // The loop has cut the leading pair to one, so one is put back; the test uses the untouched
    // input.
    if (text.compare(0, 2, "\\\\") == 0) result.insert(0, "\\");
    return result;
}

} // namespace dialogs
