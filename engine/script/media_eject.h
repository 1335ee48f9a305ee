// Whether the setup medium has been taken out while the run goes on.
#pragma once

namespace script {

// True when the setup medium (the drive of EXEDIR) is not a fixed drive and EXEDIR is gone.
bool IsMediaEjected();

} // namespace script
