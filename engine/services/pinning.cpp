/*
 * Pins files to the taskbar or the Start menu, or unpins them, by finding the shell verb that
 * bears the system's own caption and invoking it. ApplyPinLists lets PlanPinActions turn the two
 * request lists into actions and hands each to the pinFile link, by default PinWithShell. That
 * sets up COM and calls PinOne, which walks the verbs from the fileVerbs link, compares their
 * names through IsPinVerb and turns to the alternate file when a wanted place is left over. The
 * links in PinningLinks are shared by all callers.
 */
#include "services/pinning.h"

#include "base/message_table.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/string_list.h"
#include "base/system_probes.h"
#include "base/win_handles.h"
#include "script/thread_progress.h"
#include "ui/application.h"

#include <windows.h>
#include <shldisp.h>

#include <algorithm>
#include <map>

namespace {

// String ids in the shell's resource files. ReadCaptions picks one by action and place, and the
// text found there is what a verb's name must match.
constexpr UINT kPinToStartMenu = 5381;
constexpr UINT kUnpinFromStartMenu = 5382;
constexpr UINT kPinToTaskbar = 5386;
constexpr UINT kUnpinFromTaskbar = 5387;

struct PinRequest {
    std::string path, flags, alternate;
};

// "a.lnk|7X|b.exe" gives path "a.lnk", flags "7X" and alternate "b.exe". Without a bar the whole
// entry is the path and the flags stay empty, so no action comes of it; further bars after the
// second stay in the alternate.
PinRequest SplitRequest(const std::string& entry) {
    PinRequest request;
    const size_t first = entry.find('|');
    request.path = entry.substr(0, first);
    if (first == std::string::npos) return request;
    const size_t second = entry.find('|', first + 1);
    request.flags = entry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) request.alternate = entry.substr(second + 1);
    return request;
}

std::vector<PinRequest> SplitAll(const StringList& list) {
    std::vector<PinRequest> requests;
    for (const std::string& entry : list) requests.push_back(SplitRequest(entry));
    return requests;
}

// Takes out of flags each of "X" and "7" that an entry of others with the same path holds.
std::string WithoutHeldPlaces(const PinRequest& request, const std::vector<PinRequest>& others) {
    // With flags "7X" and another entry of the same path holding "7", "X" is left. When both
    // places are held, the result is empty and AddAction drops the request.
    std::string flags = request.flags;
    for (const PinRequest& other : others) {
        if (!AnsiSameText(other.path, request.path)) continue;
        for (char place : {'X', '7'}) {
            if (other.flags.find(place) == std::string::npos) continue;
            flags.erase(std::remove(flags.begin(), flags.end(), place), flags.end());
        }
    }
    return flags;
}

void AddAction(std::vector<PinAction>& actions, const PinRequest& request, const std::string& flags, bool pin) {
    if (flags.empty()) return;
    actions.push_back({request.path, request.alternate, flags.find('7') != std::string::npos,
                       flags.find('X') != std::string::npos, pin});
}

std::string StripAmpersands(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

std::string WideToAnsi(const wchar_t* text, int length) {
    // The first call only measures. Because the length is passed explicitly, no terminator is
    // counted or written into the result.
    const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string ansi(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, ansi.data(), size, nullptr, nullptr);
    return ansi;
}

std::string ResourceString(const std::string& library, UINT id) {
    // Loading as a data file gives access to the strings without running the library's code.
    HMODULE module = LoadLibraryExA(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return {};
    char buffer[260] = {};
    const int length = LoadStringA(module, id, buffer, sizeof buffer);
    FreeLibrary(module);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::vector<std::string> ReadCaptions(bool pin, bool taskbar) {
    const UINT id = taskbar ? (pin ? kPinToTaskbar : kUnpinFromTaskbar) : (pin ? kPinToStartMenu : kUnpinFromStartMenu);
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    const std::string systemFolder = AddBackslash(system);
    std::vector<std::string> libraries;
    if (CurrentOs().major >= 6) {
        // One resource file per installed language, in the language's sub-folder.
        if (FileExistsAnsi(systemFolder + "shell32.dll.mui")) libraries.push_back(systemFolder + "shell32.dll.mui");
        for (const std::string& folder : ListSubFolders(systemFolder, false)) {
            const std::string mui = AddBackslash(folder) + "shell32.dll.mui";
            if (FileExistsAnsi(mui)) libraries.push_back(mui);
        }
    } else if (!taskbar) {
        // Below version 6 the strings come from the library itself, and for the Start menu only.
        // The taskbar list stays empty there, which PinOne does not notice, since it counts the
        // taskbar as done below 6.1.
        libraries.push_back(systemFolder + "shell32.dll");
    }
    std::vector<std::string> captions;
    for (const std::string& library : libraries) {
        const std::string caption = ResourceString(library, id);
        if (!caption.empty()) captions.push_back(caption);
    }
    // std::unique removes only neighbouring duplicates, so the captions must be sorted first.
    std::sort(captions.begin(), captions.end());
    captions.erase(std::unique(captions.begin(), captions.end()), captions.end());
    return captions;
}

// Where the shell keeps a ".lnk" per pinned item.
std::string QuickLaunchFolder() {
    char buffer[MAX_PATH] = {};
    DWORD size = sizeof buffer;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    const LONG status = RegQueryValueExA(key, "AppData", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return {};
    return AddBackslash(buffer) + "Microsoft\\Internet Explorer\\Quick Launch\\";
}

// Renames the link of a pinned item from one file's name to the other's: from "C:\x\Old.exe" to
// "C:\x\New.exe" turns "Old.lnk" into "New.lnk". The results are ignored, so a link that is not
// there changes nothing.
void MovePinnedLink(bool taskbar, bool startMenu, const std::string& from, const std::string& to) {
    const std::string base = QuickLaunchFolder();
    if (base.empty()) return;
    const std::string fromName = ExtractFileNameNoExt(from) + ".lnk", toName = ExtractFileNameNoExt(to) + ".lnk";
    if (taskbar) MoveFileA((base + "User Pinned\\TaskBar\\" + fromName).c_str(), (base + "User Pinned\\TaskBar\\" + toName).c_str());
    if (startMenu)
        MoveFileA((base + "User Pinned\\StartMenu\\" + fromName).c_str(), (base + "User Pinned\\StartMenu\\" + toName).c_str());
}

// Owns one COM reference and releases it at the end of its scope. The address operator hands out
// the raw slot without releasing what it holds, so a pointer may be filled only once, and a copy
// would release the same reference twice.
template <typename Interface> struct ComPointer {
    Interface* p = nullptr;
    ~ComPointer() {
        if (p) p->Release();
    }
    Interface** operator&() { return &p; }
    Interface* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Owns a BSTR, either converted from ANSI text or, when default-constructed, filled by a call that
// returns one. A failed conversion yields an empty string, as the buffer has at least one zero
// character.
struct Bstr {
    BSTR text = nullptr;
    explicit Bstr(const std::string& ansi) {
        const int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
        std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
        MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide.data(), length);
        text = SysAllocString(wide.c_str());
    }
    Bstr() = default;
    ~Bstr() { SysFreeString(text); }
};

// The verbs of a file as the shell automation object offers them.
class AutomationVerbs : public ShellVerbs {
public:
    // False when the shell cannot be asked.
    bool Open(const std::string& path) {
        ComPointer<IShellDispatch> shell;
        if (FAILED(CoCreateInstance(CLSID_Shell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch,
                                    reinterpret_cast<void**>(&shell))))
            return false;
        Bstr folderName(RemoveBackslash(ExtractFilePath(path)));
        VARIANT folderVariant;
        VariantInit(&folderVariant);
        folderVariant.vt = VT_BSTR;
        // The variant only borrows the string, which folderName frees; clearing the variant as
        // well would free it twice.
        folderVariant.bstrVal = folderName.text;
        ComPointer<Folder> folder;
        if (FAILED(shell->NameSpace(folderVariant, &folder)) || !folder) return false;
        Bstr fileName(ExtractFileName(path));
        ComPointer<FolderItem> item;
        if (FAILED(folder->ParseName(fileName.text, &item)) || !item) return false;
        return SUCCEEDED(item->Verbs(&verbs_)) && verbs_;
    }

    // Like Name and Invoke, this needs a successful Open before it, because verbs_ is used without
    // a test.
    long Count() override {
        long count = 0;
        if (FAILED(verbs_->get_Count(&count))) return 0;
        return count;
    }

    std::string Name(long index) override {
        ComPointer<FolderItemVerb> verb;
        if (!At(index, verb)) return {};
        Bstr caption;
        if (FAILED(verb->get_Name(&caption.text)) || !caption.text) return {};
        return WideToAnsi(caption.text, static_cast<int>(SysStringLen(caption.text)));
    }

    void Invoke(long index) override {
        ComPointer<FolderItemVerb> verb;
        if (At(index, verb)) verb->DoIt();
    }

private:
    // Fetches a verb by its position, counted from 0; a call that succeeds but returns no verb
    // counts as a failure too.
    bool At(long index, ComPointer<FolderItemVerb>& verb) {
        VARIANT position;
        VariantInit(&position);
        position.vt = VT_I4;
        position.lVal = index;
        return SUCCEEDED(verbs_->Item(position, &verb)) && verb;
    }

    ComPointer<FolderItemVerbs> verbs_;
};

std::unique_ptr<ShellVerbs> AutomationFileVerbs(const std::string& path) {
    auto verbs = std::make_unique<AutomationVerbs>();
    // Null instead of an unopened object: PinOne takes it as a file with no verbs and turns to the
    // alternate file if that exists.
    if (!verbs->Open(path)) return nullptr;
    return verbs;
}

// Works through the file's verbs until each wanted place is done. If one is left and the alternate
// file exists, it calls itself for that file with only the places still missing.
std::string PinOne(const std::string& path, const std::string& alternate, bool taskbar, bool startMenu, bool pin) {
    if (!FileExistsAnsi(path) && !FileExistsAnsi(alternate)) return "FILE";
    // A place that was not asked for counts as done from the start, so the loop can stop as soon
    // as the wanted ones are served.
    bool taskbarDone = !taskbar, startDone = !startMenu;
    const OsIdentity& os = CurrentOs();
    // Version 5.1 becomes 501 and 6.1 becomes 601. Below these the Start menu or the taskbar
    // counts as done, so on 6.0 a request for the taskbar alone returns empty without asking the
    // shell.
    const uint32_t version = os.major * 100 + os.minor;
    if (version < 501) startDone = true;
    if (version < 601) taskbarDone = true;
    if (taskbarDone && startDone) return {};
    const bool alternateExists = !alternate.empty() && FileExistsAnsi(alternate);
    const std::unique_ptr<ShellVerbs> verbs = PinningLinks().fileVerbs(path);
    const long count = verbs ? verbs->Count() : 0;
    bool fail = count == 0 && alternateExists;
    for (long i = 1; i <= count && !(taskbarDone && startDone); ++i) {
        const std::string name = verbs->Name(i - 1);
        SetThreadProgress(name, i, count, 0);
        // Only the main thread owns the window messages to pump; a worker thread just reports its
        // progress.
        if (ui::IsMainThread()) ui::ProcessMessages();
        if (!startDone && !name.empty() && startMenu && IsPinVerb(name, pin, false)) {
            verbs->Invoke(i - 1);
            startDone = true;
        }
        if (!taskbarDone && !name.empty() && taskbar && IsPinVerb(name, pin, true)) {
            verbs->Invoke(i - 1);
            taskbarDone = true;
        }
        // Judged at the last verb only, since any earlier one may still be followed by a match.
        // With five verbs and the Start menu served by the second, a missing taskbar verb sets
        // this at the fifth.
        if (i == count && !(taskbarDone && startDone) && alternateExists) fail = true;
    }
    if (!fail) return {};
    const bool wantTaskbar = taskbar && !taskbarDone, wantStart = startMenu && !startDone;
    // Unpinning goes through the alternate file, so the link must bear that file's name before its
    // verb is invoked. Pinning is the reverse: the link is created under the alternate's name and
    // gets the real one afterwards.
    if (!pin) MovePinnedLink(wantTaskbar, wantStart, path, alternate);
    // The empty alternate keeps the recursion one level deep, because fail cannot become true
    // without an existing alternate file.
    PinOne(alternate, "", wantTaskbar, wantStart, pin);
    if (pin) MovePinnedLink(wantTaskbar, wantStart, alternate, path);
    return "FAIL";
}

std::string PinWithShell(const PinAction& action) {
    const HRESULT initialized = CoInitialize(nullptr);
    std::string result;
    try {
        // The verbs and other COM objects live inside this call and are released when it returns
        // or throws, before CoUninitialize below.
        result = PinOne(action.path, action.alternate, action.taskbar, action.startMenu, action.pin);
    } catch (...) {
        result = "EXCEPT";
    }
    // CoInitialize also succeeds when COM was already set up on this thread, and each success
    // needs its own CoUninitialize. After a failure, such as a different threading model, there is
    // nothing to undo.
    if (SUCCEEDED(initialized)) CoUninitialize();
    return result;
}

PinningShellLinks DefaultLinks() {
    PinningShellLinks links;
    links.captions = [](bool pin, bool taskbar) {
        // Read once per kind: the resource files do not change while the setup runs.
        static std::map<std::pair<bool, bool>, std::vector<std::string>> cache;
        const auto key = std::make_pair(pin, taskbar);
        auto found = cache.find(key);
        if (found == cache.end()) found = cache.emplace(key, ReadCaptions(pin, taskbar)).first;
        return found->second;
    };
    links.pinFile = PinWithShell;
    links.fileVerbs = AutomationFileVerbs;
    return links;
}

} // namespace

PinningShellLinks& PinningLinks() {
    static PinningShellLinks links = DefaultLinks();
    return links;
}

void ResetPinningLinks() { PinningLinks() = DefaultLinks(); }

// With after set, old "a|7X" and new "a|7" give one action: the taskbar is held by both and stays,
// and "a" is unpinned from the Start menu. Without after, newList plays no part.
std::vector<PinAction> PlanPinActions(bool after, const StringList& oldList, const StringList& newList) {
    const std::vector<PinRequest> oldRequests = SplitAll(oldList), newRequests = SplitAll(newList);
    std::vector<PinAction> actions;
    if (!after) {
        for (const PinRequest& request : oldRequests) AddAction(actions, request, request.flags, false);
        return actions;
    }
    // New pins come first in the list and removals after them, and pinFile is called in that
    // order.
    for (const PinRequest& request : newRequests)
        if (!request.flags.empty()) AddAction(actions, request, WithoutHeldPlaces(request, oldRequests), true);
    for (const PinRequest& request : oldRequests)
        if (!request.flags.empty()) AddAction(actions, request, WithoutHeldPlaces(request, newRequests), false);
    return actions;
}

void ApplyPinLists(bool after, const StringList& oldList, const StringList& newList) {
    // The result text is dropped, so a file that cannot be pinned does not stop the ones after it.
    for (const PinAction& action : PlanPinActions(after, oldList, newList)) PinningLinks().pinFile(action);
}

std::vector<std::string> GetPinVerbCaptions(bool pin, bool taskbar) { return PinningLinks().captions(pin, taskbar); }

bool IsPinVerb(const std::string& verbName, bool pin, bool taskbar) {
    if (verbName.empty()) return false;
    const std::vector<std::string> captions = GetPinVerbCaptions(pin, taskbar);
    for (const std::string& caption : captions)
        if (AnsiSameText(verbName, caption)) return true;
    // The ampersand marks a menu's access key, so "Pin to Tas&kbar" and "Pin to Taskbar" match
    // here. With no captions at all, no verb matches.
    const std::string bare = StripAmpersands(verbName);
    for (const std::string& caption : captions)
        if (AnsiSameText(bare, StripAmpersands(caption))) return true;
    return false;
}

std::string PinFile(const std::string& path, const std::string& alternate, bool taskbar, bool startMenu, bool pin) {
    return PinningLinks().pinFile({path, alternate, taskbar, startMenu, pin});
}
