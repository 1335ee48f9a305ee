// The engine's one composition root: every call that must run from a lower floor up into a higher one is
// installed here, where all floors are in reach. Nothing else in the engine writes another floor's links.
#pragma once

// Puts every seam of the engine back to its default and installs the links an upper floor provides for
// a lower one: the shell's taskbar object and the shared form's overlay icon for the taskbar state, the
// language form for the run start, the engine copy for the media statements. Called once by EngineMain;
// tests that exercise wired behaviour start from it too.
void ConnectEngine();
