// A worker that reports to the main thread through synchronised calls and ends with a finisher there: the
// worker model's tests look at which thread ran each.
#pragma once

#include "script/worker_thread.h"
#include "ui/application.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace worker_tests {

// Inputs and outputs the way worker units keep them: globals set before the start, read after the flag.
struct ReportingWorkerGlobals {
    int reports = 0;
    bool fail = false;
    std::vector<DWORD> reportThreads; // written only on the main thread, by synchronised calls
    DWORD finisherThread = 0;
    bool done = false;
};
inline ReportingWorkerGlobals Globals;

class ReportingWorker : public script::TWorkerThread {
protected:
    void Execute() override {
        for (int i = 0; i < Globals.reports; ++i) {
            Sleep(20);
            ui::Synchronize([] { Globals.reportThreads.push_back(GetCurrentThreadId()); });
        }
        if (Globals.fail) throw std::runtime_error("worker failed");
    }
    void Finish() override {
        Globals.finisherThread = GetCurrentThreadId();
        Globals.done = true;
    }
};

} // namespace worker_tests
