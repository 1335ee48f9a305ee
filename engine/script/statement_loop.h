// How the statement loop picks the next statement: plain advance past commented and Ignore statements,
// the skip scans of If/Else If/Else/End, wizard navigation and jumps to labels. Pure bookkeeping over the
// kind and mark lists, so every path can be driven without running a statement.
#pragma once

#include "base/string_list.h"

#include <string>

class TStatementLoop {
public:
    TStatementLoop(const StringList& kinds, const StringList& marks);

    int Count() const { return count_; }
    // 1-based; the statement being handled is Counter() - 1. 0 before the first statement.
    int Counter() const { return counter_; }
    int Index() const { return counter_ - 1; }
    const std::string& Kind() const;
    // The loop bottom: another turn follows while statements remain after the counter.
    bool HasMore() const { return count_ > counter_; }
    bool PastEnd() const { return counter_ > count_; }

    bool IsCommented(int index) const;
    // Not commented and not an Ignore statement: the only statements the scans and the navigation see.
    bool IsActive(int index) const;

    // Moves the counter to the next statement to handle. A scan or a navigation that finds no closing
    // statement stops at the end of the list and raises EngineError rather than reading past it.
    void Advance();

    // The flow statements' effects on the next Advance.
    void SkipToElse() { skipToElse_ = true; }
    void SkipToEnd() { skipToEnd_ = true; }
    // True once when the Else If being handled was reached by the skip-to-Else scan.
    bool TakeEvaluateElseIf();
    void EnterWizardLoop();
    bool InWizardLoop() const { return inWizardLoop_; }
    int WizardDirection() const { return direction_; }
    void SetWizardDirection(int direction) { direction_ = direction; }
    // Dialog results steer the wizard: CANCEL leaves, NEXT and BACK move, anything else keeps going.
    void ApplyDialogResult(const std::string& result);
    // GoTo Label: the next turn handles the statement at labelIndex; every skip and wizard state ends.
    void JumpBefore(int labelIndex);
    void Reset();

private:
    bool IsKind(int index, const char* kind) const;
    void Move();
    void StepForward();
    void ScanToBlockEnd(bool stopAtElse);
    void NavigateWizard();
    void ForwardToEnd();
    void LeaveWizardLoop();

    const StringList& kinds_;
    const StringList& marks_;
    int count_;
    int counter_ = 0;
    bool skipToElse_ = false;
    bool skipToEnd_ = false;
    bool evaluateElseIf_ = false;
    bool inWizardLoop_ = false;
    int direction_ = 0;
};
