#include "script/media_eject.h"

#include "script/variables.h"
#include "base/path_utils.h"

namespace script {

bool IsMediaEjected() {
    std::string exeDir = GetVariable("EXEDIR");
    // Without a known folder there is nothing to judge; ending the run on a guess would be worse.
    if (exeDir.empty()) return false;
    std::string root;
    if (exeDir.rfind("\\\\", 0) == 0) {
        size_t server = exeDir.find('\\', 2);
        size_t share = server == std::string::npos ? std::string::npos : exeDir.find('\\', server + 1);
        root = AddBackslash(share == std::string::npos ? exeDir : exeDir.substr(0, share));
    } else {
        root = exeDir.substr(0, 2) + "\\";
    }
    return GetDriveTypeA(root.c_str()) != DRIVE_FIXED && !AnsiDirExists(exeDir);
}

} // namespace script
