// Running a dialog's rules against its controls, through the object inspector's view of them: controls by
// Name and properties by name (both letter case ignored), values as the inspector shows them.
#pragma once

#include "ui/component.h"

#include <string>

namespace dialogs {

class TPoolTemplate;

// The property's text; found is false (and the text empty) when the control or property does not exist.
// Only the form's own components are searched, not the form.
std::string GetControlProperty(ui::Component& form, const std::string& controlName, const std::string& propertyName,
                               bool& found);
// Does nothing when the control or property does not exist; a value the property cannot take raises
// the property's conversion error.
void SetControlProperty(ui::Component& form, const std::string& controlName, const std::string& propertyName,
                        const std::string& value);
// A value holding "." names another control's property: it becomes that property's text when it exists,
// and stays as written otherwise (a version number, say).
void ResolveRuleValue(ui::Component& form, std::string& value);
// One pass over the form's rules. Setting a property may fire the control's handler, which runs the rules
// again inside this pass; such nested runs go a bounded depth deep, so rules that set each other end.
void RunDialogRules(TPoolTemplate& form);

} // namespace dialogs
