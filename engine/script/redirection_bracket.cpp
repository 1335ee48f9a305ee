#include "script/redirection_bracket.h"

#include "script/wow64_redirection.h"

namespace {

// Brackets open on this thread: the redirection is a per-thread setting, so the depth is kept per thread,
// and only the outermost bracket switches (an inner one must not switch it back on inside an outer one).
thread_local int openBrackets = 0;

} // namespace

RedirectionOff::RedirectionOff(bool force) : force_(force) {
    if (openBrackets++ == 0) script::DisableWow64Redirection(force_);
}

RedirectionOff::~RedirectionOff() {
    if (--openBrackets == 0) script::RevertWow64Redirection(force_);
}
