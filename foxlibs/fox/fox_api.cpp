#include "fox_api.h"

namespace fox {
namespace {

// The host hands its services once, when it loads the library; every later call runs on its thread.
struct FrameGlobals {
    const FoxServices* services = nullptr;
};
FrameGlobals g_frame;

} // namespace

const FoxServices* HostServices() { return g_frame.services; }

// A library reached without services (a host that only reads the table) must not crash when called.
int _Execute(const char* command) {
    return g_frame.services ? g_frame.services->Execute(command) : 0;
}
void _PutStr(const char* text) {
    if (g_frame.services) g_frame.services->PutStr(text);
}
void _RetInt(int32_t value, int width) {
    if (g_frame.services) g_frame.services->RetInt(value, width);
}
void _RetChar(const char* text) {
    if (g_frame.services) g_frame.services->RetChar(text);
}
void _Error(int code) {
    if (g_frame.services) g_frame.services->Error(code);
}
void* _HandToPtr(FoxHandle handle) {
    return g_frame.services ? g_frame.services->HandToPtr(handle) : nullptr;
}
void _HLock(FoxHandle handle) {
    if (g_frame.services) g_frame.services->HLock(handle);
}
void _HUnLock(FoxHandle handle) {
    if (g_frame.services) g_frame.services->HUnLock(handle);
}
bool _SetHandSize(FoxHandle handle, uint32_t size) {
    return g_frame.services && g_frame.services->SetHandSize(handle, size) != 0;
}
uint32_t _GetHandSize(FoxHandle handle) {
    return g_frame.services ? g_frame.services->GetHandSize(handle) : 0;
}

} // namespace fox

const fox::FoxTable* FOX_FASTCALL DispatchAPI(const fox::FoxServices* services) {
    fox::g_frame.services = services;
    return &fox::FoxLibraryTable();
}
