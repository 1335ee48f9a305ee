// Binding a drawn dialog to the script before each display: every control is wired to the wizard's
// handlers, filled from the variable its Hint names, translated, given the support files' texts and
// defaulted where it is empty. The control's class, Hint and Tag decide what happens to it.
#pragma once

#include <string>

namespace dialogs {

class TPoolTemplate;

// Nothing happens in a silent run. Raises when a value cannot be converted for its control (a track bar
// value that is not an integer); the handlers are switched on again in every case.
void PrepareDialog(const std::string& key);
void ReleaseDialog(const std::string& key);
void RefreshInfoTexts(TPoolTemplate& form);
void RefreshBoundControls(TPoolTemplate& form);

// The placeholder texts of a support file that is not there.
std::string MissingReadmeText(const std::string& language, bool richEdit);
std::string MissingLicenseText(const std::string& language, bool richEdit);

} // namespace dialogs
