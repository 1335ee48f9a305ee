// The chained string-to-string hash table that holds the script variables and the dialog text cache.
// Keys compare with or without regard to letter case; the hash and the enumeration order are fixed because
// saved streams, the variable list and the plug-in variable text all follow them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class THashEnumerator;

class TCustomHashTable {
public:
    enum class NotifyAction { Added = 0, Removed = 1, BeforeValueChange = 2, AfterValueChange = 3 };

    struct Node {
        Node* Next = nullptr;
        uint32_t Hash = 0;
        std::string Key;
        std::string Value;
    };

    using KeyEqualsFunction = bool (*)(std::string_view key, std::string_view storedKey);

    virtual ~TCustomHashTable();
    TCustomHashTable(const TCustomHashTable&) = delete;
    TCustomHashTable& operator=(const TCustomHashTable&) = delete;

    virtual const char* ClassName() const { return "TCustomHashTable"; }

    int64_t Count() const { return count_; }
    uint32_t Size() const { return static_cast<uint32_t>(buckets_.size()); }
    uint32_t Threshold() const { return threshold_; }
    double LoadFactor() const { return loadFactor_; }

    // Source.AssignTo(*this); a missing source raises ConvertError.
    void Assign(const TCustomHashTable* source);
    virtual void AssignTo(TCustomHashTable& dest) const;
    // Removes every entry (with its notification) and returns to the initial capacity.
    void Clear();

    // The file is opened before anything changes, so a file that cannot be opened leaves the table as it was.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;
    // A stream is the bytes of the records: loading reads all of them, saving appends to the text.
    virtual void LoadFromStream(std::string_view stream);
    virtual void SaveToStream(std::string& stream) const;

    // The stored value of the key with this hash, or nullptr.
    const std::string* FindValue(std::string_view key, uint32_t hash) const;
    // The stored pair of the key with this hash, or nullptr; valid until the table next changes.
    const Node* FindNode(std::string_view key, uint32_t hash) const;

    // Moves on with every added pair, changed value and removal, so that a reader can tell that nothing
    // changed since it last looked without comparing the contents. Safe to read while another thread
    // writes; the count wraps.
    uint32_t ChangeCount() const { return changes_.load(std::memory_order_acquire); }
    // Moves on whenever entries are freed (clearing, loading): until then a node found stays valid.
    uint32_t RemovalCount() const { return removals_; }

protected:
    TCustomHashTable(int capacity, double loadFactor);

    virtual uint32_t GetNewCapacity(uint32_t oldSize) const;
    virtual void Notify(const Node& node, NotifyAction action);

    void SetKeyEquals(KeyEqualsFunction keyEquals) { keyEquals_ = keyEquals; }
    void InternalSetValue(std::string_view key, std::string_view value, uint32_t hash);
    void CheckNotIterating() const;

private:
    friend class THashEnumerator;

    void Grow();
    void FreeAllNodes();
    uint32_t ThresholdFor(uint32_t size) const;

    KeyEqualsFunction keyEquals_ = nullptr;
    int64_t count_ = 0;
    uint32_t initialCapacity_ = 0;
    // Counts live enumerators, so the end of one does not re-open writes while another still walks.
    mutable int iterating_ = 0;
    double loadFactor_ = 0;
    uint32_t threshold_ = 0;
    std::vector<Node*> buckets_;
    std::atomic<uint32_t> changes_{0};
    uint32_t removals_ = 0;
};

class TCustomStringHashTable : public TCustomHashTable {
public:
    using HashKeyFunction = uint32_t (*)(std::string_view key);

    const char* ClassName() const override { return "TCustomStringHashTable"; }
    uint32_t HashKey(std::string_view key) const { return hashKey_(key); }

protected:
    TCustomStringHashTable(int capacity, double loadFactor) : TCustomHashTable(capacity, loadFactor) {}
    void SetHashKey(HashKeyFunction hashKey) { hashKey_ = hashKey; }

private:
    HashKeyFunction hashKey_ = nullptr;
};

class TStringHashTable : public TCustomStringHashTable {
public:
    struct TPair {
        std::string Key;
        std::string Value;
    };
    class TPairEnumerator;

    TStringHashTable(bool caseSensitive, int capacity, double loadFactor);
    const char* ClassName() const override { return "TStringHashTable"; }

    bool CaseSensitive() const { return caseSensitive_; }

    // Adds the pair or replaces the value of an existing key (whose first spelling stays); an empty key
    // changes nothing.
    void SetValue(std::string_view key, std::string_view value);
    // Value is emptied first; True on a match, also when the stored value is empty.
    bool TryGetValue(std::string_view key, std::string& value) const;
    // As TryGetValue, also handing back the key as first stored.
    bool TryGetPair(std::string_view key, TPair& pair) const;
    bool ContainsKey(std::string_view key) const;

    TPairEnumerator GetEnumerator() const;

    void AssignTo(TCustomHashTable& dest) const override;
    void LoadFromStream(std::string_view stream) override;
    void SaveToStream(std::string& stream) const override;

private:
    bool caseSensitive_;
};

// Walks buckets in ascending index, each chain from its head. While it exists, the table refuses changes.
class THashEnumerator {
public:
    explicit THashEnumerator(const TCustomHashTable& table);
    ~THashEnumerator();
    THashEnumerator(const THashEnumerator&) = delete;
    THashEnumerator& operator=(const THashEnumerator&) = delete;

    bool MoveNext();

protected:
    const TCustomHashTable::Node* Current() const { return current_; }

private:
    const TCustomHashTable::Node* current_ = nullptr;
    const TCustomHashTable& table_;
    uint32_t nextBucket_ = 0;
};

class TStringHashTable::TPairEnumerator : public THashEnumerator {
public:
    explicit TPairEnumerator(const TStringHashTable& table) : THashEnumerator(table) {}
    void GetCurrent(TPair& pair) const;
};

// The two key hashes: h := rotate-left(h, 5) xor byte, over the key's bytes; the case-insensitive one
// first maps "A".."Z" (and nothing else) to lower case.
uint32_t HashCaseSensitive(std::string_view key);
uint32_t HashCaseInsensitive(std::string_view key);
