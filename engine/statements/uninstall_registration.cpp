/*
 * Fetches the command registered for removing a product and cuts it down to the program path.
 * ReadUninstallString opens the product's key read-only and hands back an empty string on failure;
 * UninstallProgram is pure text work on such a command.
 */
#include "statements/uninstall_registration.h"

#include "base/win_handles.h"

namespace {

constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

} // namespace

std::string UninstallProgram(std::string command) {
    const size_t first = command.find('"');
    if (first != std::string::npos) command.erase(first, 1);
    const size_t next = command.find('"');
    if (next != std::string::npos) command.erase(next);
    return command;
}

std::string ReadUninstallString(HKEY root, const std::string& title) {
    script::RegistryKey key;
    if (!key.Open(root, (kUninstallKey + title).c_str(), KEY_READ)) return {};
    char value[2048] = {};
    // Registry strings may be stored without a terminator; holding back one byte of the zeroed
    // buffer keeps value terminated.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key.get(), "UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    return value;
}
