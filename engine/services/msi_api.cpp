#include "services/msi_api.h"
#include "base/system_libraries.h"

#include "base/win_handles.h"

#include <type_traits>

namespace {

// Stand-ins for entry points msi.dll lacks: each answers that the call is not there.
template <typename Result, typename... Args> struct Missing;
template <typename Result, typename... Args> struct Missing<Result(WINAPI*)(Args...)> {
    static Result WINAPI Call(Args...) {
        if constexpr (std::is_pointer_v<Result>) return nullptr;
        else return static_cast<Result>(ERROR_CALL_NOT_IMPLEMENTED);
    }
};

// Calls whose answer is no error code get a neutral answer instead.
int WINAPI UnknownProductState(LPCSTR) { return -1; }
BOOL WINAPI NoMode(MsiHandleValue, int) { return FALSE; }
MsiHandleValue WINAPI NoRecord(UINT) { return 0; }
// This is MSI_NULL_INTEGER, which the real call gives for a field that is null or no integer.
int WINAPI NoInteger(MsiHandleValue, UINT) { return static_cast<int>(0x80000000u); }

template <typename Function> void Bind(HMODULE module, const char* name, Function& slot) {
    slot = script::LookUpFunction<Function>(module, name);
    if (!slot) slot = &Missing<Function>::Call;
}

MsiLibrary BindLibrary() {
    // Loaded once and kept: a run may still be inside the installer when the process winds down.
    static const HMODULE module = LoadSystemLibrary("msi.dll");
    MsiLibrary calls;
    Bind(module, "MsiQueryProductStateA", calls.QueryProductState);
    Bind(module, "MsiEnableLogA", calls.EnableLog);
    Bind(module, "MsiSetInternalUI", calls.SetInternalUI);
    Bind(module, "MsiSetExternalUIA", calls.SetExternalUI);
    Bind(module, "MsiInstallProductA", calls.InstallProduct);
    Bind(module, "MsiApplyPatchA", calls.ApplyPatch);
    Bind(module, "MsiOpenPackageA", calls.OpenPackage);
    Bind(module, "MsiSetPropertyA", calls.SetProperty);
    Bind(module, "MsiDoActionA", calls.DoAction);
    Bind(module, "MsiGetMode", calls.GetMode);
    Bind(module, "MsiCloseHandle", calls.CloseHandle);
    Bind(module, "MsiSourceListAddSourceA", calls.SourceListAddSource);
    Bind(module, "MsiGetProductInfoA", calls.GetProductInfo);
    Bind(module, "MsiOpenDatabaseA", calls.OpenDatabase);
    Bind(module, "MsiDatabaseCommit", calls.DatabaseCommit);
    Bind(module, "MsiDatabaseOpenViewA", calls.DatabaseOpenView);
    Bind(module, "MsiViewExecute", calls.ViewExecute);
    Bind(module, "MsiViewFetch", calls.ViewFetch);
    Bind(module, "MsiViewModify", calls.ViewModify);
    Bind(module, "MsiViewClose", calls.ViewClose);
    Bind(module, "MsiCreateRecord", calls.CreateRecord);
    Bind(module, "MsiRecordGetInteger", calls.RecordGetInteger);
    Bind(module, "MsiRecordSetInteger", calls.RecordSetInteger);
    Bind(module, "MsiRecordGetStringA", calls.RecordGetString);
    Bind(module, "MsiRecordSetStringA", calls.RecordSetString);
    Bind(module, "MsiGetSummaryInformationA", calls.GetSummaryInformation);
    Bind(module, "MsiSummaryInfoGetPropertyA", calls.SummaryInfoGetProperty);
    Bind(module, "MsiSummaryInfoSetPropertyA", calls.SummaryInfoSetProperty);
    Bind(module, "MsiSummaryInfoPersist", calls.SummaryInfoPersist);
    if (calls.QueryProductState == &Missing<decltype(calls.QueryProductState)>::Call)
        calls.QueryProductState = UnknownProductState;
    if (calls.GetMode == &Missing<decltype(calls.GetMode)>::Call) calls.GetMode = NoMode;
    if (calls.CreateRecord == &Missing<decltype(calls.CreateRecord)>::Call) calls.CreateRecord = NoRecord;
    if (calls.RecordGetInteger == &Missing<decltype(calls.RecordGetInteger)>::Call) calls.RecordGetInteger = NoInteger;
    return calls;
}

} // namespace

MsiLibrary& MsiCalls() {
    static MsiLibrary calls = BindLibrary();
    return calls;
}

// Overwrites the table in place, so references from MsiCalls stay valid; the module handle is
// static, so msi.dll is not loaded a second time.
void ResetMsiCalls() { MsiCalls() = BindLibrary(); }

// Zeroing the value keeps a later reset, or the destructor, from closing the same handle twice.
void MsiHandle::reset() {
    if (value_) MsiCalls().CloseHandle(value_);
    value_ = 0;
}

// The caller owns the returned handle and must close it; 0 means no record could be made.
// Installer fields count from 1, so {"a", "b"} makes a record of two fields with "a" in 1 and "b"
// in 2.
MsiHandleValue MakeStringRecord(std::initializer_list<std::string> fields) {
    const MsiHandleValue record = MsiCalls().CreateRecord(static_cast<UINT>(fields.size()));
    if (!record) return 0;
    UINT index = 1;
    for (const std::string& field : fields) MsiCalls().RecordSetString(record, index++, field.c_str());
    return record;
}
