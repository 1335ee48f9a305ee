// The operating system the native programs pretend to run on: Windows 7, 32-bit, no service pack.
#include "base/os_identity.h"

#include <optional>

namespace {

std::optional<OsIdentity>& Override() {
    static std::optional<OsIdentity> value;
    return value;
}

} // namespace

OsIdentity ReadRealOsIdentity() {
    OsIdentity os;
    os.major = 6;
    os.minor = 1;
    os.build = 7601;
    os.buildNumberField = 7601;
    return os;
}

const OsIdentity& CurrentOs() {
    static const OsIdentity real = ReadRealOsIdentity();
    return Override() ? *Override() : real;
}

void OverrideOsIdentity(const OsIdentity& identity) { Override() = identity; }
void ResetOsIdentity() { Override().reset(); }
