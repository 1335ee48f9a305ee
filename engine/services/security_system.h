// The system side of shares and access lists: reading and writing an object's discretionary access list,
// looking up accounts, creating and deleting shares. The calls are found at run time (Windows 95 has
// none of them); each answers 0 or the system's error code. Tests of what the platform only pretends to
// do (shares, and access lists of services and printers) put their own SecuritySystem in its place.
#pragma once

#include "services/access_lists.h"

#include <cstdint>
#include <string>

namespace security {

// A share to create: a folder, or a printer shared under the name.
struct ShareRequest {
    std::string path;      // already in its share form (SharePath)
    bool printer = false;
    std::string name;
    std::string remark;
    std::string computer;  // empty: the local computer
};

class SecuritySystem {
public:
    virtual ~SecuritySystem() = default;
    // The list of the named object; list.present is false for an object without one.
    virtual uint32_t ReadAccessList(const std::wstring& object, ObjectKind kind, AccessList& list) = 0;
    // Stores the list (only the discretionary list); a list that is not present leaves the object
    // without one.
    virtual uint32_t WriteAccessList(const std::wstring& object, ObjectKind kind, const AccessList& list) = 0;
    virtual uint32_t LookupAccount(const std::string& name, Bytes& sid) = 0;
    virtual uint32_t CurrentUser(Bytes& sid) = 0;
    virtual uint32_t AddShare(const ShareRequest& share) = 0;
    virtual uint32_t DeleteShare(const std::string& name, const std::string& computer) = 0;
};

// The one in use: the system's own unless a test installed another (null puts the system's back).
SecuritySystem& System();
void InstallSecuritySystem(SecuritySystem* system);

// Which accounts a statement names.
enum class AccountKind { Everyone, CurrentUser, AuthenticatedUsers, Named };
// The account's identifier: well-known ones built here, a "S-1-..." text parsed, any other name looked up.
uint32_t ResolveAccount(AccountKind kind, const std::string& name, Bytes& sid);

// A readable text for a failed call: the system's message when it has one, else the code.
std::string FailureText(uint32_t code);

} // namespace security
