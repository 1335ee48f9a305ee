/*
 * Checks the string hash table from the outside: hash values, bucket growth, enumeration order,
 * key matching, notifications, assignment and the binary stream. Tests fill a table through
 * SetValue, read it back through an enumerator and compare the result with literal expectations.
 * Order links the parts: the hash picks the bucket, growth moves entries between buckets, and
 * saved records follow the walk over them. A live enumerator blocks writes, so the helper that
 * walks a table keeps its enumerator local.
 */
#include "base/script_errors.h"
#include "base/string_hash_table.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Enumerate(const TStringHashTable& table) {
    Pairs pairs;
    auto e = table.GetEnumerator();
    TStringHashTable::TPair pair;
    while (e.MoveNext()) {
        e.GetCurrent(pair);
        pairs.emplace_back(pair.Key, pair.Value);
    }
    return pairs;
}

struct HashCase {
    std::string key;
    uint32_t sensitive;
    uint32_t insensitive;
};

class KeyHash : public ::testing::TestWithParam<HashCase> {};

// The expected numbers come from rotating the running hash left by five bits and xoring in the
// next byte: 'a' is 0x61, rotated 0xC20, and xor with 'b' (0x62) gives 0xC42. The insensitive hash
// folds to lower case first, so "AB" also gives 0xC42 there.
TEST_P(KeyHash, MatchesTheRotateXorRule) {
    EXPECT_EQ(GetParam().sensitive, HashCaseSensitive(GetParam().key));
    EXPECT_EQ(GetParam().insensitive, HashCaseInsensitive(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyHash,
    ::testing::Values(HashCase{"", 0, 0}, HashCase{"ab", 0xC42, 0xC42}, HashCase{"AB", 0x862, 0xC42},
                      // Only A-Z fold: the upper-case a-umlaut keeps its byte.
                      HashCase{"\xC4", 0xC4, 0xC4},
                      // Seven bytes rotate a set bit past bit 31 back to the bottom.
                      HashCase{"\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 0x318C6321u, 0x318C6321u}));

// Capacity 0 stands for the default: the first entry then creates 32 buckets. The threshold is
// size times load factor, rounded to a whole number, as in 64 x 0.1 = 6.4, which gives 6.
struct GrowthCase {
    int capacity;
    double loadFactor;
    int keys;
    uint32_t size;
    uint32_t threshold;
    const char* order;
};

std::string Join(const Pairs& pairs) {
    std::string text;
    for (const auto& [key, value] : pairs) text += (text.empty() ? "" : " ") + key;
    return text;
}

class GrowthAndOrder : public ::testing::TestWithParam<GrowthCase> {};

// Saved streams and the plug-in variable text follow this order, so it must not drift.
TEST_P(GrowthAndOrder, BucketsGrowByDoublingAndEnumerateInBucketOrderNewestFirst) {
    const auto& c = GetParam();
    TStringHashTable table(false, c.capacity, c.loadFactor);
    for (int i = 0; i < c.keys; ++i) table.SetValue("v" + std::to_string(i), std::to_string(i));
    EXPECT_EQ(c.size, table.Size());
    EXPECT_EQ(c.threshold, table.Threshold());
    EXPECT_EQ(c.keys, table.Count());
    EXPECT_EQ(c.order, Join(Enumerate(table)));
}

// At load factor 2 the first 32 buckets take 64 entries, and the 65th key, v64, doubles them
// before it goes in. Moving a chain to the new buckets reverses it, so v0 v20 v40 v60 run oldest
// first, while v64, added afterwards, stands ahead of v4 v24 v44.
INSTANTIATE_TEST_SUITE_P(
    LoadFactors, GrowthAndOrder,
    ::testing::Values(
        GrowthCase{0, 2.0, 5, 32, 64, "v0 v1 v2 v3 v4"},
        GrowthCase{0, 2.0, 70, 64, 128,
                   "v10 v30 v50 v11 v31 v51 v12 v32 v52 v13 v33 v53 v14 v34 v54 v15 v35 v55 v16 v36 v56 v17 "
                   "v37 v57 v18 v38 v58 v19 v39 v59 v0 v20 v40 v60 v1 v21 v41 v61 v2 v22 v42 v62 v3 v23 v43 "
                   "v63 v64 v4 v24 v44 v65 v5 v25 v45 v66 v6 v26 v46 v67 v7 v27 v47 v68 v8 v28 v48 v69 v9 "
                   "v29 v49"},
        GrowthCase{0, 0.1, 5, 64, 6, "v0 v1 v2 v3 v4"},
        GrowthCase{3, 7.0, 25, 6, 42,
                   "v24 v4 v14 v5 v15 v0 v6 v10 v16 v20 v21 v1 v7 v11 v17 v22 v2 v8 v12 v18 v23 v3 v9 v13 v19"},
        // 5 x 0.5 = 2.5 rounds to the even 2.
        GrowthCase{5, 0.5, 4, 10, 5, "v0 v1 v2 v3"}));

TEST(StringHashTable, AnEmptyTableHasNoBucketsUntilItsFirstEntry) {
    TStringHashTable table(false, 0, 2.0);
    EXPECT_EQ(0u, table.Size());
    auto e = table.GetEnumerator();
    EXPECT_FALSE(e.MoveNext());
}

TEST(StringHashTable, LoadFactorMustLieBetweenOneTenthAndSeven) {
    for (double ok : {0.1, 7.0}) EXPECT_NO_THROW(TStringHashTable(false, 0, ok)) << ok;
    for (double bad : {0.09, 7.01, 0.0, -1.0}) {
        try {
            TStringHashTable table(false, 0, bad);
            ADD_FAILURE() << bad;
        } catch (const ArgumentOutOfRangeError& e) {
            EXPECT_STREQ("Argument out of range", e.what());
        }
    }
}

struct KeyCase {
    bool caseSensitive;
    std::string first, second;
    int64_t entries;
    std::string storedKey; // key of the entry holding the second value
};

class KeyRules : public ::testing::TestWithParam<KeyCase> {};

// When the names match, the second SetValue overwrites the first entry, so the count stays 1 and a
// lookup by the second spelling returns the first one. Otherwise the second name has its own
// entry.
TEST_P(KeyRules, NamesMatchByTheCaseRuleAndKeepTheirFirstSpelling) {
    const auto& c = GetParam();
    TStringHashTable table(c.caseSensitive, 0, 2.0);
    table.SetValue(c.first, "1");
    table.SetValue(c.second, "2");
    EXPECT_EQ(c.entries, table.Count());
    TStringHashTable::TPair pair;
    ASSERT_TRUE(table.TryGetPair(c.second, pair));
    EXPECT_EQ(c.storedKey, pair.Key);
    EXPECT_EQ("2", pair.Value);
}

// The a-umlaut literals are split because a hex escape runs on over following hex digits and would
// swallow the "B" or "b".
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyRules,
    ::testing::Values(KeyCase{false, "TargetDir", "TARGETDIR", 1, "TargetDir"},
                      KeyCase{true, "TargetDir", "TARGETDIR", 2, "TARGETDIR"},
                      // Upper and lower a-umlaut hash apart, so they stay two names.
                      KeyCase{false, "\xC4" "B", "\xE4" "b", 2, "\xE4" "b"},
                      KeyCase{false, "a-b", "ab", 2, "ab"}));

// An empty key is dropped without an error, while an empty value makes a real entry. A miss also
// sets the output to empty text, so only the bool of TryGetValue or the null from FindValue tells
// the two apart.
TEST(StringHashTable, EmptyKeysAndEmptyValues) {
    TStringHashTable table(false, 0, 2.0);
    table.SetValue("", "x");
    EXPECT_EQ(0, table.Count());
    EXPECT_FALSE(table.ContainsKey(""));
    table.SetValue("k", "");
    std::string value = "stale";
    EXPECT_TRUE(table.TryGetValue("K", value));
    EXPECT_EQ("", value);
    value = "stale";
    EXPECT_FALSE(table.TryGetValue("missing", value));
    EXPECT_EQ("", value);
    EXPECT_EQ(nullptr, table.FindValue("missing", table.HashKey("missing")));
    ASSERT_NE(nullptr, table.FindValue("k", table.HashKey("k")));
}

TEST(StringHashTable, ChangesWhileAnyEnumeratorLivesAreRefused) {
    TStringHashTable table(false, 0, 2.0);
    table.SetValue("a", "1");
    {
        auto first = table.GetEnumerator();
        {
            auto second = table.GetEnumerator();
            // Replacing the value of an existing key is refused too, although it adds no entry.
            EXPECT_THROW(table.SetValue("a", "2"), NotSupportedError);
        }
        // The second enumerator's end must not re-open writes while the first still walks.
        try {
            table.SetValue("b", "2");
            ADD_FAILURE() << "write accepted during enumeration";
        } catch (const NotSupportedError& e) {
            EXPECT_STREQ("Can not modify a collection while iterating", e.what());
        }
        EXPECT_THROW(table.Clear(), NotSupportedError);
        EXPECT_TRUE(first.MoveNext());
    }
    EXPECT_EQ((Pairs{{"a", "1"}}), Enumerate(table));
    table.SetValue("b", "2");
    table.Clear();
    EXPECT_EQ(0, table.Count());
}

// Eight buckets at load factor 2 hold 16 entries, 16 hold 32 and 32 hold 64, so 40 entries end at
// 32 buckets. Clearing gives up the grown array, down to no buckets at all for capacity 0.
TEST(StringHashTable, ClearReturnsToTheInitialCapacity) {
    TStringHashTable sized(false, 8, 2.0);
    for (int i = 0; i < 40; ++i) sized.SetValue(std::to_string(i), "x");
    EXPECT_EQ(32u, sized.Size());
    sized.Clear();
    EXPECT_EQ(8u, sized.Size());
    EXPECT_EQ(16u, sized.Threshold());
    TStringHashTable unsized(false, 0, 2.0);
    unsized.SetValue("a", "b");
    unsized.Clear();
    EXPECT_EQ(0u, unsized.Size());
    EXPECT_EQ(0u, unsized.Threshold());
}

// Records the notifications in order.
class RecordingTable : public TStringHashTable {
public:
    RecordingTable() : TStringHashTable(false, 0, 2.0) {}
    std::vector<std::string> log;

protected:
    // The texts are copied during the call because a value change reports the same node twice,
    // first with the old value and then with the new one.
    void Notify(const Node& node, NotifyAction action) override {
        log.push_back(std::to_string(static_cast<int>(action)) + ":" + node.Key + "=" + node.Value);
        TStringHashTable::Notify(node, action);
    }
};

// Action 0 is an addition, 2 and 3 surround a value change, and 1 is a removal. "K" finds the
// entry stored as "k", so the second write logs a change and not another addition.
TEST(StringHashTable, NotifiesAdditionsValueChangesAndRemovals) {
    RecordingTable table;
    table.SetValue("k", "1");
    table.SetValue("K", "2");
    table.Clear();
    EXPECT_EQ((std::vector<std::string>{"0:k=1", "2:k=1", "3:k=2", "1:k=2"}), table.log);
}

// A table of another class than the string table.
class OtherTable : public TCustomHashTable {
public:
    OtherTable() : TCustomHashTable(0, 2.0) {}
    const char* ClassName() const override { return "TOtherTable"; }
};

TEST(StringHashTable, AssignCopiesPairsAndRefusesNilAndForeignTables) {
    TStringHashTable source(false, 0, 2.0), dest(true, 0, 2.0);
    source.SetValue("One", "1");
    source.SetValue("Two", "2");
    dest.SetValue("stale", "x");
    dest.Assign(&source);
    EXPECT_EQ(Enumerate(source), Enumerate(dest));
    // Clearing the target before reading the source would lose both pairs here.
    dest.Assign(&dest);
    EXPECT_EQ(2, dest.Count()) << "assigning a table to itself keeps its pairs";

    struct ErrorCase {
        std::function<void()> call;
        const char* text;
    };
    OtherTable other;
    std::vector<ErrorCase> cases = {
        {[&] { dest.Assign(nullptr); }, "Cannot assign a nil to a TStringHashTable"},
        {[&] { source.AssignTo(other); }, "Cannot assign a TStringHashTable to a TOtherTable"},
        {[&] { dest.Assign(&other); }, "Cannot assign a TOtherTable to a TStringHashTable"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.text;
        } catch (const ConvertError& e) {
            EXPECT_STREQ(c.text, e.what());
        }
    }
}

// Each key and value is stored as a four-byte length, low byte first, then its bytes. The records
// take 13 and 9 bytes, hence the explicit 22: the literal holds zero bytes, and a plain conversion
// would stop at the first.
TEST(StringHashTable, StreamHoldsLengthPrefixedRecordsInEnumerationOrder) {
    TStringHashTable table(false, 0, 2.0);
    table.SetValue("ab", "xyz");
    table.SetValue("c", "");
    std::string out = "kept ";
    table.SaveToStream(out);
    // "c" hashes to bucket 3, "ab" (0xC42) to bucket 2: bucket order puts "ab" first.
    const std::string expected("\x02\0\0\0ab\x03\0\0\0xyz"
                               "\x01\0\0\0c\0\0\0\0",
                               22);
    EXPECT_EQ("kept " + expected, out);

    TStringHashTable back(false, 0, 2.0);
    back.SetValue("stale", "x");
    back.LoadFromStream(expected);
    EXPECT_EQ(Enumerate(table), Enumerate(back));

    std::string empty;
    TStringHashTable(false, 0, 2.0).SaveToStream(empty);
    EXPECT_EQ("", empty);
    back.LoadFromStream("");
    EXPECT_EQ(0, back.Count());
}

TEST(StringHashTable, LoadingKeepsTheLastOfRepeatedKeysAndSkipsEmptyKeys) {
    std::string records;
    auto add = [&](const std::string& text) {
        uint32_t n = static_cast<uint32_t>(text.size());
        records.append(reinterpret_cast<const char*>(&n), 4);
        records += text;
    };
    add("A"), add("1"), add(""), add("lost"), add("a"), add("2");
    TStringHashTable table(false, 0, 2.0);
    // Records apply in order: "A" gets 1, the empty key is dropped with its value, and "a"
    // overwrites the first entry, which keeps the spelling "A".
    table.LoadFromStream(records);
    EXPECT_EQ((Pairs{{"A", "2"}}), Enumerate(table));
}

// The length is signed, so four 0xFF bytes mean -1 and are refused. The old pair must outlive a
// failed load, so it may not be dropped before the damage shows.
TEST(StringHashTable, DamagedStreamRaisesAndLeavesTheTableAsItWas) {
    const std::vector<std::string> damaged = {
        std::string("\x05\0\0\0ab", 6),                  // key runs past the end
        std::string("\xFF\xFF\xFF\xFF", 4),              // negative length
        std::string("\x01\0\0\0a", 5),                   // value length missing
        std::string("\x01\0", 2),                          // truncated length
    };
    for (const auto& bytes : damaged) {
        TStringHashTable table(false, 0, 2.0);
        table.SetValue("keep", "me");
        EXPECT_THROW(table.LoadFromStream(bytes), FileStreamError);
        EXPECT_EQ((Pairs{{"keep", "me"}}), Enumerate(table));
    }
}

// One hundred entries exceed the 64 that the default buckets hold, so growth is covered as well.
// Saving does not create missing folders.
TEST(StringHashTable, FilesRoundTripAndAMissingFileChangesNothing) {
    kvt::test::TempFolder folder;
    TStringHashTable table(false, 0, 2.0);
    for (int i = 0; i < 100; ++i) table.SetValue("name" + std::to_string(i), "value " + std::to_string(i));
    table.SaveToFile(folder / "t.bin");
    TStringHashTable back(false, 0, 2.0);
    back.LoadFromFile(folder / "t.bin");
    EXPECT_EQ(100, back.Count());
    std::string value;
    EXPECT_TRUE(back.TryGetValue("NAME42", value));
    EXPECT_EQ("value 42", value);

    EXPECT_THROW(back.LoadFromFile(folder / "missing.bin"), FileStreamError);
    EXPECT_EQ(100, back.Count());
    EXPECT_THROW(table.SaveToFile(folder / "no\\such\\folder\\t.bin"), FileStreamError);
}

} // namespace
