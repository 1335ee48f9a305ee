// The one table of statement kinds: every kind a script may hold is named once, and a kind is either run
// by its handler or visibly listed as not built yet, never both and never neither.
#include "statements/statement_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

TEST(DispatchTableTest, NamesEveryKindOnceAndListsTheOnesNotBuilt) {
    const auto& kinds = StatementKinds().Kinds();
    const auto notBuilt = KindsNotYetBuilt();
    EXPECT_EQ(kinds.size(), 102u);
    std::set<std::string> names;
    for (const StatementKind& kind : kinds) EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
    std::set<std::string> pending(notBuilt.begin(), notBuilt.end());
    EXPECT_EQ(pending.size(), notBuilt.size()) << "a kind listed twice as not built";
    for (const std::string& name : pending) EXPECT_TRUE(names.count(name)) << name << " is no statement kind";
    for (const StatementKind& kind : kinds) {
        EXPECT_NE(kind.handler == nullptr, pending.count(kind.name) == 0) << kind.name;
    }
}

TEST(DispatchTableTest, KindsCompareExactlyAndLabelHasNoHandler) {
    EXPECT_NE(FindStatementHandler("If"), nullptr);
    EXPECT_EQ(FindStatementHandler("if"), nullptr);
    EXPECT_EQ(FindStatementHandler("If "), nullptr);
    EXPECT_EQ(FindStatementHandler("Label"), nullptr);
    EXPECT_EQ(FindStatementHandler(""), nullptr);
}

} // namespace
