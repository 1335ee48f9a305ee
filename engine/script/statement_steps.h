// Steps that several statement kinds share around their own work.
#pragma once

class StatementRun;

// Statements that need a web media block make it available first (media mode 2 only). A failure is
// reported in an error box and then follows the abort rule; unless that ends the run, the statement
// goes on either way.
void RunMediaBlockStep(StatementRun& run);
