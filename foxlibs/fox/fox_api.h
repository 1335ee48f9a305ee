// Our own frame for Visual FoxPro API libraries (FLLs): the function table a library hands to the host,
// the value blocks the host passes in, and the host services a library calls back.
//
// The host loads the library, calls its one export "@DispatchAPI@4" with a pointer to its service table
// and gets the library's function table back. It then calls the functions by name with a parameter block
// whose values it has checked against each row's type string.
#pragma once

#include <cstdint>

#if defined(__i386__)
#define FOX_CALL __cdecl
#define FOX_FASTCALL __fastcall
#else
// x86_64 has a single calling convention; spelling the i686 ones there only draws warnings.
#define FOX_CALL
#define FOX_FASTCALL
#endif

namespace fox {

// A movable block of host memory, named by a number that stays valid while the block moves.
using FoxHandle = uint32_t;

// The host refuses a grown handle with this error when memory runs out.
constexpr int kErrorInsufficientMemory = 43;
// "Cannot create temporary text": raised when a parameter's text cannot be made NUL-terminated.
constexpr int kErrorCannotExtendText = 182;

// Value type letters used in parameter blocks and type strings.
constexpr char kTypeCharacter = 'C';
constexpr char kTypeInteger = 'I';

// One value as the host passes it. A character value lives in `handle`: `length` bytes of text, not
// followed by a 0 byte. An integer value lives in `intValue`.
struct FoxValue {
    char type = 0;
    int16_t width = 0;
    uint32_t length = 0;
    int32_t intValue = 0;
    FoxHandle handle = 0;
};

// The host never passes more values than a row's parameter count; this bounds every row.
constexpr int kMaxParameters = 26;

struct FoxParamBlock {
    int16_t count = 0;
    FoxValue p[kMaxParameters];
};

using FoxFunction = void(FOX_CALL*)(FoxParamBlock* parameters);

// One row of a library's function table. `parameterTypes` lists one type per parameter, separated by
// commas; a "." before a type makes that parameter (and every later one) optional.
struct FoxInfo {
    const char* name;
    FoxFunction function;
    int16_t parameterCount;
    const char* parameterTypes;
};

struct FoxTable {
    FoxTable* nextLibrary;
    int16_t infoCount;
    const FoxInfo* infos;
};

// What the host offers a library. Texts are NUL-terminated. `SetHandSize` and `Execute` answer non-zero
// on success. `Error` records a FoxPro error and returns: the function must then return at once, and the
// host discards whatever it returned.
struct FoxServices {
    int(FOX_CALL* Execute)(const char* command);
    void(FOX_CALL* PutStr)(const char* text);
    void(FOX_CALL* RetInt)(int32_t value, int width);
    void(FOX_CALL* RetChar)(const char* text);
    void(FOX_CALL* Error)(int code);
    void*(FOX_CALL* HandToPtr)(FoxHandle handle);
    void(FOX_CALL* HLock)(FoxHandle handle);
    void(FOX_CALL* HUnLock)(FoxHandle handle);
    int(FOX_CALL* SetHandSize)(FoxHandle handle, uint32_t size);
    uint32_t(FOX_CALL* GetHandSize)(FoxHandle handle);
};

} // namespace fox

// The one export of every library. Each library defines its table through FoxLibraryTable().
extern "C" const fox::FoxTable* FOX_FASTCALL DispatchAPI(const fox::FoxServices* services)
    __asm__("@DispatchAPI@4");

namespace fox {

// Defined once by each library.
const FoxTable& FoxLibraryTable();

// The service table the host handed over (nullptr before it did).
const FoxServices* HostServices();

// Thin calls through the host's service table, under the names library code is written against.
int _Execute(const char* command);
void _PutStr(const char* text);
void _RetInt(int32_t value, int width);
void _RetChar(const char* text);
void _Error(int code);
void* _HandToPtr(FoxHandle handle);
void _HLock(FoxHandle handle);
void _HUnLock(FoxHandle handle);
bool _SetHandSize(FoxHandle handle, uint32_t size);
uint32_t _GetHandSize(FoxHandle handle);

// Runs a library function body and turns any escaping exception into a host error, so that nothing
// unwinds into the host.
template <typename Body>
void RunGuarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        _Error(kErrorInsufficientMemory);
    }
}

} // namespace fox
