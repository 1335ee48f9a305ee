// The two entry points of the report writer. Each call is one exchange with the host: fetch the
// stored export settings, run the dialog, store it when it changed, end the exchange.
#include "export_dialog.h"
#include "export_settings.h"
#include "module.h"

#include <windows.h>

namespace {

int RunExport(int exportId, HWND parent, const qvx::HostCallbackTable* table, const char* title, bool runtime,
              int runtimeMode, const char* runtimeText1, const char* runtimeText2) {
    if (!table) return 1;
    // Nothing may unwind into the host, which knows no C++ exceptions.
    try {
        qvx::ExportSettings settings = qvx::LoadExportSettings(exportId, table, title ? title : "");
        if (runtime) {
            qvx::ExportSettingsRecord& record = *settings.record;
            record.runtimeFlag = 1;
            record.runtimeMode = static_cast<int16_t>(runtimeMode);
            qvx::CopyBounded(record.runtimeText1, sizeof record.runtimeText1, runtimeText1 ? runtimeText1 : "");
            qvx::CopyBounded(record.runtimeText2, sizeof record.runtimeText2, runtimeText2 ? runtimeText2 : "");
        }
        qvx::RunExportDialog(parent, settings);
        return qvx::StoreExportSettings(std::move(settings));
    } catch (...) {
        return 1;
    }
}

} // namespace

extern "C" {

int WINAPI QVEXP_InteractiveEntry(int exportId, HWND parent, int /*reserved*/,
                                                        const qvx::HostCallbackTable* table, int /*reserved*/,
                                                        const char* title) {
    return RunExport(exportId, parent, table, title, false, 0, nullptr, nullptr);
}

int WINAPI QVEXP_RuntimeEntry(int exportId, HWND parent, int /*reserved*/,
                                                    const qvx::HostCallbackTable* table, int /*reserved*/,
                                                    const char* title, int runtimeMode, const char* runtimeText1,
                                                    const char* runtimeText2) {
    return RunExport(exportId, parent, table, title, true, runtimeMode, runtimeText1, runtimeText2);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        qvx::SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

} // extern "C"
