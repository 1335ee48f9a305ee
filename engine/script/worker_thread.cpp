#include "script/worker_thread.h"

#include "base/engine_error.h"
#include "ui/application.h"

namespace script {

namespace {

// Dispatches the messages other threads sent to this one (a blocking SendMessage of a worker waits for
// them); posted messages stay queued for the next HandleMessage.
void DispatchSentMessages() {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

} // namespace

TWorkerThread::TWorkerThread(WakeUp wakeUp) : wakeUp_(wakeUp) {}

TWorkerThread::~TWorkerThread() {
    if (!handle_) return;
    if (!HasEnded()) WaitFor();
    CloseHandle(handle_);
}

void TWorkerThread::Start() {
    if (handle_) throw EngineError("worker thread started twice");
    DWORD id = 0;
    handle_ = CreateThread(nullptr, 0, &TWorkerThread::ThreadEntry, this, 0, &id);
    if (!handle_) throw EngineError("cannot create a worker thread");
}

void TWorkerThread::Kill() {
    if (handle_ && !HasEnded()) TerminateThread(handle_, 0);
}

bool TWorkerThread::HasEnded() const { return !handle_ || WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }

void TWorkerThread::WaitFor() { WaitRunningSynchronize(handle_); }

DWORD WINAPI TWorkerThread::ThreadEntry(void* self) {
    static_cast<TWorkerThread*>(self)->Run();
    return 0;
}

void TWorkerThread::Run() {
    try {
        Execute();
    } catch (...) {
        // A worker's failure shows in its result globals; the finisher below must still run, or the
        // waiting statement would never see the done flag.
    }
    try {
        ui::Synchronize([this] { Finish(); });
    } catch (...) {
        // Nothing may unwind out of the thread entry.
    }
    if (wakeUp_ == WakeUp::SendNull && ui::ApplicationWindow())
        SendMessageA(ui::ApplicationWindow(), WM_NULL, 0, 0);
}

void WaitThenDelete::operator()(TWorkerThread* worker) const {
    if (!worker) return;
    worker->Terminate();
    worker->WaitFor();
    delete worker;
}

bool WaitRunningSynchronize(HANDLE handle, DWORD timeoutMs) {
    if (!handle) return false;
    if (!ui::IsMainThread()) return WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0;
    DWORD start = GetTickCount();
    bool signalled = false;
    while (true) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs) break;
            remaining = timeoutMs - elapsed;
        }
        HANDLE handles[] = {handle, ui::SynchronizeEvent()};
        DWORD result = MsgWaitForMultipleObjects(2, handles, FALSE, remaining, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0) {
            signalled = true;
            break;
        }
        if (result == WAIT_OBJECT_0 + 1) ui::CheckSynchronize();
        else if (result == WAIT_OBJECT_0 + 2) DispatchSentMessages();
        else if (result == WAIT_TIMEOUT) break;
        else return WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0;
    }
    // Calls queued just before the thread ended belong to this wait too.
    ui::CheckSynchronize();
    return signalled;
}

void RunSynchronizeFor(DWORD timeoutMs) {
    HANDLE event = ui::SynchronizeEvent();
    DWORD result = MsgWaitForMultipleObjects(1, &event, FALSE, timeoutMs, QS_SENDMESSAGE);
    if (result == WAIT_OBJECT_0 + 1) DispatchSentMessages();
    ui::CheckSynchronize();
}

} // namespace script
