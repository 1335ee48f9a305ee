// The installer's progress records and the running position kept across its script phases.
#include "services/msi_progress.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* message;
    MsiProgressFields fields;
};

class ParseMsiProgressTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseMsiProgressTest, FillsTheFieldsInTheOrderTheyCome) {
    EXPECT_EQ(ParseMsiProgress(GetParam().message), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(Records, ParseMsiProgressTest,
    ::testing::Values(ParseCase{"1: 2 2: 1500 3: 0 4: 1", {2, 1500, 0, 1}},
                      ParseCase{"1: 2 2: 1500", {2, 1500, 0, 0}},
                      // The field number only marks a group: groups fill the fields in order.
                      ParseCase{"3: 7 1: 8", {7, 8, 0, 0}},
                      // A minus sign ends the number, which counts as 0, and no further group is found.
                      ParseCase{"1: 0 2: -5 3: 1", {0, 0, 0, 0}},
                      ParseCase{"5: 1 2: 3", {0, 0, 0, 0}},
                      ParseCase{"1:2", {0, 0, 0, 0}},
                      ParseCase{"", {0, 0, 0, 0}},
                      ParseCase{"1: 1 2: 2 3: 3 4: 4 1: 9", {1, 2, 3, 4}}));

TEST(MsiProgressStateTest, ActionStartShowsWhatFollowsTheFirstFullStop) {
    MsiProgressState state;
    ApplyMsiActionStart(state, "Action 10:20:30: InstallFiles. Copying new files");
    EXPECT_EQ(state.actionText, "Copying new files");
    ApplyMsiActionStart(state, "No full stop here");
    EXPECT_EQ(state.actionText, "No full stop here");
    ApplyMsiActionStart(state, "Ends.");
    EXPECT_EQ(state.actionText, "");
}

TEST(MsiProgressStateTest, PhasesResetStepAndRunBackward) {
    MsiProgressState state;
    ApplyMsiProgressRecord(state, "1: 0 2: 1000 3: 0 4: 0");
    EXPECT_EQ(state.total, 1000);
    EXPECT_EQ(state.direction, 1);
    ApplyMsiProgressRecord(state, "1: 2 2: 250");
    EXPECT_EQ(state.position, 250);
    ApplyMsiProgressRecord(state, "1: 3 2: 500");
    EXPECT_EQ(state.total, 1500);
    // An action that moves the position by its data messages.
    ApplyMsiProgressRecord(state, "1: 1 2: 10 3: 1");
    ApplyMsiActionData(state, "File: a.txt");
    ApplyMsiActionData(state, "File: b.txt");
    EXPECT_EQ(state.position, 270);
    EXPECT_EQ(state.actionText, "File: b.txt");
    ApplyMsiProgressRecord(state, "1: 1 2: 10 3: 0");
    ApplyMsiActionData(state, "File: c.txt");
    EXPECT_EQ(state.position, 270);

    // A reset with total 0 keeps the total; a rollback phase runs backward.
    ApplyMsiProgressRecord(state, "1: 0 2: 0 3: 1");
    EXPECT_EQ(state.total, 1500);
    EXPECT_EQ(state.position, 0);
    EXPECT_EQ(state.step, 0);
    EXPECT_EQ(state.direction, -1);
    ApplyMsiProgressRecord(state, "1: 2 2: 40");
    EXPECT_EQ(state.position, -40);
    // A direction other than 0 or 1 leaves it as it was.
    ApplyMsiProgressRecord(state, "1: 0 2: 10 3: 7");
    EXPECT_EQ(state.direction, -1);
    // An empty record changes nothing.
    const MsiProgressState before = state;
    ApplyMsiProgressRecord(state, "");
    EXPECT_EQ(state.position, before.position);
    EXPECT_EQ(state.total, before.total);
}

TEST(MsiProgressStateTest, HugeNumbersWrapInsteadOfOverflowing) {
    MsiProgressState state;
    ApplyMsiProgressRecord(state, "1: 0 2: 99999999999999999999999 3: 0");
    ApplyMsiProgressRecord(state, "1: 3 2: 99999999999999999999999");
    ApplyMsiProgressRecord(state, "1: 2 2: 99999999999999999999999");
    EXPECT_GE(state.total, 0);
}

} // namespace
