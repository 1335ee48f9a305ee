#include "dialogs/rule_runner.h"

#include "dialogs/dialog_rules.h"
#include "dialogs/pool_template.h"

#include <algorithm>

namespace dialogs {

namespace {

ui::Component* FindOwned(ui::Component& form, const std::string& name) { return form.FindComponent(name); }

// How deep the rules of one form may run inside each other. A rule that ticks a box fires the box's
// handler, whose run must see the tick (a rule depending on the box acts on it); rules that set each other
// back and forth stop at this depth instead of exhausting the stack.
constexpr int kNestedRuleRunLimit = 16;

// The forms whose rules run now, one entry per open run (a nested run adds the form again).
std::vector<const TPoolTemplate*>& RunningForms() {
    static std::vector<const TPoolTemplate*> forms;
    return forms;
}

struct RunningMark {
    explicit RunningMark(const TPoolTemplate& form) { RunningForms().push_back(&form); }
    ~RunningMark() { RunningForms().pop_back(); }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
};

int OpenRuns(const TPoolTemplate& form) {
    return static_cast<int>(std::count(RunningForms().begin(), RunningForms().end(), &form));
}

} // namespace

std::string GetControlProperty(ui::Component& form, const std::string& controlName, const std::string& propertyName,
                               bool& found) {
    found = false;
    ui::Component* control = FindOwned(form, controlName);
    if (!control) return {};
    const ui::PropInfo* property = ui::FindProperty(*control, propertyName);
    if (!property) return {};
    found = true;
    return ui::GetPropertyText(*control, *property);
}

void SetControlProperty(ui::Component& form, const std::string& controlName, const std::string& propertyName,
                        const std::string& value) {
    ui::Component* control = FindOwned(form, controlName);
    if (!control) return;
    const ui::PropInfo* property = ui::FindProperty(*control, propertyName);
    if (!property) return;
    ui::SetPropertyText(*control, *property, value);
}

void ResolveRuleValue(ui::Component& form, std::string& value) {
    size_t dot = value.find('.');
    if (dot == std::string::npos) return;
    try {
        bool found = false;
        std::string text = GetControlProperty(form, value.substr(0, dot), value.substr(dot + 1), found);
        if (found) value = text;
    } catch (...) {
        // A reference that cannot be read stays the text it was written as.
    }
}

void RunDialogRules(TPoolTemplate& form) {
    if (OpenRuns(form) >= kNestedRuleRunLimit) return;
    RunningMark mark(form);
    // A copy: a handler run by a rule must not see the list change under it.
    const std::vector<std::string> rules = form.Rules;
    for (const std::string& line : rules) {
        DialogRule rule = ParseDialogRule(line);
        ResolveRuleValue(form, rule.conditionValue);
        bool found = false;
        const std::string current = GetControlProperty(form, rule.conditionControl, rule.conditionProperty, found);
        const bool holds = (current == rule.conditionValue) != rule.negated;
        if (!holds) continue;
        ResolveRuleValue(form, rule.targetValue);
        SetControlProperty(form, rule.targetControl, rule.targetProperty, rule.targetValue);
    }
}

} // namespace dialogs
