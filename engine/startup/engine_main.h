// The engine's program block: prepares the process, reads the script appended behind the executable,
// fills the support folder, runs the script and ends the process with its exit code.
#pragma once

[[noreturn]] void EngineMain();
