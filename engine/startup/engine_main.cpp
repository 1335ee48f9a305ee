#include "startup/engine_main.h"

#include "dialogs/taskbar_list.h"

#include "base/trace_log.h"
#include "startup/command_line.h"
#include "startup/connect_engine.h"
#include "script/compiled_script.h"
#include "startup/dialog_preload.h"
#include "base/engine_error.h"
#include "startup/image_overlay.h"
#include "base/message_table.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "startup/run_setup_script.h"
#include "startup/startup_forms.h"
#include "base/startup_state.h"
#include "services/msi_run.h"
#include "services/support_archive.h"
#include "base/system_probes.h"
#include "ui/application.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

namespace {

constexpr uint32_t kExitRuntimeError = 11;
constexpr uint32_t kExitNoScript = 13;
constexpr uint32_t kExitNoSupportArchive = 14;
constexpr uint32_t kExitBadSupportArchive = 15;
constexpr uint32_t kExitNoPackage = 16;

bool startupFormsShown = false;
std::atomic<bool> endingOnError{false};

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

RegistryKey CreateKey(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return RegistryKey(key);
}

// The taskbar looks the program up by its real name, which the ANSI code page may not be able to write.
RegistryKey CreateHostAppKey() {
    const std::wstring exePath = WideModuleFileName();
    const std::wstring path = L"Applications\\" + exePath.substr(exePath.find_last_of(L"\\:") + 1);
    HKEY key = nullptr;
    if (exePath.empty() || RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                           &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return RegistryKey(key);
}

// The taskbar must not group the engine with the product it installs, and the Vista compatibility
// assistant must not offer to re-run it with other settings.
void WriteHostMarks() {
    const OsIdentity& os = CurrentOs();
    const std::string exePath = SafeParamStr(0);
    if (IsWindows7OrLater(os)) {
        if (RegistryKey key = CreateHostAppKey())
            RegSetValueExA(key.get(), "IsHostApp", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    }
    if (os.isNT && os.major == 6 && os.minor == 0) {
        if (RegistryKey key = CreateKey(HKEY_CURRENT_USER,
                "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted")) {
            DWORD value = 32;
            RegSetValueExA(key.get(), exePath.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        }
    }
}

void FindFolders() {
    StartupGlobals& state = Startup();
    const std::string exePath = SafeParamStr(0);
    state.SupportFolder.clear();
    state.ExeFolder = AppendBackslash(ExtractFilePath(exePath));
    state.ExeBaseName = ExtractFileNameNoExt(exePath);
    state.EngineTempDir = SafeTempPath();
    if (!state.EngineTempDir.empty() && !DirectoryExistsAnsi(state.EngineTempDir)) AnsiForceDirs(state.EngineTempDir);
}

// The language file rides behind the archive library's image. It is parsed where it lies, so no
// temporary file can be shared with another engine started at the same moment.
void LoadMessageTexts() {
    const std::string library = Startup().ExeFolder + "kvt.lib";
    HMODULE module = LoadLibraryA(library.c_str());
    if (!module) return;
    std::optional<std::string> languageFile;
    try {
        languageFile = ReadImageOverlay(library, GetImageEndOffset(module));
    } catch (...) {
        FreeLibrary(module);
        throw;
    }
    FreeLibrary(module);
    if (languageFile) LoadLanguageText(*languageFile, LanguageIdToName(GetLocaleLanguageId(true, false)));
}

bool ReadCommandLine() {
    StartupGlobals& state = Startup();
    state.SetupCmdLine = StripProgramName(GetCommandLineA());
    std::vector<std::string> arguments;
    for (int i = 1, count = SafeParamCount(); i <= count; ++i) arguments.push_back(SafeParamStr(i));
    CommandLineOptions options = ParseCommandLineOptions(arguments);
    state.SilentMode = options.SilentMode;
    state.GpoPath = options.GpoPath;
    state.SfxPath = options.SfxPath;
    TraceLogFile = options.TraceLogFile;
    state.PatchSourcesDir = options.PatchSourcesDir;
    state.CommandLineVariables = std::move(options.CommandLineVariables);
    return !options.SilentMode && !options.UpdateSwitch;
}

void ErrorBox(const std::string& text, HWND owner) {
    MessageBoxA(owner, text.c_str(), GetWizardTitle().c_str(), MB_OK | MB_ICONERROR);
}

// Start-up failures 13 to 16 end the process on the spot: nothing is tidied, no tag is closed.
[[noreturn]] void FailStartup(uint32_t exitCode, const std::string& text) {
    TraceNote("Error: " + text + " (exit code " + std::to_string(exitCode) + ")");
    if (!Startup().SilentMode) ErrorBox(text, startupFormsShown ? StartupFormWindow() : nullptr);
    std::exit(static_cast<int>(exitCode));
}

// A search reports the size: the extended attribute query is missing on Windows 95.
uint64_t FileSizeOf(const std::string& path) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) throw EngineError("Cannot open file \"" + path + "\"");
    FindClose(search);
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string ReadAppendedScript() {
    const std::string exePath = SafeParamStr(0);
    const uint32_t imageEnd = GetImageEndOffset(GetModuleHandleA(nullptr));
    TraceLog("    <StubSize>");
    if (FileSizeOf(exePath) == imageEnd) FailStartup(kExitNoScript, "For internal use only");
    TraceLog("    </StubSize>");
    TraceLog("    <StubData>");
    std::optional<std::string> script = ReadImageOverlay(exePath, imageEnd);
    if (!script) FailStartup(kExitNoScript, "For internal use only");
    TraceLog("    </StubData>");
    return *script;
}

// Numbers are taken by creating the folder, so two engines started together never share one.
void CreateSupportFolder() {
    TraceLog("    <SupportDir>");
    StartupGlobals& state = Startup();
    // An empty prefix would put the support folder into whatever the current folder is.
    if (state.EngineTempDir.empty()) throw EngineError("Cannot find the temporary folder");
    for (unsigned number = 1;; ++number) {
        const std::string folder = state.EngineTempDir + "kvt" + std::to_string(number);
        if (CreateDirectoryA(folder.c_str(), nullptr)) {
            state.SupportFolder = folder + "\\";
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw EngineError("Cannot create the support folder \"" + folder + "\"");
    }
    TraceLog("    </SupportDir>");
}

void FillSupportFolder() {
    StartupGlobals& state = Startup();
    TraceLog("    <ExtractArchive>");
    if (!FileExistsAnsi(state.SupportArchive)) FailStartup(kExitNoSupportArchive, SetupMessages[2]);
    if (!ExtractSupportArchive(state.SupportArchive, state.SupportFolder))
        FailStartup(kExitBadSupportArchive, SetupMessages[3]);
    TraceLog("    </ExtractArchive>");

    TraceLog("    <ExtractResource>");
    if (!FileExistsAnsi(SafeSiblingPath(".msi")) && !FileExistsAnsi(SafeSiblingPath(".msp")))
        FailStartup(kExitNoPackage, SetupMessages[4]);
    TraceLog("    </ExtractResource>");

    TraceLog("    <ResourcePath>");
    for (const char* extension : {".msi", ".msp"}) {
        const std::string copy = state.SupportFolder + state.ExeBaseName + extension;
        CopyFileA(SafeSiblingPath(extension).c_str(), copy.c_str(), FALSE);
        SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    TraceLog("    </ResourcePath>");
}

// Field 1 of a statement: the line after its key in the first field store that holds the key.
std::string FirstField(const TCompiledScript& script, int statement) {
    const std::string key = script.Keys.LineOrEmpty(statement);
    for (const StringList& store : script.Parameters) {
        int at = store.IndexOf(key);
        if (at >= 0) return store.LineOrEmpty(at + 1);
    }
    return {};
}

bool IsLoadedDialog(const TCompiledScript& script, int statement) {
    return script.Kinds[statement] == "Display Dialog" && script.Marks.LineOrEmpty(statement) != "C";
}

void PreloadDialogs(const TCompiledScript& script) {
    TraceLog("    <Dialogs>");
    int count = 0;
    for (int i = 0; i < script.Kinds.Count(); ++i)
        if (IsLoadedDialog(script, i)) ++count;
    if (startupFormsShown) StartStartupProgress(count);
    PreloadInitDialogs(Startup().SupportFolder);
    for (int i = 0; i < script.Kinds.Count(); ++i) {
        if (!IsLoadedDialog(script, i)) continue;
        PreloadDialog(std::to_string(i), GetDialogFilePath(FirstField(script, i)));
        if (startupFormsShown) AdvanceStartupProgress();
    }
    TraceLog("    </Dialogs>");
}

void RunGuardedSection() {
    StartupGlobals& state = Startup();
    const std::string content = ReadAppendedScript();

    TraceLog("    <GlobalLists>");
    TCompiledScript script;
    ReadSetupScript(content, script, ScriptData());
    TraceLog("    </GlobalLists>");

    CreateSupportFolder();
    FillSupportFolder();
    // From here on the folder is the run's until its clean-up; a start that failed before leaves it as it is.
    HoldSupportFolder();
    state.DataDir = state.ExeFolder + "data\\";
    state.InitialDataDir = state.DataDir;
    PreloadDialogs(script);

    if (startupFormsShown) {
        HideStartupForms();
        startupFormsShown = false;
    }
    TraceLog("  </SetupSplash>");

    TraceLog("  <RunScript>");
    script.MsiFile = state.SupportFolder + state.ExeBaseName + ".msi";
    RunSetupScript(script);
    TraceLog("  </RunScript>");

    TraceLog("  <Free>");
    script = TCompiledScript();
    ScriptData().PluginCommands.Clear();
    TraceLog("  </Free>");
}

void RemoveSupportFolder() {
    TraceLog("  <CachedSupportDir>");
    DeleteSupportFolder();
    TraceLog("  </CachedSupportDir>");
    TraceLog("</Kovalta>");
}

// Whatever escapes (a C++ exception, an access violation, a fault on another thread) ends the run the
// same way: the box unless silent, the support folder tidied, exit code 11. Never a crash dialog. After a
// fault the runtime's own finalisation is not trusted to run.
[[noreturn]] void EndWithRuntimeError(const std::string& message, bool afterFault) {
    if (endingOnError.exchange(true)) ExitProcess(kExitRuntimeError);
    try {
        TraceNote("Error: " + SetupMessages[5] + message + " (exit code " + std::to_string(kExitRuntimeError) + ")");
    } catch (...) {
    }
    if (!Startup().SilentMode) ErrorBox(SetupMessages[5] + message, nullptr);
    Startup().ExitCode = kExitRuntimeError;
    try {
        RemoveSupportFolder();
    } catch (...) {
    }
    if (afterFault) ExitProcess(kExitRuntimeError);
    dialogs::ReleaseTaskbarList();
    std::exit(static_cast<int>(kExitRuntimeError));
}

// Formatted by the C runtime: a fault must not be the first call that loads the window library.
std::string DescribeFault(DWORD code) {
    if (code == EXCEPTION_ACCESS_VIOLATION) return "Access violation";
    char text[64];
    std::snprintf(text, sizeof text, "Exception %08lX", static_cast<unsigned long>(code));
    return text;
}

LONG WINAPI LastChanceFilter(PEXCEPTION_POINTERS info) {
    EndWithRuntimeError(DescribeFault(info->ExceptionRecord->ExceptionCode), true);
}

void UncaughtException() {
    std::string message = "Unknown exception";
    try {
        if (std::exception_ptr error = std::current_exception()) std::rethrow_exception(error);
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
    }
    EndWithRuntimeError(message, true);
}

// An exception that a window procedure, timer or callback let out is reported like every other failure:
// in the trace, and in a box unless nobody is there to confirm it.
void ReportWindowException(const std::string& message) {
    TraceNote("Error: " + message);
    if (!Startup().SilentMode) MessageBoxA(nullptr, message.c_str(), "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// The runtime shows no error box of its own: the engine decides what the user sees.
void InstallErrorRule() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(LastChanceFilter);
    std::set_terminate(UncaughtException);
    ui::SetExceptionHandler(ReportWindowException);
}

} // namespace

void EngineMain() {
    InstallErrorRule();
    // Before any form and any worker: runs without a start-up form (silent, "/update") still have the
    // main thread that runs every synchronised call. The application window, which a finisher's wake-up
    // reaches, comes with the first form, timer or worker: a run that shows nothing loads no window
    // library for it.
    ui::ClaimMainThread();
    // The floors below reach the ones above (the shell's taskbar object, the program block's forms) only
    // through what the composition root installs.
    ConnectEngine();
    try {
        try {
            WriteHostMarks();
        } catch (...) {
        }
        // What a killed or crashed run left behind goes first: the installer property files with the
        // passwords of their scripts, and the support folders.
        RemoveStaleMsiPropertyFiles();
        SetCpuAffinity(GetCurrentProcess(), 1);
        FindFolders();
        RemoveStaleSupportFolders(Startup().EngineTempDir);
        LoadMessageTexts();
        StartupGlobals& state = Startup();
        state.SupportArchive = SafeSiblingPath(".res");
        const bool showForms = ReadCommandLine();
        TraceLog("<Kovalta>");
        TraceLog("  <SetupSplash>");
        if (showForms) {
            ShowStartupForms(state.ExeFolder);
            startupFormsShown = true;
        }
        RunGuardedSection();
    } catch (const std::exception& error) {
        EndWithRuntimeError(error.what(), false);
    } catch (...) {
        EndWithRuntimeError("Unknown exception", false);
    }
    RemoveSupportFolder();
    dialogs::ReleaseTaskbarList();
    std::exit(static_cast<int>(Startup().ExitCode));
}
