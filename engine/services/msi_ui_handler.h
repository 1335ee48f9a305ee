// The engine's external user interface for Windows Installer: the installer's messages become the engine's
// own boxes (captioned and owned like the wizard, silent in silent runs), its progress records a running
// position reported through the thread-progress variables, and the user's cancel reaches the installer
// through the handler's answer.
#pragma once

#include "services/msi_progress.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// The state the handler keeps while one package runs.
struct MsiUiGlobals {
    // No box is shown while set (the SILENT variable of the run).
    bool MsiQuiet = false;
    std::string MsiBoxCaption;
    MsiProgressState Progress;
};
MsiUiGlobals& MsiUi();

// What the handler reaches outside itself; tests answer boxes and watch the taskbar state.
struct MsiUiHandlerLinks {
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT style)> messageBox;
    std::function<void(bool showState, bool error)> taskbarState;
};
MsiUiHandlerLinks& MsiUiLinks();
void ResetMsiUiLinks();

// The context handed to the installer with the handler: where progress goes; false asks for a cancel.
using MsiProgressReport = bool (*)(const std::string& actionText, int64_t position, int64_t max, int64_t min);

// Message kinds the engine asks for: every kind from 0 to 14 but files in use.
inline constexpr DWORD kMsiUiFilter = 0x7FDF;
// Internal user interface: none, except the installer's own source resolution.
inline constexpr int kMsiInternalUiLevel = 0x102;

int WINAPI MsiExternalUiHandler(void* context, UINT messageType, LPCSTR message);

// Writes the progress variables; true while the run has not been cancelled (QORN_thCancelled "FALSE").
bool ReportMsiProgress(const std::string& actionText, int64_t position, int64_t max, int64_t min);
