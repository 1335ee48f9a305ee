// The IIS 6 forms of the operations, on the metabase of the server IISServerName names. Each catches every
// failure of the metabase and answers the operation's failure value with the reason.
#include "services/iis_forms.h"
#include "services/iis_metabase.h"

#include "base/engine_error.h"
#include "base/integer_text.h"

#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace iis6 {

namespace {

using ObjectPtr = std::unique_ptr<MetabaseObject>;

constexpr const char* kWebServer = "IIsWebServer";
constexpr const char* kVirtualDir = "IIsWebVirtualDir";

// Connects anew at each call, so a changed IISServerName takes effect with the next operation. A
// connector that answers null is turned into a failure here, which lets the callers dereference
// the result unchecked.
ObjectPtr Service() {
    ObjectPtr service = MetabaseLinks().connect(IisAdmin().IISServerName);
    if (!service) throw EngineError("IIS metabase: no web service on " + IisAdmin().IISServerName);
    return service;
}

// Sites are children of the service object, named by their number in decimal. MetabaseNotFound
// passes through to the caller, and FreeSiteNumber depends on that.
ObjectPtr Site(MetabaseObject& service, int site) { return service.Open(kWebServer, std::to_string(site)); }

// Folder objects hang below the site's "Root" object: "" gives "Root" and "shop/img" gives
// "Root/shop/img".
std::string FolderName(const std::string& path) { return path.empty() ? "Root" : "Root/" + path; }

// Rethrows the stored exception to get at its text. The result must never be empty, because
// IisAnswer::Failed() tells failure from success by the text alone; an exception with an empty
// message therefore gets the general one.
std::string FailureOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what()[0] ? error.what() : "IIS metabase failure";
    } catch (...) {
        return "IIS metabase failure";
    }
}

// Runs the work; any failure gives the failure value with its reason.
template <class T, class Work>
IisAnswer<T> Guarded(T failureValue, Work work) {
    // T comes from the failure value, so text operations must pass a std::string and not a bare
    // literal. The work reports failure by throwing; a value it returns counts as success, even
    // when it equals the failure value.
    try {
        return {work(), {}};
    } catch (...) {
        return {failureValue, FailureOf(std::current_exception())};
    }
}

// Compares without regard to case. The lengths are compared first, which keeps the index inside b;
// the casts are needed because tolower is undefined for negative char values.
bool SameClass(const std::string& a, const char* b) {
    if (a.size() != std::char_traits<char>::length(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first number no site has. A site that cannot be read for another reason (access denied, the
// server gone) is no free number: that failure ends the search.
int FreeSiteNumber(MetabaseObject& service) {
    // With sites 1, 2 and 4 the probe of 3 throws MetabaseNotFound and 3 is the answer. The number
    // is not reserved, so the caller has to create the site itself.
    for (int number = 1;; ++number) {
        try {
            Site(service, number);
        } catch (const MetabaseNotFound&) {
            return number;
        }
    }
}

// Removes a site made only for a question, however the question ends.
class TemporarySite {
public:
    // If Create throws, the destructor does not run, so nothing is deleted that was not made. The
    // service is held by reference and must outlive this object.
    TemporarySite(MetabaseObject& service, int number)
        : service_(service), number_(number), site_(service.Create(kWebServer, std::to_string(number))) {}
    // A destructor must not let an exception out, least of all while another failure is unwinding,
    // so a failed removal goes unreported.
    ~TemporarySite() {
        try {
            service_.Delete(kWebServer, std::to_string(number_));
        } catch (...) {
        }
    }
    TemporarySite(const TemporarySite&) = delete;
    TemporarySite& operator=(const TemporarySite&) = delete;
    MetabaseObject& operator*() const { return *site_; }

private:
    MetabaseObject& service_;
    int number_;
    ObjectPtr site_;
};

} // namespace

IisAnswer<int> GetFreeSiteNumber() {
    return Guarded(-1, [] {
        ObjectPtr service = Service();
        return FreeSiteNumber(*service);
    });
}

// Opens or creates the site, puts its properties and commits them with SetInfo at the end. Answers
// 1 for success, not the number of the site, even when that number was chosen here.
IisAnswer<int> CreateSite(const IisSiteSettings& s) {
    return Guarded(0, [&] {
        ObjectPtr service = Service();
        const std::optional<int64_t> given = TextToInt64(s.siteNumber);
        const int number = given ? static_cast<int>(*given) : FreeSiteNumber(*service);
        ObjectPtr site;
        // A site that already has the number is kept and gets the new settings. A number from
        // FreeSiteNumber normally fails to open and leads to Create.
        try {
            site = Site(*service, number);
        } catch (...) {
            site = service->Create(kWebServer, std::to_string(number));
        }
        site->Put("ServerComment", s.description);
        // A binding is address:port:host, and empty parts keep their colons: no address, port 80
        // and no host give ":80:".
        site->Put("ServerBindings", s.ipAddress + ":" + s.port + ":" + s.hostHeader);
        site->Put("SecureBindings", s.ipAddress + ":" + s.sslPort + ":" + s.hostHeader);
        site->Put("ConnectionTimeout", static_cast<int32_t>(s.connectionTimeout));
        site->Put("AllowKeepAlive", s.allowKeepAlive);
        if (s.enableLogging) {
            site->Put("LogType", 1);
            site->Put("DontLog", 0);
        } else {
            site->Put("LogType", 0);
        }
        // Enabling the extensions is optional: a failing call is swallowed and the site is still
        // set up. The explicit std::string matters, since under the older std::variant rules a
        // bare literal would become the bool alternative.
        if (s.enableAsp) {
            try {
                service->Call("EnableWebServiceExtension", {std::string("ASP")});
            } catch (...) {
            }
        }
        if (s.enableExe) {
            try {
                service->Call("EnableExtensionFile", {std::string("*.exe")});
            } catch (...) {
            }
        }
        // The extension calls work on the service object, so it is committed separately from the
        // site. A failure here is not swallowed and ends the operation before the site's own
        // SetInfo.
        if (s.enableAsp || s.enableExe) service->SetInfo();
        site->Put("MaxConnections", s.unlimited ? -1 : static_cast<int32_t>(s.maxConnections));
        site->Put("ServerSize", static_cast<int32_t>(s.serverSize));
        site->SetInfo();
        return 1;
    });
}

// Does without Guarded, which would replace the value on failure: here a partial list and a
// failure reason can come back together. Two sites A and B give "A$NEWLINE$B".
IisAnswer<std::string> GetSiteList() {
    IisAnswer<std::string> answer;
    try {
        ObjectPtr service = Service();
        for (const ObjectPtr& child : service->Children()) {
            if (!SameClass(child->Get("Class"), kWebServer)) continue;
            if (!answer.value.empty()) answer.value += "$NEWLINE$";
            answer.value += child->Get("ServerComment");
        }
    } catch (...) {
        // What was collected before the failure stays.
        answer.failure = FailureOf(std::current_exception());
    }
    return answer;
}

// The path counts only for folder properties; for a site property it is ignored. A failure answers
// kIisPropertyError, not an empty text, because an empty text can be a real value.
IisAnswer<std::string> GetProperty(int site, bool isSiteProperty, const std::string& path, const std::string& name) {
    return Guarded(std::string(kIisPropertyError), [&] {
        ObjectPtr service = Service();
        ObjectPtr siteObject = Site(*service, site);
        if (isSiteProperty) return siteObject->Get(name);
        return siteObject->Open(kVirtualDir, FolderName(path))->Get(name);
    });
}

IisAnswer<int> SetProperty(int site, bool isSiteProperty, const std::string& path, const std::string& name,
                           const std::string& value) {
    return Guarded(0, [&] {
        ObjectPtr service = Service();
        ObjectPtr target = Site(*service, site);
        // The folder is opened through the site before the assignment releases the site object.
        // The value is then put as text, whatever the property's type.
        if (!isSiteProperty) target = target->Open(kVirtualDir, FolderName(path));
        target->Put(name, value);
        target->SetInfo();
        return 1;
    });
}

// Opens or creates the folder, puts its settings, commits them and then appends the MIME entries
// one at a time. An existing folder is updated in place.
IisAnswer<int> CreateVirtualFolder(const IisFolderSettings& s) {
    return Guarded(0, [&] {
        ObjectPtr service = Service();
        ObjectPtr site = Site(*service, s.site);
        const std::string name = FolderName(s.path);
        ObjectPtr folder;
        try {
            folder = site->Open(kVirtualDir, name);
        } catch (...) {
            folder = site->Create(kVirtualDir, name);
        }
        folder->Put("Path", s.physicalPath);
        folder->Put("AccessSource", s.accessSource);
        folder->Put("AccessRead", s.accessRead);
        folder->Put("AccessWrite", s.accessWrite);
        folder->Put("EnableDirBrowsing", s.dirBrowsing);
        folder->Put("DontLog", !s.logVisits);
        folder->Put("ContentIndexed", s.indexContent);
        std::string pool = s.appPool;
        // Opens the pool or creates it. If neither works, the name is cleared and AppPoolId is
        // left alone, so a pool that cannot be had does not fail the folder.
        if (!pool.empty()) {
            try {
                ObjectPtr pools = service->Open("IISApplicationPools", "AppPools");
                try {
                    pools->Open("IISApplicationPool", pool);
                } catch (...) {
                    pools->Create("IISApplicationPool", pool)->SetInfo();
                }
            } catch (...) {
                pool.clear();
            }
            if (!pool.empty()) folder->Put("AppPoolId", pool);
        }
        if (s.appMode != 0) {
            // Translates the setting's numbering into AppCreate2's: 1 becomes 0, 2 stays 2, and 3
            // or another value becomes 1. Mode 0 never gets here, so no application is made for
            // it.
            const int32_t mode = s.appMode == 1 ? 0 : s.appMode == 2 ? 2 : 1;
            folder->Call("AppCreate2", {mode});
            folder->Put("AppFriendlyName", s.appPool);
        }
        // The levels build on each other: 1 allows scripts only, 2 allows scripts and executables.
        folder->Put("AccessScript", s.scriptLevel > 0);
        folder->Put("AccessExecute", s.scriptLevel > 1);
        folder->Put("EnableDefaultDoc", s.enableDefaultDoc);
        folder->Put("DefaultDoc", s.defaultDocs);
        // An empty footer switches the footer off and leaves the stored DefaultDocFooter text as
        // it was.
        folder->Put("EnableDocFooter", !s.docFooter.empty());
        if (!s.docFooter.empty()) folder->Put("DefaultDocFooter", s.docFooter);
        folder->Put("AuthAnonymous", s.authAnonymous);
        folder->Put("AuthNTLM", s.authNtlm);
        folder->Put("AuthBasic", s.authBasic);
        folder->SetInfo();
        size_t start = 0;
        // Traced with "abc=x/y,,def": start 0 gives "abc=x/y", start 8 gives an empty item that is
        // skipped, start 9 gives "def" with an empty type, and start 13 exceeds the size of 12 and
        // ends the loop. Entries are added to those the folder already has. A failing entry
        // answers 0 although the folder's settings were committed above.
        while (!s.mimeMap.empty() && start <= s.mimeMap.size()) {
            size_t end = s.mimeMap.find(',', start);
            if (end == std::string::npos) end = s.mimeMap.size();
            const std::string item = s.mimeMap.substr(start, end - start);
            if (!item.empty()) {
                const size_t equals = item.find('=');
                folder->AddMimeMapEntry(item.substr(0, equals),
                                        equals == std::string::npos ? std::string() : item.substr(equals + 1));
                folder->SetInfo();
            }
            start = end + 1;
        }
        return 1;
    });
}

// An empty path names "Root", so it removes the site's root folder object itself.
IisAnswer<int> DeleteVirtualFolder(int site, const std::string& path) {
    return Guarded(0, [&] {
        ObjectPtr service = Service();
        Site(*service, site)->Delete(kVirtualDir, FolderName(path));
        return 1;
    });
}

IisAnswer<int> GetSiteState(int site) {
    return Guarded(-1, [&] {
        ObjectPtr service = Service();
        // The state arrives as text. Text that is no number is thrown as a failure, so that it
        // gives -1 with a reason.
        const std::optional<int64_t> status = TextToInt64(Site(*service, site)->Get("Status"));
        if (!status) throw EngineError("IIS metabase: the state of site " + std::to_string(site) + " is no number");
        return static_cast<int>(*status);
    });
}

IisAnswer<int> ControlSite(int site, int action) {
    // The state serves only as a check that the site can be reached; its value does not influence
    // the action. GetSiteState catches its own failures, so this can stand outside Guarded.
    const IisAnswer<int> state = GetSiteState(site);
    if (state.value == -1) return {0, state.failure.empty() ? "IIS site state unknown" : state.failure};
    return Guarded(0, [&] {
        ObjectPtr service = Service();
        ObjectPtr siteObject = Site(*service, site);
        switch (action) {
        case 0: siteObject->Call("Start", {}); break;
        case 1: siteObject->Call("Stop", {}); break;
        // Pause and Continue are each preceded by Start; if Start throws, the second call is not
        // made.
        case 2:
            siteObject->Call("Start", {});
            siteObject->Call("Pause", {});
            break;
        case 3:
            siteObject->Call("Start", {});
            siteObject->Call("Continue", {});
            break;
        default: throw EngineError("Unknown IIS site action " + std::to_string(action));
        }
        return 1;
    });
}

IisAnswer<int> DeleteSite(int site) {
    return Guarded(0, [&] {
        Service()->Delete(kWebServer, std::to_string(site));
        return 1;
    });
}

// The first site with exactly this description wins; unlike the class name, the description is
// compared with case. No match answers 0 without a failure reason, so callers can tell it from a
// metabase failure.
IisAnswer<int> GetSiteIndex(const std::string& description) {
    return Guarded(0, [&] {
        ObjectPtr service = Service();
        for (const ObjectPtr& child : service->Children()) {
            if (!SameClass(child->Get("Class"), kWebServer) || child->Get("ServerComment") != description) continue;
            const std::optional<int64_t> number = TextToInt64(child->Get("Name"));
            return number ? static_cast<int>(*number) : 0;
        }
        return 0;
    });
}

// Reads the name from a new site that exists only for this question. SetInfo commits the site
// before the read, and the result is fetched before the destructor deletes it. The site is
// declared after the service and so is destroyed first, while the service is still there.
IisAnswer<std::string> GetAnonymousUser() {
    return Guarded(std::string(), [] {
        ObjectPtr service = Service();
        const int number = FreeSiteNumber(*service);
        TemporarySite site(*service, number);
        (*site).SetInfo();
        return (*site).Get("AnonymousUserName");
    });
}

} // namespace iis6
