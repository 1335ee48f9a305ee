/*
 * Sets processor affinity, tests whether files and folders exist, and probes for two virtual
 * machines. A probe runs an assembler routine that leaves its answer in the BX register, while a
 * ProbeGuard keeps ProbeFaultHandler installed. If the probe instruction faults, the handler
 * writes the "not found" answer into that register and moves execution past the instruction, so
 * the routine returns normally either way.
 */
#include "base/system_probes.h"
#include "base/system_libraries.h"

#include <cstdint>

int SetCpuAffinity(HANDLE process, DWORD_PTR mask) {
    HMODULE kernel = LoadSystemLibrary("kernel32.dll");
    if (!kernel) return 0;
    using SetMaskFn = BOOL(WINAPI*)(HANDLE, DWORD_PTR);
    auto setMask = reinterpret_cast<SetMaskFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessAffinityMask")));
    // Returns 0 both when the function is missing and when the call fails.
    int result = setMask ? setMask(process, mask) : 0;
    FreeLibrary(kernel);
    return result;
}

bool FileExistsAnsi(const std::string& path) {
    SetFileApisToANSI();
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExistsAnsi(const std::string& path) {
    SetFileApisToANSI();
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out first or a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The probe instructions live in two small assembler routines with a global label on the faulting
// instruction, so the fault handler can recognise exactly that address and step over it. g++ has no
// structured exception blocks, hence the vectored handler.
#if defined(__x86_64__)
#define KVT_SYM(name) #name
#define KVT_BX "rbx"
#else
// 32-bit Windows puts an underscore before C symbol names, and the assembler labels must match.
#define KVT_SYM(name) "_" #name
#define KVT_BX "ebx"
#endif

extern "C" uint32_t kvt_virtualpc_probe();
extern "C" uint32_t kvt_vmware_probe();
extern "C" char kvt_virtualpc_insn[];
extern "C" char kvt_vmware_insn[];

// Both routines save and restore BX because the calling convention requires it to survive a call.
// It is zeroed before the probe instruction and copied to EAX afterwards as the return value.
asm(".text\n"
    ".globl " KVT_SYM(kvt_virtualpc_probe) "\n"
    KVT_SYM(kvt_virtualpc_probe) ":\n"
    "  push %" KVT_BX "\n"
    "  mov $1, %eax\n"
    "  xor %ebx, %ebx\n"
    ".globl " KVT_SYM(kvt_virtualpc_insn) "\n"
    KVT_SYM(kvt_virtualpc_insn) ":\n"
    "  .byte 0x0f, 0x3f, 0x07, 0x0b\n"
    "  mov %ebx, %eax\n"
    "  pop %" KVT_BX "\n"
    "  ret\n"
    ".globl " KVT_SYM(kvt_vmware_probe) "\n"
    KVT_SYM(kvt_vmware_probe) ":\n"
    "  push %" KVT_BX "\n"
    "  mov $0x564D5868, %eax\n"
    "  xor %ebx, %ebx\n"
    "  mov $10, %ecx\n"
    "  mov $0x5658, %edx\n"
    ".globl " KVT_SYM(kvt_vmware_insn) "\n"
    KVT_SYM(kvt_vmware_insn) ":\n"
    "  in %dx, %eax\n"
    "  mov %ebx, %eax\n"
    "  pop %" KVT_BX "\n"
    "  ret\n");

namespace {

LONG CALLBACK ProbeFaultHandler(PEXCEPTION_POINTERS info) {
    void* address = info->ExceptionRecord->ExceptionAddress;
    CONTEXT* context = info->ContextRecord;
#if defined(__x86_64__)
    auto& ip = context->Rip;
    auto& bx = context->Rbx;
#else
    auto& ip = context->Eip;
    auto& bx = context->Ebx;
#endif
    if (address == kvt_virtualpc_insn) {
        bx = static_cast<decltype(+bx)>(0xFFFFFFFFu);
        // Steps over the four bytes of the .byte line; a different length would resume in the
        // middle of an instruction.
        ip += 4;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (address == kvt_vmware_insn) {
        bx = 0;
        // The "in" instruction is a single byte long.
        ip += 1;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    // Faults at other addresses are passed on to the remaining handlers.
    return EXCEPTION_CONTINUE_SEARCH;
}

// The vectored handlers arrived with Windows XP: they are looked up at run time, and without them the
// guard stays inactive and the probes are not run.
using AddHandlerFn = PVOID(WINAPI*)(ULONG, PVECTORED_EXCEPTION_HANDLER);
using RemoveHandlerFn = ULONG(WINAPI*)(PVOID);

template <typename Function>
Function KernelFunction(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

class ProbeGuard {
public:
    ProbeGuard() {
        auto add = KernelFunction<AddHandlerFn>("AddVectoredExceptionHandler");
        // A nonzero first argument puts this handler ahead of those already registered.
        handle_ = add ? add(1, ProbeFaultHandler) : nullptr;
    }
    ~ProbeGuard() {
        auto remove = KernelFunction<RemoveHandlerFn>("RemoveVectoredExceptionHandler");
        if (handle_ && remove) remove(handle_);
    }
    ProbeGuard(const ProbeGuard&) = delete;
    ProbeGuard& operator=(const ProbeGuard&) = delete;
    bool active() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

} // namespace

bool IsInsideVirtualPC() {
    ProbeGuard guard;
    if (!guard.active()) return false;
    // BX stays 0 if the instruction completes without changing it; after a fault the handler has
    // made it 0xFFFFFFFF, which gives false.
    return kvt_virtualpc_probe() == 0;
}

bool IsInsideVMware() {
    ProbeGuard guard;
    if (!guard.active()) return false;
    // True only if BX came back holding the constant the routine loaded into EAX; a fault leaves
    // 0.
    return kvt_vmware_probe() == 0x564D5868u;
}
