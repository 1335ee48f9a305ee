// The IIS statements: each points the IIS layer at the server IISHOST names, maps its fields onto one
// operation and reports a failure in LASTERROR; the queries then answer "!ERROR!". No IIS failure ends
// the run: the script decides what follows.
#include "statements/statement_groups.h"

#include "base/engine_error.h"
#include "base/path_utils.h"
#include "script/conditions.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "script/variables.h"
#include "services/iis_admin.h"
#include "services/program_launch.h"
#include "statements/translations.h"

#include <exception>
#include <string>
#include <utility>

namespace {

// Folder names below Microsoft.NET\Framework; AspNetFolder picks them for the short codes "1" and
// "2", and RegisterAspNet builds the tool's path from them.
constexpr const char* kAspNet11 = "v1.1.4322";
constexpr const char* kAspNet20 = "v2.0.50727";

// IISHOST is read again before each operation, so a script can address several servers in turn by
// changing the variable between statements.
void PointAtServer() { IisAdmin().IISServerName = GetVariable("IISHOST"); }

// Applies the path expansion alone. TextField and the lambdas of the two property statements run
// ExpandVariables first, so the helpers are not interchangeable.
std::string PathField(const StatementRun& run, int n) { return ExpandPath(run.Field(n)); }
bool FlagField(const StatementRun& run, int n) { return IsTrueText(PathField(run, n)); }
// Raises on text that is not a number. Callers therefore use it inside the lambda given to
// RunChange, where the failure ends up in LASTERROR instead of leaving the handler.
int32_t NumberField(const StatementRun& run, int n) { return TextToInt32OrRaise(PathField(run, n)); }
// Localised as text k, then expanded and path-expanded.
std::string TextField(const StatementRun& run, int n, int k) {
    // Works from the inside out: translate, then expand variables, then the path, so variables
    // inside a translated text are resolved too. Here n is the field and k the number of the text.
    return ExpandPath(ExpandVariables(LocalizeField(run, k, run.Field(n))));
}

// Only the first bar separates: "1|Pool|A" gives "1" and "Pool|A". Text without a bar comes back
// whole with an empty second part.
std::pair<std::string, std::string> SplitAtFirstBar(const std::string& text) {
    const size_t bar = text.find('|');
    if (bar == std::string::npos) return {text, ""};
    return {text.substr(0, bar), text.substr(bar + 1)};
}

// Rethrows the captured exception to find out its type: standard exceptions give their own
// message, anything else the fixed text. It needs a non-null pointer, which std::current_exception
// supplies inside the catch blocks that call this.
std::string FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "IIS administration failed";
    }
}

// Reached only on failure; a successful operation leaves LASTERROR as it was.
void ReportFailure(const StatementRun& run, const std::string& failure) {
    SetVariable("LASTERROR", failure, run.ActionReason());
}

// A change: its failure, thrown or answered, goes to LASTERROR and the run goes on.
template <class Change>
void RunChange(StatementRun& run, Change change) {
    PointAtServer();
    try {
        // The lambda reads its fields here, inside the try, so a malformed number is reported in
        // the same way as a refusal by IIS.
        const IisAnswer<int> answer = change();
        if (answer.Failed()) ReportFailure(run, answer.failure);
    } catch (...) {
        ReportFailure(run, FailureText(std::current_exception()));
    }
}

// A query: its answer goes to the result variable, or "!ERROR!" with the reason in LASTERROR.
template <class Query>
void RunQuery(StatementRun& run, const std::string& resultField, Query query) {
    PointAtServer();
    // Declared outside the try because SetResult below runs on every path, after an answer as well
    // as after a failure.
    std::string value;
    try {
        const auto answer = query();
        value = answer.value;
        if (answer.Failed()) {
            ReportFailure(run, answer.failure);
            // Replaces whatever came with the failed answer, so the script never takes a partial
            // value for a real one.
            value = kIisPropertyError;
        }
    } catch (...) {
        ReportFailure(run, FailureText(std::current_exception()));
        value = kIisPropertyError;
    }
    run.SetResult(resultField, value, run.ActionReason());
}

// Carries the failure text over with the number, so RunQuery still sees a failed answer and puts
// "!ERROR!" in place of the converted number.
template <class T>
IisAnswer<std::string> AsText(const IisAnswer<T>& answer) {
    return {std::to_string(answer.value), answer.failure};
}

// The framework folder of field 10's second part; empty when ASP.NET is to be left alone.
std::string AspNetFolder(const std::string& version) {
    if (version.empty() || version == "0") return "";
    if (version == "1") return kAspNet11;
    if (version == "2") return kAspNet20;
    // Any other text is taken as the folder name itself, so "v4.0.30319" passes through unchanged.
    return version;
}

// Runs the chosen framework's own aspnet_regiis on one folder. Site "1" with folder "shop" becomes
// w3svc/1/Root/shop; an empty folder path stands for the site's root, w3svc/1/Root.
void RegisterAspNet(const std::string& version, const std::string& siteField, const std::string& folderPath) {
    const std::string tool =
        AddBackslash(PathGlobals().WindowsDir) + "Microsoft.NET\\Framework\\" + version + "\\aspnet_regiis.exe";
    const std::string adminPath = "w3svc/" + siteField + "/" + (folderPath.empty() ? "Root" : "Root/" + folderPath);
    // The admin path is quoted because folder names may contain spaces; the tool's own folder is
    // passed along with it.
    launch::ShellExecuteAndWait(tool, "-s \"" + adminPath + "\"", ExtractFilePath(tool), false, true);
}

// All fields are converted before IISCreateSite is called, so a bad number in field 7, 14 or 15
// goes to LASTERROR and no site is created.
void RunCreateIISSite(StatementRun& run) {
    RunChange(run, [&run] {
        IisSiteSettings s;
        s.description = TextField(run, 1, 1);
        s.siteNumber = PathField(run, 2);
        s.ipAddress = PathField(run, 3);
        s.hostHeader = PathField(run, 4);
        s.port = PathField(run, 5);
        s.sslPort = PathField(run, 6);
        s.connectionTimeout = NumberField(run, 7);
        s.allowKeepAlive = FlagField(run, 8);
        s.enableLogging = FlagField(run, 9);
        s.enableAsp = FlagField(run, 10);
        s.enableExe = FlagField(run, 11);
        s.unlimited = FlagField(run, 12);
        s.reserved = FlagField(run, 13);
        s.maxConnections = NumberField(run, 14);
        s.serverSize = NumberField(run, 15);
        return IISCreateSite(s);
    });
}

void RunCreateVirtualFolder(StatementRun& run) {
    // Lives until the handler returns, so it covers the folder creation and the start of the
    // ASP.NET tool alike.
    RedirectionOff redirection;
    RunChange(run, [&run] {
        IisFolderSettings s;
        s.path = TextField(run, 1, 1);
        s.physicalPath = PathField(run, 2);
        s.accessSource = FlagField(run, 3);
        s.accessRead = FlagField(run, 4);
        s.accessWrite = FlagField(run, 5);
        s.dirBrowsing = FlagField(run, 6);
        s.logVisits = FlagField(run, 7);
        s.indexContent = FlagField(run, 8);
        // Field 9 packs two settings: "2|MyPool" gives mode 2 and pool MyPool, while a plain "2"
        // leaves the pool empty. A mode that is not a number raises.
        const auto [mode, pool] = SplitAtFirstBar(PathField(run, 9));
        s.appMode = TextToInt32OrRaise(mode);
        s.appPool = pool;
        // Field 10 is packed in the same way: "1|2" gives script level 1 and version "2", which
        // AspNetFolder turns into v2.0.50727.
        const auto [level, version] = SplitAtFirstBar(PathField(run, 10));
        s.scriptLevel = TextToInt32OrRaise(level);
        s.enableDefaultDoc = FlagField(run, 11);
        s.defaultDocs = TextField(run, 12, 2);
        s.docFooter = TextField(run, 13, 3);
        s.authAnonymous = FlagField(run, 14);
        s.authNtlm = FlagField(run, 15);
        s.authBasic = FlagField(run, 16);
        s.mimeMap = PathField(run, 17);
        s.site = NumberField(run, 18);
        IisAnswer<int> answer = IISCreateVirtualFolder(s);
        const std::string aspNet = AspNetFolder(version);
        // Registration needs the folder to exist, so it waits for a successful answer. The site is
        // passed as text here because it becomes part of the admin path, not a number as in the
        // settings.
        if (!answer.Failed() && !aspNet.empty()) RegisterAspNet(aspNet, PathField(run, 18), s.path);
        return answer;
    });
}

void RunDeleteIISSite(StatementRun& run) {
    RunChange(run, [&run] { return IISDeleteSite(NumberField(run, 1)); });
}

void RunDeleteVirtualFolder(StatementRun& run) {
    RedirectionOff redirection;
    RunChange(run, [&run] { return IISDeleteVirtualFolder(NumberField(run, 1), PathField(run, 2)); });
}

// The site number goes through the path expansion, but the control code in field 2 must be a plain
// number as it stands in the script.
void RunControlIISSite(StatementRun& run) {
    RunChange(run, [&run] { return IISControlSite(NumberField(run, 1), TextToInt32OrRaise(run.Field(2))); });
}

void RunSetIISProperty(StatementRun& run) {
    RedirectionOff redirection;
    RunChange(run, [&run] {
        // Adds the variable expansion that PathField leaves out, so property paths and values may
        // be built from script variables.
        const auto field = [&run](int n) { return ExpandPath(ExpandVariables(run.Field(n))); };
        return IISSetProperty(TextToInt32OrRaise(field(3)), IsTrueText(field(1)), field(4), field(5), field(6));
    });
}

// Mirrors RunSetIISProperty field by field, except that field 6 names the variable that receives
// the value instead of holding the value to write.
void RunGetIISProperty(StatementRun& run) {
    RedirectionOff redirection;
    RunQuery(run, run.Field(6), [&run] {
        const auto field = [&run](int n) { return ExpandPath(ExpandVariables(run.Field(n))); };
        return IISGetProperty(TextToInt32OrRaise(field(3)), IsTrueText(field(1)), field(4), field(5));
    });
}

void RunGetIISSiteList(StatementRun& run) {
    RunQuery(run, run.Field(1), [] { return IISGetSiteList(); });
}

void RunGetIISSiteIndex(StatementRun& run) {
    // RunQuery stores text, so the numeric index passes through AsText first.
    RunQuery(run, run.Field(2), [&run] { return AsText(IISGetSiteIndex(TextField(run, 1, 1))); });
}

void RunIISAnonymousUser(StatementRun& run) {
    // Without a result variable there is nowhere to put the name, so the server is not asked and
    // LASTERROR stays untouched.
    if (run.Field(1).empty()) return;
    RunQuery(run, run.Field(1), [] { return IISGetAnonymousUser(); });
}

} // namespace

// The numbers in resultFields have to agree with the field each handler passes to RunQuery; moving
// a result to another field means changing both.
std::vector<StatementKind> IisStatementKinds() {
    return {
        {.name = "Get IIS Site List", .handler = RunGetIISSiteList, .resultFields = {1}},
        {.name = "Get IIS Site Index", .handler = RunGetIISSiteIndex, .resultFields = {2}},
        // Field 6 receives the value, so a later test of it passes the check; field 1 stays declared for
        // the scripts that rely on it.
        {.name = "Get IIS Property", .handler = RunGetIISProperty, .resultFields = {1, 6}},
        {.name = "Set IIS Property", .handler = RunSetIISProperty},
        {.name = "Create IIS Site", .handler = RunCreateIISSite},
        {.name = "Create Virtual Folder", .handler = RunCreateVirtualFolder},
        {.name = "Delete IIS Site", .handler = RunDeleteIISSite},
        {.name = "Delete Virtual Folder", .handler = RunDeleteVirtualFolder},
        {.name = "Control IIS Site", .handler = RunControlIISSite},
        {.name = "IIS Anonymous User", .handler = RunIISAnonymousUser, .resultFields = {1}},
    };
}
