// The twelve exports. Each turns the engine's ANSI texts into wide texts, works on the configuration in
// one session and answers 1, or catches whatever failed at its boundary (nothing may unwind into the
// engine), leaves the reason as the thread's last error and answers 0.
#include "ahadmin_wrapper.h"
#include "appcmd.h"
#include "config_access.h"
#include "config_text.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ahadmin;

constexpr const wchar_t* kSitesSection = L"system.applicationHost/sites";
constexpr const wchar_t* kPoolsSection = L"system.applicationHost/applicationPools";

std::wstring Wide(const char* text) {
    if (!text || !*text) return L"";
    // A length of -1 makes the count include the terminator, so "Site" needs 5 characters and is
    // then resized to 4. Null and empty texts have already been answered with an empty one.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// Writes text into the caller's buffer, cut to fit, always zero-terminated.
void CopyOut(const std::wstring& text, char* buffer, int size) {
    // Without a usable buffer nothing is written, and the export does not fail because of it.
    if (!buffer || size <= 0) return;
    buffer[0] = '\0';
    if (text.empty()) return;
    const int needed = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi.data(), needed, nullptr, nullptr);
    ansi.resize(static_cast<size_t>(needed - 1));
    // One byte is kept back for the terminator: "Default" in a buffer of 5 becomes "Defa". The cut
    // is silent, so the caller is not told that text is missing.
    const size_t count = std::min(ansi.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, ansi.data(), count);
    buffer[count] = '\0';
}

// Runs the work of one export: 1 when it returned, 0 with the reason as last error when it failed.
template <class Work>
int Guarded(Work work) {
    try {
        // The locals of work, its session included, are destroyed before the last error is set on
        // either path, so their COM clean-up cannot overwrite the code the engine will read.
        work();
        SetLastError(ERROR_SUCCESS);
        return 1;
    } catch (const Failure& failure) {
        SetLastError(failure.code);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
    }
    return 0;
}

// The engine names sites by number, while locations and the command-line tool need the name. An
// unknown number throws kSiteNotFound from SiteById.
std::wstring SiteName(ConfigSession& session, int site) {
    ElementRef sites = session.Section(kSitesSection);
    return GetText(SiteById(sites.get(), site).get(), L"name");
}

std::wstring SiteLocation(const std::wstring& siteName) { return std::wstring(kAppHostPath) + L"/" + siteName; }

// The location of a folder below a site: the site's location followed by the folder's path ("" for the root).
std::wstring FolderLocation(const std::wstring& siteName, const std::wstring& path) {
    // VirtualPath answers "/" for an empty path, and dropping it avoids a trailing slash: for a
    // site "Shop", "docs\a" ends in "/Shop/docs/a" and an empty path in "/Shop".
    const std::wstring folder = VirtualPath(path);
    return SiteLocation(siteName) + (folder == L"/" ? L"" : folder);
}

std::vector<long long> SiteIds(apphost::Element* sites) {
    std::vector<long long> ids;
    // The collection is released before the loop body runs, but the vector lives on and each entry
    // holds its own reference. Ids that do not parse as whole numbers are left out.
    for (const ElementRef& site : Entries(Collection(sites).get()))
        if (auto id = ParseWholeNumber(GetText(site.get(), L"id"))) ids.push_back(*id);
    return ids;
}

// The protocol is the key, so a site gets one entry per protocol here: when one already exists,
// its information is overwritten and no second binding is added.
void SetBinding(apphost::Element* site, const std::wstring& protocol, const std::wstring& information) {
    CollectionRef bindings = Collection(Child(site, L"bindings").get());
    ElementRef binding = FindOrAddEntry(bindings.get(), L"binding", L"protocol", protocol);
    SetText(binding.get(), L"bindingInformation", information);
}

// lastExit is replaced on each call, not accumulated, so after a sequence it holds the exit code
// of the last command.
void RunSiteCommand(const wchar_t* verb, const std::wstring& siteName, unsigned long& lastExit) {
    lastExit = RunAppCmd(std::wstring(verb) + L" site " + QuotedArgument(siteName)).exitCode;
}

} // namespace

extern "C" {

// Works in two commits: first the site with its application, bindings and limits, then the
// settings stored under the site's location. The site is keyed by name, so an existing site of
// that name is changed and not doubled. A failure in the second part answers 0 while the site from
// the first commit stays.
int WINAPI CreateIISSite(const char* description, const char* siteNumber, const char* ipAddress,
                         const char* hostHeader, const char* port, const char* sslPort, int connectionTimeout,
                         int allowKeepAlive, int enableLogging, int /*enableAsp*/, int /*enableExe*/, int unlimited,
                         int /*reserved*/, int maxConnections, int /*serverSize*/) {
    return Guarded([&] {
        const std::wstring name = Wide(description), header = Wide(hostHeader), ip = Wide(ipAddress);
        // The session is declared before the element references, so it is destroyed after them and
        // COM is still running when they are released. The other exports keep the same order.
        ConfigSession session;
        ElementRef sites = session.Section(kSitesSection);
        // A number that is not one takes the first free id, as the IIS 6 form does.
        const auto number = ParseWholeNumber(Wide(siteNumber));
        const long long id = number ? *number : SmallestUnusedId(SiteIds(sites.get()));
        ElementRef site = FindOrAddEntry(Collection(sites.get()).get(), L"site", L"name", name);
        SetText(site.get(), L"id", DecimalText(id));

        // The nesting is site, application, virtual directory: a site's collection holds
        // applications, and an application's collection holds its virtual directories. The "/"
        // pair forms the root of the site.
        ElementRef application = FindOrAddEntry(Collection(site.get()).get(), L"application", L"path", L"/");
        ElementRef root = FindOrAddEntry(Collection(application.get()).get(), L"virtualDirectory", L"path", L"/");
        // The variable is stored unexpanded, and the folder itself is not created here. The host
        // header serves as the folder name.
        SetText(root.get(), L"physicalPath", L"%systemdrive%\\inetpub\\wwwroot\\" + header);

        // The information is address, port and host header joined by colons: an empty address,
        // port 80 and header "shop" give ":80:shop".
        SetBinding(site.get(), L"http", ip + L":" + Wide(port) + L":" + header);
        SetBinding(site.get(), L"https", ip + L":" + Wide(sslPort) + L":" + header);

        ElementRef limits = Child(site.get(), L"limits");
        // 4294967295 is the largest unsigned 32-bit number and stands for no limit. The cast goes
        // through the 32-bit unsigned long, so a maxConnections of -1 gives the same text.
        SetText(limits.get(), L"maxConnections",
                unlimited ? L"4294967295" : DecimalText(static_cast<unsigned long>(maxConnections)));
        SetText(limits.get(), L"connectionTimeout", TimeSpanText(connectionTimeout));
        SetText(Child(site.get(), L"logFile").get(), L"enabled", TrueFalse(enableLogging != 0));
        session.Commit();

        // The remaining settings belong to the site's own location, not to its element in the
        // sites section, so they are reached through the site name.
        const std::wstring location = SiteLocation(name);
        ElementRef protocol = session.Section(L"system.webServer/httpProtocol", location);
        SetText(protocol.get(), L"allowKeepAlive", TrueFalse(allowKeepAlive != 0));
        ElementRef logging = session.Section(L"system.webServer/httpLogging", location);
        SetText(logging.get(), L"selectiveLogging", enableLogging ? L"LogSuccessful" : L"LogAll");
        SetText(logging.get(), L"dontLog", TrueFalse(!enableLogging));
        session.Commit();
    });
}

int WINAPI GetIISSiteList(char* buffer, int size) {
    // Emptied before the work starts, so that a failure leaves an empty text and not the caller's
    // old content.
    CopyOut(L"", buffer, size);
    return Guarded([&] {
        ConfigSession session;
        ElementRef sites = session.Section(kSitesSection);
        std::wstring list;
        for (const ElementRef& site : Entries(Collection(sites.get()).get())) {
            // The separator is literal text placed only between names: two sites "A" and "B" give
            // "A$NEWLINE$B". The list is cut by CopyOut if the buffer is too small.
            if (!list.empty()) list += L"$NEWLINE$";
            list += GetText(site.get(), L"name");
        }
        CopyOut(list, buffer, size);
    });
}

unsigned char WINAPI GetIISProperty(int site, const char* path, const char* name, char* buffer, int size) {
    CopyOut(L"", buffer, size);
    return static_cast<unsigned char>(Guarded([&] {
        ConfigSession session;
        const std::wstring location = FolderLocation(SiteName(session, site), Wide(path));
        ElementRef settings = session.Section(L"appSettings", location);
        ElementRef entry = FindEntry(Collection(settings.get()).get(), L"key", Wide(name));
        // A missing key fails with its own code, while a key with an empty value answers 1 with an
        // empty buffer, so the caller can tell the two apart.
        if (!entry) throw Failure{kPropertyNotFound};
        CopyOut(GetText(entry.get(), L"value"), buffer, size);
    }));
}

int WINAPI SetIISProperty(int site, const char* path, const char* name, const char* value) {
    return Guarded([&] {
        ConfigSession session;
        // Built the same way as in GetIISProperty, so that a value written here is found again
        // under the same site and path.
        const std::wstring location = FolderLocation(SiteName(session, site), Wide(path));
        ElementRef settings = session.Section(L"appSettings", location);
        ElementRef entry = FindOrAddEntry(Collection(settings.get()).get(), L"add", L"key", Wide(name));
        SetText(entry.get(), L"value", Wide(value));
        session.Commit();
    });
}

// Runs in two commits like CreateIISSite: the folder's place in the site and its pool first, then
// the settings under the folder's location. If the second part fails, the export answers 0 but the
// folder entry stays. Entries are found or added by key, so calling it again for the same folder
// updates it.
int WINAPI CreateIISSiteFolder(const char* path, int site, const char* physicalPath, int accessSource,
                               int accessRead, int accessWrite, int dirBrowsing, int logVisits, int /*indexContent*/,
                               int appMode, int scriptLevel, int enableDefaultDoc, const char* defaultDocs,
                               const char* docFooter, int authAnonymous, int authNtlm, int authBasic,
                               const char* mimeMap, const char* appPool) {
    return Guarded([&] {
        const std::wstring folder = VirtualPath(Wide(path)), physical = Wide(physicalPath), pool = Wide(appPool);
        ConfigSession session;
        ElementRef sites = session.Section(kSitesSection);
        ElementRef siteElement = SiteById(sites.get(), site);
        const std::wstring siteName = GetText(siteElement.get(), L"name");
        CollectionRef applications = Collection(siteElement.get());
        ElementRef application;
        // A nonzero appMode makes the folder an application of its own, whose root directory "/"
        // carries the physical path. With 0 the folder is a virtual directory of the site's root
        // application, keyed by its full path.
        if (appMode != 0) {
            application = FindOrAddEntry(applications.get(), L"application", L"path", folder);
            ElementRef root = FindOrAddEntry(Collection(application.get()).get(), L"virtualDirectory", L"path", L"/");
            SetText(root.get(), L"physicalPath", physical);
        } else {
            application = FindOrAddEntry(applications.get(), L"application", L"path", L"/");
            ElementRef directory =
                FindOrAddEntry(Collection(application.get()).get(), L"virtualDirectory", L"path", folder);
            SetText(directory.get(), L"physicalPath", physical);
        }
        if (!pool.empty()) {
            // application is whichever element was chosen above, so with appMode 0 the pool is set
            // on the site's root application. An empty pool name leaves the present assignment
            // alone.
            SetText(application.get(), L"applicationPool", pool);
            ElementRef pools = session.Section(kPoolsSection);
            CollectionRef poolList = Collection(pools.get());
            // Only a pool that does not exist yet is created and given autoStart; the settings of
            // an existing one are left untouched.
            if (!FindEntry(poolList.get(), L"name", pool)) {
                ElementRef added = FindOrAddEntry(poolList.get(), L"add", L"name", pool);
                SetText(added.get(), L"autoStart", L"true");
            }
        }
        session.Commit();

        const std::wstring location = FolderLocation(siteName, folder);
        // The section reference is a temporary released after this statement; the change itself
        // stays pending in the manager until the commit at the end.
        SetText(session.Section(L"system.webServer/handlers", location).get(), L"accessPolicy",
                AccessPolicyText(accessSource != 0, accessRead != 0, accessWrite != 0, scriptLevel));
        SetText(session.Section(L"system.webServer/directoryBrowse", location).get(), L"enabled",
                TrueFalse(dirBrowsing != 0));
        // The setting is the reverse of the parameter: dontLog is "true" when visits are not to be
        // logged.
        SetText(session.Section(L"system.webServer/httpLogging", location).get(), L"dontLog", TrueFalse(!logVisits));

        ElementRef defaults = session.Section(L"system.webServer/defaultDocument", location);
        SetText(defaults.get(), L"enabled", TrueFalse(enableDefaultDoc != 0));
        CollectionRef files = Collection(Child(defaults.get(), L"files").get());
        // The documents are added to those already listed and none is removed. New ones go to the
        // end in the order given, and names already present keep their place.
        for (const std::wstring& document : SplitList(Wide(defaultDocs)))
            FindOrAddEntry(files.get(), L"add", L"value", document);

        const std::wstring footer = Wide(docFooter);
        ElementRef content = session.Section(L"system.webServer/staticContent", location);
        // The footer text doubles as its switch: an empty one turns the footer off and clears the
        // stored text.
        SetText(content.get(), L"enableDocFooter", TrueFalse(!footer.empty()));
        SetText(content.get(), L"defaultDocFooter", footer);
        CollectionRef mimeTypes = Collection(content.get());
        // Commas separate the items and the first "=" splits each one, as in
        // ".log=text/plain,.htm=text/html". An extension already mapped gets the new type, and
        // letter case does not matter in the match.
        for (const std::wstring& item : SplitList(Wide(mimeMap))) {
            const auto [extension, type] = SplitMimeItem(item);
            ElementRef entry = FindOrAddEntry(mimeTypes.get(), L"mimeMap", L"fileExtension", extension);
            SetText(entry.get(), L"mimeType", type);
        }

        const wchar_t* const authentication = L"system.webServer/security/authentication/";
        const std::pair<const wchar_t*, int> methods[] = {{L"anonymousAuthentication", authAnonymous},
                                                          {L"windowsAuthentication", authNtlm},
                                                          {L"basicAuthentication", authBasic}};
        // Each method is a section of its own with an "enabled" property. Making section a
        // std::wstring is what allows the join, since two character pointers cannot be added.
        for (const auto& [section, enabled] : methods)
            SetText(session.Section(authentication + std::wstring(section), location).get(), L"enabled",
                    TrueFalse(enabled != 0));
        session.Commit();
    });
}

int WINAPI DeleteIISSiteFolder(int site, const char* path) {
    return Guarded([&] {
        ConfigSession session;
        ElementRef sites = session.Section(kSitesSection);
        ElementRef siteElement = SiteById(sites.get(), site);
        // The path goes through VirtualPath as it did on creation, so "docs" and "\docs" both
        // match an entry stored as "/docs".
        if (!DeleteEntry(Collection(siteElement.get()).get(), L"path", VirtualPath(Wide(path))))
            throw Failure{ERROR_PATH_NOT_FOUND};
        session.Commit();
    });
}

int WINAPI GetIISSiteState(int site, int* state) {
    // Set before anything can fail, so the caller sees -1 whenever no state was obtained.
    if (state) *state = -1;
    return Guarded([&] {
        std::wstring name;
        {
            // The inner block ends the session, and releases its COM objects, before the external
            // tool is started; only the name is carried out of it.
            ConfigSession session;
            name = SiteName(session, site);
        }
        const AppCmdRun run = RunAppCmd(L"list site " + QuotedArgument(name) + L" /text:state");
        // Output other than the two known words gives -1 while the export still answers 1, so the
        // caller has to look at the state as well.
        if (state) *state = SiteStateOfText(run.output);
    });
}

int WINAPI ControlIISSite(int site, int action) {
    return Guarded([&] {
        // Checked first, so that an unknown action neither opens the configuration nor starts the
        // tool.
        if (action < 0 || action > 3) throw Failure{kUnknownAction};
        std::wstring name;
        {
            ConfigSession session;
            name = SiteName(session, site);
        }
        unsigned long lastExit = 0;
        switch (action) {
        case 0: RunSiteCommand(L"start", name, lastExit); break;
        case 1: RunSiteCommand(L"stop", name, lastExit); break;
        case 2:
            RunSiteCommand(L"start", name, lastExit);
            RunSiteCommand(L"stop", name, lastExit);
            break;
        case 3:
            RunSiteCommand(L"start", name, lastExit);
            RunSiteCommand(L"start", name, lastExit);
            break;
        }
        if (lastExit != 0) throw Failure{ERROR_GEN_FAILURE};
    });
}

int WINAPI DeleteIISSite(int site) {
    return Guarded([&] {
        ConfigSession session;
        ElementRef sites = session.Section(kSitesSection);
        // The number is compared as text, and the commit is reached only when an entry was
        // removed.
        if (!DeleteEntry(Collection(sites.get()).get(), L"id", DecimalText(site))) throw Failure{kSiteNotFound};
        session.Commit();
    });
}

int WINAPI GetIISSiteIndex(const char* description, int* index) {
    if (index) *index = 0;
    return Guarded([&] {
        ConfigSession session;
        ElementRef sites = session.Section(kSitesSection);
        ElementRef site = FindEntry(Collection(sites.get()).get(), L"name", Wide(description));
        // An unknown name is not a failure: the export answers 1 and the index stays 0, so the
        // caller must test the index.
        if (!site || !index) return;
        // The number handed out is the site's configured id, the one the other exports take as
        // site, not its position in the list.
        if (auto id = ParseWholeNumber(GetText(site.get(), L"id"))) *index = static_cast<int>(*id);
    });
}

int WINAPI GetIISAnonUser(char* buffer, int size) {
    CopyOut(L"", buffer, size);
    return Guarded([&] {
        ConfigSession session;
        // No path is given, so the server-wide setting is read, not that of a particular site.
        ElementRef anonymous = session.Section(L"system.webServer/security/authentication/anonymousAuthentication");
        CopyOut(GetText(anonymous.get(), L"userName"), buffer, size);
    });
}

int WINAPI GetIISUniqueAccountID(int* number) {
    if (number) *number = -1;
    return Guarded([&] {
        ConfigSession session;
        ElementRef sites = session.Section(kSitesSection);
        // The number is only worked out, not reserved: until a site with it is committed, another
        // call gives the same one. On failure the caller keeps the -1 set above.
        const int id = SmallestUnusedId(SiteIds(sites.get()));
        if (number) *number = id;
    });
}

} // extern "C"
