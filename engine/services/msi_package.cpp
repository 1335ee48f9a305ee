#include "services/msi_package.h"
#include "base/system_libraries.h"
#include "base/text_compare.h"

#include "services/installer_registration.h"

#include <windows.h>

namespace {

using QueryProductStateFn = int(WINAPI*)(const char* product);
using GetProductInfoFn = UINT(WINAPI*)(const char* product, const char* property, char* value, DWORD* size);

// Bound once and kept for the life of the process: the installer library is never unloaded under a
// caller that still holds one of its entry points.
struct MsiEntryPoints {
    QueryProductStateFn queryProductState = nullptr;
    GetProductInfoFn getProductInfo = nullptr;
};

template <typename Fn> Fn Bind(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

const MsiEntryPoints& Msi() {
    static const MsiEntryPoints entryPoints = [] {
        MsiEntryPoints bound;
        HMODULE module = LoadSystemLibrary("msi.dll");
        bound.queryProductState = Bind<QueryProductStateFn>(module, "MsiQueryProductStateA");
        bound.getProductInfo = Bind<GetProductInfoFn>(module, "MsiGetProductInfoA");
        return bound;
    }();
    return entryPoints;
}

} // namespace

// A product the installer has no registration of is unknown to it: the library is not loaded for that.
int QueryMsiProductState(const std::string& productCode) {
    if (!MayBeKnownToInstaller(productCode)) return kMsiProductUnknown;
    const auto& msi = Msi();
    return msi.queryProductState ? msi.queryProductState(productCode.c_str()) : kMsiProductUnknown;
}

std::string GetInstalledPackageCode(const std::string& productCode) {
    const auto& msi = Msi();
    if (!msi.getProductInfo) return {};
    char buffer[260] = {};
    DWORD size = sizeof buffer;
    if (msi.getProductInfo(productCode.c_str(), "PackageCode", buffer, &size) != ERROR_SUCCESS) return {};
    return buffer;
}

bool IsSamePackageCode(const std::string& productCode, const std::string& packageCode) {
    std::string installed = GetInstalledPackageCode(productCode);
    if (installed.empty()) return false;
    return SameTextLocale(installed, packageCode);
}
