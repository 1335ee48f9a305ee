// The archive library loads on Windows 95, which lacks IsProcessorFeaturePresent: the compression code's
// calls are routed here, where the system's function is looked up at run time. Without it no optional
// processor feature counts as present, and the plain code paths run.
#include <windows.h>

extern "C" BOOL WINAPI KvtIsProcessorFeaturePresent(DWORD feature) {
    using FeatureFn = BOOL(WINAPI*)(DWORD);
    static const auto present = reinterpret_cast<FeatureFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsProcessorFeaturePresent")));
    return present ? present(feature) : FALSE;
}

// The compression code sees the system header's declaration under the routed name, which imports it
// from a DLL: its import slot points at the function above.
#if defined(_WIN64)
extern "C" const void* const kvtFeatureImportSlot __asm__("__imp_KvtIsProcessorFeaturePresent") =
    reinterpret_cast<const void*>(&KvtIsProcessorFeaturePresent);
#else
extern "C" const void* const kvtFeatureImportSlot __asm__("__imp__KvtIsProcessorFeaturePresent@4") =
    reinterpret_cast<const void*>(&KvtIsProcessorFeaturePresent);
#endif
