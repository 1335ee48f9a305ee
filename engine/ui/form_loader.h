// Reads a stored form into an existing form: the root object's properties apply to the form, each child
// object becomes a component owned by the form, placed in the control it is nested in. Events resolve
// against the handlers the form publishes. Properties a class does not have are skipped; a class that is
// not registered, a handler that is not published or a damaged file raises UiError.
#pragma once

#include "ui/form.h"
#include "ui/form_stream.h"

#include <string>

namespace ui {

void LoadForm(Form& form, const FormObject& root);
void LoadFormFromResourceFile(Form& form, const std::string& path);

} // namespace ui
