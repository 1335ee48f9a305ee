// The run's silent flag put to a test's value for the life of the object, and back afterwards: waits,
// progress refreshes and boxes all read that one flag.
#pragma once

#include "base/startup_state.h"

namespace kvt::test {

class SilentModeOverride {
public:
    explicit SilentModeOverride(bool silent) : saved_(Startup().SilentMode) { Startup().SilentMode = silent; }
    ~SilentModeOverride() { Startup().SilentMode = saved_; }
    SilentModeOverride(const SilentModeOverride&) = delete;
    SilentModeOverride& operator=(const SilentModeOverride&) = delete;

    void Set(bool silent) { Startup().SilentMode = silent; }

private:
    bool saved_;
};

} // namespace kvt::test
