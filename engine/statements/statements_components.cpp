// Statements that read and change the component lists the feature-selection dialogs show and the
// instance data file keeps. They act on the lists at once; nothing goes to the installer.
#include "statements/statement_groups.h"

#include "base/integer_text.h"
#include "script/components.h"
#include "script/run_state.h"
#include "script/variables.h"
#include "statements/translations.h"

namespace {

// The component a statement names: field 1, translated when a language is active.
std::string ComponentName(const StatementRun& run) { return ExpandVariables(LocalizeField(run, 1, run.Field(1))); }

// Removes the first entry of list that names the component; true when there was one.
bool RemoveFirst(StringList& list, const std::string& name) {
    for (int i = 0; i < list.Count(); ++i)
        if (SameComponentName(list[i], name)) {
            list.Delete(i);
            return true;
        }
    return false;
}

void ReportResult(StatementRun& run, const std::string& value) {
    if (run.ResultField().empty()) return;
    run.SetResult(run.ResultField(), value, run.ActionReason());
}

void RunGetComponentSpace(StatementRun& run) {
    if (run.ResultField().empty()) return;
    const std::string name = ComponentName(run);
    ReportResult(run, std::to_string(name.empty() ? GetSpaceRequired() : GetComponentSize(name)));
}

void RunGetComponentState(StatementRun& run) {
    if (run.ResultField().empty()) return;
    ReportResult(run, BoolToText(GetComponentState(ComponentName(run))));
}

void RunSetComponentState(StatementRun& run) { SetComponentState(ComponentName(run), IsTrueText(run.Field(2))); }

void RunSetComponentSpace(StatementRun& run) {
    const std::string name = ComponentName(run);
    const std::optional<int64_t> size = TextToInt64(ExpandVariables(run.Field(2)));
    // A size below zero would give back space the other components need.
    if (!size || *size < 0 || !ComponentExists(name)) return;
    StringList& sizes = Components().ComponentSizes;
    for (int i = 0; i + 1 < sizes.Count(); i += 2)
        if (SameComponentName(sizes[i], name)) {
            sizes.Set(i + 1, std::to_string(*size));
            return;
        }
    sizes.Add(name);
    sizes.Add(std::to_string(*size));
}

// Choice and visibility share one rule over their lists: true takes the name off, false puts it on.
void ToggleListing(StatementRun& run, StringList& list, bool (*listed)(const std::string&)) {
    const std::string name = ComponentName(run);
    if (IsTrueText(run.Field(2))) {
        RemoveFirst(list, name);
    } else if (ComponentExists(name) && !listed(name)) {
        list.Add(name);
    }
}

void RunSetComponentChoice(StatementRun& run) { ToggleListing(run, Components().LockedComponents, InLockedComponents); }

void RunSetComponentVisibility(StatementRun& run) {
    ToggleListing(run, Components().HiddenComponents, InHiddenComponents);
}

void RunDeleteComponent(StatementRun& run) {
    const std::string name = ComponentName(run);
    if (ComponentExists(name) && !IsComponentDeleted(name)) Components().DeletedComponents.Add(name);
}

void RunDefineComponent(StatementRun& run) {
    const std::string name = ComponentName(run);
    const std::string description = ExpandVariables(LocalizeField(run, 2, run.Field(3)));
    if (!Executor().CurrentLanguage.empty()) {
        // The size follows the translated name; the untranslated name keeps its own entry.
        const int64_t size = GetComponentSize(ExpandVariables(run.Field(1)));
        if (size != 0) {
            Components().ComponentSizes.Add(name);
            Components().ComponentSizes.Add(std::to_string(size));
        }
    }
    DefineComponent(name, description, IsTrueText(run.Field(2)));
}

} // namespace

std::vector<StatementKind> ComponentStatementKinds() {
    return {
        {.name = "Get Component Space", .handler = RunGetComponentSpace, .resultFields = {2}},
        {.name = "Get Component State", .handler = RunGetComponentState, .resultFields = {2}},
        {.name = "Set Component State", .handler = RunSetComponentState},
        {.name = "Set Component Space", .handler = RunSetComponentSpace},
        {.name = "Set Component Choice", .handler = RunSetComponentChoice},
        {.name = "Set Component Visibility", .handler = RunSetComponentVisibility},
        {.name = "Delete Component", .handler = RunDeleteComponent},
        {.name = "Define Component", .handler = RunDefineComponent},
    };
}
