#include "script/guarded_call.h"

#include <cstdio>
#include <exception>

namespace script {

namespace {

// One guarded call in progress on a thread; guards nest.
struct GuardFrame {
    // __builtin_setjmp's buffer: frame pointer, resume address, stack pointer and two spare words.
    void* jump[5] = {};
#if !defined(_WIN64)
    // The head of the thread's handler chain when the call began; the records the foreign code and the
    // exception dispatcher pushed after it lie on stack that the jump gives up.
    void* handlerChain = nullptr;
#endif
    DWORD exceptionCode = 0;
    GuardFrame* outer = nullptr;
};

// A TLS slot rather than thread_local: it must be readable inside an exception filter without the
// runtime's help, on a thread the runtime may not have set up.
DWORD GuardSlot() {
    static const DWORD slot = TlsAlloc();
    return slot;
}

GuardFrame* CurrentGuard() {
    const DWORD slot = GuardSlot();
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<GuardFrame*>(TlsGetValue(slot));
}

void SetCurrentGuard(GuardFrame* frame) {
    const DWORD slot = GuardSlot();
    if (slot != TLS_OUT_OF_INDEXES) TlsSetValue(slot, frame);
}

#if !defined(_WIN64)
// The head of the thread's handler chain, the first word of its information block.
void* HandlerChainHead() {
    void* head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}
void SetHandlerChainHead(void* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }
#endif

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

LONG WINAPI GuardFilter(EXCEPTION_POINTERS* info) {
    EndFaultedGuardedCall(info);
    return previousFilter ? previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void InstallGuardFilter() {
    static const bool installed = [] {
        previousFilter = SetUnhandledExceptionFilter(&GuardFilter);
        return true;
    }();
    (void)installed;
}

std::string ExceptionText(DWORD code) {
    char text[64];
    std::snprintf(text, sizeof text, "exception 0x%08lX in foreign code", static_cast<unsigned long>(code));
    return text;
}

// What runs inside the guard: the caller's function, with C++ exceptions stopped before they could meet
// the guard's jump.
struct Invocation {
    void (*call)(void*);
    void* context;
    std::string failure;
};

void Invoke(void* data) {
    auto* invocation = static_cast<Invocation*>(data);
    try {
        invocation->call(invocation->context);
    } catch (const std::exception& error) {
        invocation->failure = std::string("exception in foreign code: ") + error.what();
    } catch (...) {
        invocation->failure = "exception in foreign code";
    }
}

// A frame of its own: the jump back lands here, with the registers that __builtin_setjmp saved.
__attribute__((noinline)) bool EnterGuard(GuardFrame& frame, void (*call)(void*), void* context) {
    if (__builtin_setjmp(frame.jump) != 0) return false;
    call(context);
    return true;
}

} // namespace

bool RunGuardedCall(void (*call)(void* context), void* context, std::string& failure) {
    InstallGuardFilter();
    GuardFrame frame;
    frame.outer = CurrentGuard();
#if !defined(_WIN64)
    frame.handlerChain = HandlerChainHead();
#endif
    Invocation invocation{call, context, {}};
    SetCurrentGuard(&frame);
    const bool returned = EnterGuard(frame, &Invoke, &invocation);
    SetCurrentGuard(frame.outer);
    if (!returned) {
        failure = ExceptionText(frame.exceptionCode);
        return false;
    }
    failure = invocation.failure;
    return failure.empty();
}

void EndFaultedGuardedCall(const EXCEPTION_POINTERS* info) {
    GuardFrame* frame = CurrentGuard();
    if (!frame) return;
    frame->exceptionCode = info->ExceptionRecord->ExceptionCode;
    SetCurrentGuard(frame->outer);
#if !defined(_WIN64)
    SetHandlerChainHead(frame->handlerChain);
#endif
    __builtin_longjmp(frame->jump, 1);
}

} // namespace script
