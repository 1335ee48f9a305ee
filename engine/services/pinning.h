// Taskbar and Start-menu pins of the shortcuts a setup creates. Windows offers no call for it: the engine
// invokes the shell verb of the file whose caption is the system's own (localised) pin or unpin caption.
// The pin requests of a run are text entries "path|flags|alternate file": "7" in the flags asks for the
// taskbar, "X" for the Start menu.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class StringList;

struct PinAction {
    std::string path;
    std::string alternate;
    bool taskbar = false;
    bool startMenu = false;
    bool pin = false;
};

// What ApplyPinLists does for the two lists: before a run (after = false) the old pins go; after it the
// new pins are made and the old ones no new entry keeps are taken away, places that both lists hold for
// the same path (letter case ignored) staying as they are.
std::vector<PinAction> PlanPinActions(bool after, const StringList& oldList, const StringList& newList);
void ApplyPinLists(bool after, const StringList& oldList, const StringList& newList);

// The captions of the pin (or unpin) verb for the taskbar or the Start menu, in every language the
// system has, sorted and without duplicates; read once from the shell's resource files and kept.
std::vector<std::string> GetPinVerbCaptions(bool pin, bool taskbar);
// True when a verb's caption is one of them, ignoring letter case, and failing that, ignoring "&".
bool IsPinVerb(const std::string& verbName, bool pin, bool taskbar);

// Pins or unpins one file: "FILE" when neither file exists, "FAIL" when the alternate file had to be
// used, "EXCEPT" when the shell failed, empty otherwise.
std::string PinFile(const std::string& path, const std::string& alternate, bool taskbar, bool startMenu, bool pin);

// The verbs the shell offers for one file, by position.
class ShellVerbs {
public:
    virtual ~ShellVerbs() = default;
    virtual long Count() = 0;
    // The caption of a verb; empty when the shell cannot name it.
    virtual std::string Name(long index) = 0;
    virtual void Invoke(long index) = 0;
};

// The shell's side, replaceable by tests: Wine's shell has no pin captions, and its verbs must not be
// driven by a test.
struct PinningShellLinks {
    std::function<std::vector<std::string>(bool pin, bool taskbar)> captions;
    std::function<std::string(const PinAction& action)> pinFile;
    // The verbs of a file; null when the shell cannot be asked.
    std::function<std::unique_ptr<ShellVerbs>(const std::string& path)> fileVerbs;
};
PinningShellLinks& PinningLinks();
void ResetPinningLinks();
