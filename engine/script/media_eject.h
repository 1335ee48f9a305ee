// Whether the setup medium has been taken out while the run goes on.
#pragma once

#include <functional>
#include <string>

namespace script {

// EXEDIR is read from the run's variables; tests replace the reader.
struct MediaEjectLinks {
    std::function<std::string(const std::string& name)> readVariable;
};
MediaEjectLinks& EjectLinks();
void ResetEjectLinks();

// True when the setup medium (the drive of EXEDIR) is not a fixed drive and EXEDIR is gone.
bool IsMediaEjected();

} // namespace script
