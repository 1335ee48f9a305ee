// COM registration of the files a script names.
#pragma once

#include <string>

namespace script {

// Registers or unregisters a type library (".TLB"), local server (".EXE") or DLL (anything else).
bool RegisterComServer(const std::string& file, bool registerServer);

} // namespace script
