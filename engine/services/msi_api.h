// The Windows Installer calls of the engine's installer runs and package edits. msi.dll is bound by name on
// first use, so the engine still starts where the installer is missing; a call whose entry point is missing
// answers ERROR_CALL_NOT_IMPLEMENTED. The table is writable: tests put their own installer in place of a
// call whose real effect cannot be had here (wixl builds no patches) or must be forced (1618, failures).
#pragma once

#include <windows.h>

#include <string>

using MsiHandleValue = unsigned long;
using MsiUiHandler = int(WINAPI*)(void* context, UINT messageType, LPCSTR message);

struct MsiLibrary {
    int(WINAPI* QueryProductState)(LPCSTR product) = nullptr;
    UINT(WINAPI* EnableLog)(DWORD mode, LPCSTR file, DWORD attributes) = nullptr;
    int(WINAPI* SetInternalUI)(int level, HWND* window) = nullptr;
    MsiUiHandler(WINAPI* SetExternalUI)(MsiUiHandler handler, DWORD filter, void* context) = nullptr;
    UINT(WINAPI* InstallProduct)(LPCSTR package, LPCSTR commandLine) = nullptr;
    UINT(WINAPI* ApplyPatch)(LPCSTR patch, LPCSTR installPackage, int installType, LPCSTR commandLine) = nullptr;
    UINT(WINAPI* OpenPackage)(LPCSTR package, MsiHandleValue* handle) = nullptr;
    UINT(WINAPI* SetProperty)(MsiHandleValue install, LPCSTR name, LPCSTR value) = nullptr;
    UINT(WINAPI* DoAction)(MsiHandleValue install, LPCSTR action) = nullptr;
    BOOL(WINAPI* GetMode)(MsiHandleValue install, int mode) = nullptr;
    UINT(WINAPI* CloseHandle)(MsiHandleValue handle) = nullptr;
    UINT(WINAPI* SourceListAddSource)(LPCSTR product, LPCSTR user, DWORD reserved, LPCSTR source) = nullptr;
    UINT(WINAPI* GetProductInfo)(LPCSTR product, LPCSTR property, LPSTR value, DWORD* size) = nullptr;
    UINT(WINAPI* OpenDatabase)(LPCSTR path, LPCSTR persist, MsiHandleValue* database) = nullptr;
    UINT(WINAPI* DatabaseCommit)(MsiHandleValue database) = nullptr;
    UINT(WINAPI* DatabaseOpenView)(MsiHandleValue database, LPCSTR query, MsiHandleValue* view) = nullptr;
    UINT(WINAPI* ViewExecute)(MsiHandleValue view, MsiHandleValue parameters) = nullptr;
    UINT(WINAPI* ViewFetch)(MsiHandleValue view, MsiHandleValue* record) = nullptr;
    UINT(WINAPI* ViewModify)(MsiHandleValue view, int mode, MsiHandleValue record) = nullptr;
    UINT(WINAPI* ViewClose)(MsiHandleValue view) = nullptr;
    MsiHandleValue(WINAPI* CreateRecord)(UINT fields) = nullptr;
    int(WINAPI* RecordGetInteger)(MsiHandleValue record, UINT field) = nullptr;
    UINT(WINAPI* RecordSetInteger)(MsiHandleValue record, UINT field, int value) = nullptr;
    UINT(WINAPI* RecordGetString)(MsiHandleValue record, UINT field, LPSTR value, DWORD* size) = nullptr;
    UINT(WINAPI* RecordSetString)(MsiHandleValue record, UINT field, LPCSTR value) = nullptr;
    UINT(WINAPI* GetSummaryInformation)(MsiHandleValue database, LPCSTR path, UINT updateCount,
                                        MsiHandleValue* summary) = nullptr;
    UINT(WINAPI* SummaryInfoGetProperty)(MsiHandleValue summary, UINT property, UINT* type, INT* integer,
                                         FILETIME* time, LPSTR text, DWORD* size) = nullptr;
    UINT(WINAPI* SummaryInfoSetProperty)(MsiHandleValue summary, UINT property, UINT type, INT integer,
                                         FILETIME* time, LPCSTR text) = nullptr;
    UINT(WINAPI* SummaryInfoPersist)(MsiHandleValue summary) = nullptr;
};

// The bound calls; missing entry points are filled with stand-ins that fail.
MsiLibrary& MsiCalls();
// Binds every call again from msi.dll (tests put the real installer back after replacing a call).
void ResetMsiCalls();

// Windows Installer codes the engine tells apart.
inline constexpr UINT kMsiNoMoreItems = 259;        // ERROR_NO_MORE_ITEMS
inline constexpr UINT kMsiInstallBusy = 1618;       // another installation is in progress
inline constexpr UINT kMsiRebootInitiated = 1641;
inline constexpr UINT kMsiRebootRequired = 3010;
inline constexpr int kMsiModifyUpdate = 2;
inline constexpr int kMsiRunModeRebootAtEnd = 6;
inline constexpr int kMsiRunModeRebootNow = 7;
// MsiOpenDatabase persist mode "direct": every change goes straight into the file.
inline const LPCSTR kMsiOpenDirect = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(2));

// An installer handle, closed when it goes.
class MsiHandle {
public:
    MsiHandle() = default;
    explicit MsiHandle(MsiHandleValue value) : value_(value) {}
    ~MsiHandle() { reset(); }
    MsiHandle(const MsiHandle&) = delete;
    MsiHandle& operator=(const MsiHandle&) = delete;
    MsiHandleValue get() const { return value_; }
    MsiHandleValue* receive() {
        reset();
        return &value_;
    }
    explicit operator bool() const { return value_ != 0; }
    void reset();

private:
    MsiHandleValue value_ = 0;
};

// A record of string fields, for parameters of a view (field 1 is the first "?").
MsiHandleValue MakeStringRecord(std::initializer_list<std::string> fields);
