// The media statements' links to what lies above or beside them: the program block binds a compiled
// script to a copy of the engine, and the program launches start the bound copy on a worker.
#pragma once

#include "script/worker_thread.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// One run of another program by a statement; the launch's finisher fills done and exitCode.
struct ProgramLaunch {
    std::string program, parameters;
    bool hidden = false;
    bool wait = false;
    bool done = false;
    int32_t exitCode = 0;
    // A launch that did not wait may hand over the started process; the statement then keeps the bound
    // file until that process has ended, and closes the handle.
    HANDLE process = nullptr;
};

struct MediaStatementLinks {
    // Makes `file` a copy of the running engine with its former content appended, keeping that content as
    // file + ".nox"; false when any step failed.
    std::function<bool(const std::string& file)> bindScriptToEngine;
    // Starts the program on a worker thread of the program launches; its finisher sets launch.done.
    std::function<script::OwnedWorker<script::TWorkerThread>(ProgramLaunch& launch)> startProgram;
};
MediaStatementLinks& MediaLinks();
void ResetMediaLinks();

// The media-block step's fetch with the web-media settings of the run.
void PrepareRunMediaBlock(const std::string& block);
