// Statements that let a script look at the machine before it decides what to install: the Windows level
// and service pack, the numbered system questions, file versions and well-known folders. They see the real
// system folders on 64-bit Windows; those that read the registry read it in the product's view.
#include "statements/statement_groups.h"
#include "statements/text_statements.h"
#include "services/folder_locations.h"
#include "services/system_settings.h"
#include "script/conditions.h"
#include "script/redirection_bracket.h"
#include "script/registry_view_bracket.h"
#include "script/run_state.h"
#include "script/system_queries.h"
#include "script/variables.h"
#include "base/message_table.h"

#include <string>
#include <vector>

namespace {

// Variables are expanded first, so the path rules of ExpandPath work on the filled-in text and not
// on variable names.
std::string FileField(const StatementRun& run, int n) { return ExpandPath(ExpandVariables(run.Field(n))); }

} // namespace

// Field 2 chooses the answer: a true text asks for the Windows level, anything else for the
// service pack as a decimal number. Both brackets are locals declared ahead of the queries, so
// they cover every lookup below and close in reverse order, also when a call raises.
void RunGetOsOrSpLevel(StatementRun& run) {
    RedirectionOff redirection;
    PlatformRegistryViewScope view;
    script::WindowsVersion version;
    script::GetWindowsVersion(version.isNT, version.major, version.minor, version.servicePack);
    const std::string answer = IsTrueText(run.Field(2))
                                   ? sysinfo::WindowsLevelText(version, script::IsServerEdition())
                                   : std::to_string(version.servicePack);
    SetResultAsWritten(run.Field(1), answer, run.ActionReason());
}

// The answer is complete before the result variable is touched. A setting number in field 2 that
// is no integer therefore raises with the variable still holding its old value.
void RunGetSystemSettings(StatementRun& run) {
    RedirectionOff redirection;
    PlatformRegistryViewScope view;
    const std::string name = run.Field(1);
    const std::string answer = sysinfo::SystemSettingAnswer(TextToInt32OrRaise(run.Field(2)));
    SetResultAsWritten(name, answer, run.ActionReason());
}

// Compares the file of field 2 with a base that field 3 selects: the version of a second file
// (field 4) when true, otherwise a version typed as text (field 5). Only the chosen base field is
// read.
void RunCheckFileVersion(StatementRun& run) {
    RedirectionOff redirection;
    const sysinfo::FourPartVersion version = sysinfo::FileVersion(FileField(run, 2));
    const sysinfo::FourPartVersion base = IsTrueText(run.Field(3))
                                              ? sysinfo::FileVersion(FileField(run, 4))
                                              : sysinfo::VersionFromText(ExpandVariables(run.Field(5)));
    SetResultAsWritten(run.Field(1), BoolToText(sysinfo::VersionNewer(version, base)), run.ActionReason());
}

// The result name takes a different way here than in the neighbouring handlers: delimiters are
// stripped and the name is upper-cased, so $ver$ and ver both set VER.
void RunGetFileVersion(StatementRun& run) {
    RedirectionOff redirection;
    const std::string version = sysinfo::VersionText(sysinfo::FileVersion(FileField(run, 1)));
    SetVariable(AnsiUpperCase(ResultVariableName(run.Field(2))), version, run.ActionReason());
}

void RunGetFolderLocation(StatementRun& run) {
    RedirectionOff redirection;
    PlatformRegistryViewScope view;
    const std::string folder = sysinfo::FolderLocation(TextToInt32OrRaise(run.Field(2)), IsTrueText(run.Field(3)));
    SetResultAsWritten(run.Field(1), folder, run.ActionReason());
}

// Each resultFields entry must be the field number from which its handler takes the result name,
// which is 2 for Get File Version and 1 for the others. Change both together.
std::vector<StatementKind> SystemInfoStatementKinds() {
    return {
        {.name = "Get OS or SP Level", .handler = RunGetOsOrSpLevel, .resultFields = {1}},
        {.name = "Get System Settings", .handler = RunGetSystemSettings, .resultFields = {1}},
        {.name = "Check File Version", .handler = RunCheckFileVersion, .resultFields = {1}},
        {.name = "Get File Version", .handler = RunGetFileVersion, .resultFields = {2}},
        {.name = "Get Folder Location", .handler = RunGetFolderLocation, .resultFields = {1}},
    };
}
