// kgac: the assembly cache tool the engine carries and writes out when a product's assemblies must leave
// the global assembly cache. It works through the platform's own cache interface (fusion.dll):
//   kgac /i <assembly file>      installs the assembly
//   kgac /u <display name>       removes it, e.g. "Kvt.Probe,Version=1.0.0.0"
// Exit codes: 0 done (also: nothing left to remove), 1 the cache refused or cannot be reached, 2 usage.
#include <windows.h>
#include <unknwn.h>

#include <cstdio>
#include <cwchar>
#include <string>

// The cache interface as fusion.dll hands it out (slots after IUnknown, in order). It lives outside the
// anonymous namespace on purpose: declared there, with no class of this program deriving from it, the
// optimiser may conclude that every call reaches a pure virtual slot and replace the call by a jump to
// __cxa_pure_virtual. The object always comes from fusion.dll, which this program cannot see.
namespace kgac {
struct AssemblyCache : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE UninstallAssembly(DWORD flags, LPCWSTR displayName, const void* reference,
                                                        ULONG* disposition) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryAssemblyInfo(DWORD flags, LPCWSTR displayName, void* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateAssemblyCacheItem(DWORD flags, void* reserved, void** item,
                                                              LPCWSTR displayName) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateAssemblyScavenger(IUnknown** scavenger) = 0;
    virtual HRESULT STDMETHODCALLTYPE InstallAssembly(DWORD flags, LPCWSTR manifestPath, const void* reference) = 0;
};
} // namespace kgac

namespace {

using kgac::AssemblyCache;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

using CreateAssemblyCacheFn = HRESULT(WINAPI*)(AssemblyCache** cache, DWORD reserved);
using LoadLibraryShimFn = HRESULT(WINAPI*)(LPCWSTR name, LPCWSTR version, void* reserved, HMODULE* module);

constexpr DWORD kInstallRefresh = 1;
// Removal dispositions that leave the assembly out of the cache.
constexpr ULONG kUninstalled = 1;
constexpr ULONG kAlreadyUninstalled = 3;
constexpr ULONG kDeletePending = 4;

// fusion.dll of the installed runtime, found the way the runtime wants it found, else by name.
HMODULE LoadFusion() {
    if (HMODULE runtime = LoadLibraryA("mscoree.dll")) {
        auto shim = reinterpret_cast<LoadLibraryShimFn>(reinterpret_cast<void*>(GetProcAddress(runtime, "LoadLibraryShim")));
        HMODULE fusion = nullptr;
        if (shim && SUCCEEDED(shim(L"fusion.dll", nullptr, nullptr, &fusion)) && fusion) return fusion;
    }
    return LoadLibraryA("fusion.dll");
}

AssemblyCache* OpenCache() {
    HMODULE fusion = LoadFusion();
    if (!fusion) return nullptr;
    auto create = reinterpret_cast<CreateAssemblyCacheFn>(
        reinterpret_cast<void*>(GetProcAddress(fusion, "CreateAssemblyCache")));
    AssemblyCache* cache = nullptr;
    if (!create || FAILED(create(&cache, 0))) return nullptr;
    return cache;
}

// The option and the rest of the command line after it (outer double quotes removed).
bool SplitCommandLine(const wchar_t* line, std::wstring& option, std::wstring& argument) {
    const wchar_t* p = line;
    // The program itself, quoted or not.
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) {
        }
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    while (*p && *p != L' ' && *p != L'\t') option += *p++;
    while (*p == L' ' || *p == L'\t') ++p;
    argument = p;
    while (!argument.empty() && (argument.back() == L' ' || argument.back() == L'\t')) argument.pop_back();
    if (argument.size() >= 2 && argument.front() == L'"' && argument.back() == L'"')
        argument = argument.substr(1, argument.size() - 2);
    return !option.empty() && !argument.empty();
}

bool IsOption(const std::wstring& option, wchar_t letter) {
    return option.size() == 2 && (option[0] == L'/' || option[0] == L'-') &&
           (option[1] == letter || option[1] == static_cast<wchar_t>(letter - 32));
}

int Install(AssemblyCache& cache, const std::wstring& path) {
    const HRESULT result = cache.InstallAssembly(kInstallRefresh, path.c_str(), nullptr);
    if (SUCCEEDED(result)) {
        std::printf("Assembly successfully added to the cache\n");
        return kDone;
    }
    std::printf("Failure adding assembly to the cache: 0x%08lX\n", static_cast<unsigned long>(result));
    return kFailed;
}

int Uninstall(AssemblyCache& cache, const std::wstring& displayName) {
    ULONG disposition = 0;
    const HRESULT result = cache.UninstallAssembly(0, displayName.c_str(), nullptr, &disposition);
    const bool gone = disposition == kUninstalled || disposition == kAlreadyUninstalled || disposition == kDeletePending;
    if (result == S_OK || (SUCCEEDED(result) && gone) ||
        result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        std::printf("Assembly removed or not in the cache\n");
        return kDone;
    }
    std::printf("Failure removing assembly from the cache: 0x%08lX (disposition %lu)\n",
                static_cast<unsigned long>(result), disposition);
    return kFailed;
}

} // namespace

int main() {
    std::wstring option, argument;
    if (!SplitCommandLine(GetCommandLineW(), option, argument) || !(IsOption(option, L'i') || IsOption(option, L'u'))) {
        std::printf("Usage: kgac /i <assembly file> | /u <assembly display name>\n");
        return kUsage;
    }
    AssemblyCache* cache = OpenCache();
    if (!cache) {
        std::printf("The assembly cache cannot be reached on this system\n");
        return kFailed;
    }
    const int code = IsOption(option, L'i') ? Install(*cache, argument) : Uninstall(*cache, argument);
    cache->Release();
    return code;
}
