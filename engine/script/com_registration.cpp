/*
 * Registers or unregisters a COM file in one of three ways, chosen by its extension: type
 * libraries through OLE Automation, programs by running them with a switch, and other files by
 * calling their exported entry point. RegisterComServer first opens a ComRegistrationScope, so the
 * chosen helper runs with OLE initialised and the file's folder as current directory. Failures,
 * exceptions included, come back as false.
 */
#include "script/com_registration.h"
#include "base/system_libraries.h"

#include "script/worker_thread.h"
#include "base/path_utils.h"
#include "base/text_compare.h"
#include "base/win_handles.h"

#include <objbase.h>
#include <oleauto.h>

#include <vector>

namespace script {

namespace {

std::string Extension(const std::string& file) {
    std::string name = ExtractFileName(file);
    // The last dot counts, so "server.old.tlb" gives ".tlb". A name without a dot gives an empty
    // extension and is later handled as a DLL.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Everything the registration changes around the call is put back on every path.
class ComRegistrationScope {
public:
    explicit ComRegistrationScope(const std::string& folder) {
        // S_FALSE, returned when OLE was already initialised on this thread, counts as success and
        // needs its own OleUninitialize; a failed call must not be balanced by one.
        oleInitialized_ = SUCCEEDED(OleInitialize(nullptr));
        char current[MAX_PATH * 2] = {};
        DWORD length = GetCurrentDirectoryA(sizeof current, current);
        // A length of at least the buffer size means the path did not fit. savedFolder_ then stays
        // empty and the destructor leaves the current directory alone.
        if (length > 0 && length < sizeof current) savedFolder_ = current;
        if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
    }
    ~ComRegistrationScope() {
        if (!savedFolder_.empty()) SetCurrentDirectoryA(savedFolder_.c_str());
        if (oleInitialized_) OleUninitialize();
    }
    ComRegistrationScope(const ComRegistrationScope&) = delete;
    ComRegistrationScope& operator=(const ComRegistrationScope&) = delete;

private:
    bool oleInitialized_ = false;
    std::string savedFolder_;
};

bool RegisterTypeLibraryFile(const std::string& file, bool registerServer) {
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    std::wstring widePath = AnsiToWideCP(file, CP_ACP);
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLib(widePath.c_str(), &library)) || !library) return false;
    TLIBATTR* attributes = nullptr;
    bool ok = false;
    if (SUCCEEDED(library->GetLibAttr(&attributes)) && attributes) {
        if (registerServer) {
            BSTR helpFile = nullptr;
            std::wstring helpFolder;
            // Member -1 asks for the documentation of the library itself; only the folder of its
            // help file is used.
            if (SUCCEEDED(library->GetDocumentation(-1, nullptr, nullptr, nullptr, &helpFile)) && helpFile) {
                std::wstring help(helpFile, SysStringLen(helpFile));
                size_t slash = help.find_last_of(L"\\:");
                // The separator is kept: "C:\Help\app.hlp" gives "C:\Help\". Without a separator
                // the folder stays empty and RegisterTypeLib receives null.
                if (slash != std::wstring::npos) helpFolder = help.substr(0, slash + 1);
                SysFreeString(helpFile);
            }
            std::vector<wchar_t> pathBuffer(widePath.begin(), widePath.end());
            pathBuffer.push_back(L'\0');
            std::vector<wchar_t> helpBuffer(helpFolder.begin(), helpFolder.end());
            helpBuffer.push_back(L'\0');
            ok = SUCCEEDED(RegisterTypeLib(library, pathBuffer.data(), helpFolder.empty() ? nullptr : helpBuffer.data()));
        } else {
            using UnRegisterFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
            // The function is looked up at run time, and a missing one gives false. It identifies
            // the library by GUID, version, locale and system kind, so the file must still load in
            // order to be unregistered.
            LoadedLibrary oleaut(LoadSystemLibrary("oleaut32.dll"));
            auto unregister = LookUpFunction<UnRegisterFn>(oleaut.get(), "UnRegisterTypeLib");
            ok = unregister && SUCCEEDED(unregister(attributes->guid, attributes->wMajorVerNum,
                                                    attributes->wMinorVerNum, attributes->lcid,
                                                    attributes->syskind));
        }
        // The attributes belong to the library and have to be given back through it before its
        // last reference goes.
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
    return ok;
}

bool RegisterLocalServer(const std::string& file, bool registerServer) {
    // The path is quoted so a server in a folder with blanks starts at all, and the registration is
    // awaited so the statement after it finds the server registered.
    std::string commandLine = "\"" + file + "\"" + (registerServer ? " /regserver" : " /unregserver");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    // The server may broadcast a message while it registers: the wait answers sent messages meanwhile.
    WaitRunningSynchronize(processHandle.get());
    // True means that the server was started and waited for; its exit code is not read.
    return true;
}

bool RegisterDllServer(const std::string& file, bool registerServer) {
    LoadedLibrary library(file.c_str());
    using EntryFn = HRESULT(STDAPICALLTYPE*)();
    auto entry = LookUpFunction<EntryFn>(library.get(), registerServer ? "DllRegisterServer" : "DllUnregisterServer");
    // Only S_OK counts as success, so S_FALSE is reported as a failure. The library object lives
    // until after the call, because the entry point lies inside it.
    return entry && entry() == S_OK;
}

} // namespace

bool RegisterComServer(const std::string& file, bool registerServer) {
    try {
        // Declared ahead of the returns, so the helpers finish before its destructor restores the
        // surroundings.
        ComRegistrationScope scope(ExtractFilePath(file));
        const std::string extension = Extension(file);
        if (SameTextAscii(extension, ".TLB")) return RegisterTypeLibraryFile(file, registerServer);
        if (SameTextAscii(extension, ".EXE")) return RegisterLocalServer(file, registerServer);
        return RegisterDllServer(file, registerServer);
    } catch (...) {
        return false;
    }
}

} // namespace script
