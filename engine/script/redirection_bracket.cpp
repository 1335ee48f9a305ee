#include "script/redirection_bracket.h"

#include "script/os_actions.h"

RedirectionOff::RedirectionOff(bool force) : force_(force) { script::DisableWow64Redirection(force_); }

RedirectionOff::~RedirectionOff() { script::RevertWow64Redirection(force_); }
