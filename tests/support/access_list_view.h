// An object's access list as the system reports it, read with the system's own calls so that tests of the
// engine's security layer do not check it with itself.
#pragma once

#include <windows.h>

#include <aclapi.h>

#include <string>
#include <vector>

namespace kvt::test {

struct AccessListView {
    bool read = false;      // the system answered
    bool present = false;   // the object has a list (not a null one)
    std::vector<std::string> entries;  // "type flags MASK sid", e.g. "0 3 001200A9 S-1-1-0"
    bool Has(const std::string& entry) const;
};

AccessListView ReadAccessListView(const std::string& object, SE_OBJECT_TYPE type);

// The identifier of this process's user as text.
std::string CurrentUserSidText();

} // namespace kvt::test
