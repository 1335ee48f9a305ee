// The one table of statement kinds: every kind a script may hold is named once and run by its handler.
#include "statements/statement_dispatch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(DispatchTableTest, NamesEveryKindOnceAndEveryKindHasAHandler) {
    const auto& kinds = StatementKinds().Kinds();
    EXPECT_EQ(kinds.size(), 102u);
    std::set<std::string> names;
    for (const StatementKind& kind : kinds) {
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name << " is named twice";
        EXPECT_NE(kind.handler, nullptr) << kind.name << " has no handler: its statements would do nothing";
        EXPECT_EQ(FindStatementHandler(kind.name), kind.handler) << kind.name;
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
