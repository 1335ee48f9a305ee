/*
 * Keeps a 1-based counter over the statement list and moves it to the next statement to handle.
 * Skip requests and dialog results only set flags and a direction; the next Advance acts on them,
 * a pending skip first, then wizard navigation, then a plain step. JumpBefore moves the counter
 * itself and leaves the last step to Advance. A search that runs off the list raises EngineError.
 */
#include "script/statement_loop.h"

#include "base/script_errors.h"

namespace {
const std::string kNoKind;
}

TStatementLoop::TStatementLoop(const StringList& kinds, const StringList& marks)
    : kinds_(kinds), marks_(marks), count_(kinds.Count()) {}

const std::string& TStatementLoop::Kind() const {
    const int index = Index();
    return index >= 0 && index < count_ ? kinds_[index] : kNoKind;
}

bool TStatementLoop::IsCommented(int index) const {
    return index >= 0 && index < marks_.Count() && marks_[index] == "C";
}

bool TStatementLoop::IsKind(int index, const char* kind) const {
    return index >= 0 && index < count_ && kinds_[index] == kind;
}

bool TStatementLoop::IsActive(int index) const {
    return index >= 0 && index < count_ && !IsCommented(index) && !IsKind(index, "Ignore");
}

void TStatementLoop::Reset() {
    counter_ = 0;
    skipToElse_ = skipToEnd_ = evaluateElseIf_ = inWizardLoop_ = false;
    direction_ = 0;
}

bool TStatementLoop::TakeEvaluateElseIf() {
    const bool flag = evaluateElseIf_;
    evaluateElseIf_ = false;
    return flag;
}

void TStatementLoop::EnterWizardLoop() {
    inWizardLoop_ = true;
    direction_ = 1;
}

void TStatementLoop::ApplyDialogResult(const std::string& result) {
    if (result == "CANCEL") direction_ = 0;
    else if (result == "NEXT") direction_ = 1;
    else if (result == "BACK") direction_ = -1;
}

void TStatementLoop::JumpBefore(int labelIndex) {
    // This is one less than the label's own 1-based number: for index 4 the counter becomes 4, and
    // the plain step of the next Advance makes it 5, which is index 4.
    counter_ = labelIndex;
    skipToElse_ = skipToEnd_ = evaluateElseIf_ = inWizardLoop_ = false;
}

void TStatementLoop::StepForward() {
    ++counter_;
    if (counter_ > count_) throw EngineError("Missing END statement after statement " + std::to_string(count_));
}

// Nesting: an active If or Wizard Loop opens a level; an active End closes one and belongs to an inner
// block while the depth stays at 0 or more.
void TStatementLoop::ScanToBlockEnd(bool stopAtElse) {
    // In the sequence If, If, End, Else the inner If raises the depth to 1 and its End brings it
    // back to 0, which still counts as nested; the Else is then met at depth 0 and belongs to the
    // opening If. The block's own End takes the depth to -1 and stops the scan.
    int depth = 0;
    for (;;) {
        StepForward();
        const int index = Index();
        if (!IsActive(index)) continue;
        bool nested = false;
        if (IsKind(index, "If") || IsKind(index, "Wizard Loop")) {
            ++depth;
            nested = true;
        } else if (IsKind(index, "End")) {
            --depth;
            nested = depth >= 0;
        }
        if (nested || depth > 0) continue;
        if (IsKind(index, "End")) return;
        if (!stopAtElse) continue;
        if (IsKind(index, "Else")) {
            ++counter_;  // the branch starts after the Else
            return;
        }
        if (IsKind(index, "Else If")) {
            evaluateElseIf_ = true;
            return;
        }
    }
}

void TStatementLoop::LeaveWizardLoop() { inWizardLoop_ = false; }

void TStatementLoop::ForwardToEnd() {
    do StepForward();
    while (!(IsActive(Index()) && IsKind(Index(), "End")));
    LeaveWizardLoop();
}

void TStatementLoop::NavigateWizard() {
    if (direction_ == 0) {
        ForwardToEnd();
        return;
    }
    for (;;) {
        // Statements between dialogs are passed over unhandled. BACK from the first dialog reaches
        // the Wizard Loop statement, from where the counter is sent on to an End and the loop is
        // left.
        counter_ += direction_;
        if (counter_ < 1 || counter_ > count_)
            throw EngineError("Wizard Loop without its END statement");
        const int index = Index();
        if (!IsActive(index)) continue;
        if (IsKind(index, "Display Dialog")) return;
        if (IsKind(index, "End")) {
            LeaveWizardLoop();
            return;
        }
        if (IsKind(index, "Wizard Loop")) {
            ForwardToEnd();
            return;
        }
    }
}

void TStatementLoop::Advance() {
    const int start = counter_;
    try {
        // Only the counter is put back on failure. A skip flag is cleared before its scan starts,
        // so another Advance would not repeat the scan.
        Move();
    } catch (const EngineError&) {
        counter_ = start;  // the failure belongs to the statement that opened the search
        throw;
    }
}

void TStatementLoop::Move() {
    if (skipToElse_) {
        skipToElse_ = false;
        ScanToBlockEnd(true);
    } else if (skipToEnd_) {
        skipToEnd_ = false;
        ScanToBlockEnd(false);
    } else if (inWizardLoop_) {
        NavigateWizard();
    } else {
        // The skipping stops at the last statement even when that one is commented or Ignore. From
        // the last statement the counter goes one past the count, which PastEnd reports.
        ++counter_;
        while (counter_ < count_ && !IsActive(Index())) ++counter_;
    }
}
