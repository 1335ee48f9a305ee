/*
 * Stores text pairs in a chained hash table that finds keys with or without regard to letter case.
 * A store or lookup hashes the key, picks a bucket by remainder and walks its chain, comparing the
 * hash before the text. Stores grow the bucket array once the pair count reaches a threshold
 * derived from the load factor. Living enumerators are counted in the table, and storing, clearing
 * or loading throws while that count is above zero. Streams hold bare length-prefixed keys and
 * values, and the file methods pass whole files through them.
 */
#include "base/string_hash_table.h"

#include "base/file_bytes.h"
#include "base/script_errors.h"
#include "base/os_identity.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kMinLoadFactor = 0.1;
constexpr double kMaxLoadFactor = 7.0;

// The five bits pushed out at the top return at the bottom, so early characters of a long key
// still affect the hash.
uint32_t RotateLeft5(uint32_t h) { return (h << 5) | (h >> 27); }

// Chosen once per process, at the first comparison, and kept for every table: the invariant locale exists
// from Windows XP on, earlier systems compare in US English.
LCID ComparisonLocale() {
    static const LCID locale = [] {
        return IsWindowsXPOrLater() ? static_cast<LCID>(0x007F) : static_cast<LCID>(0x0409);
    }();
    return locale;
}

// CompareStringA takes int lengths, and views need not end in a zero byte, so an explicit length
// is passed, capped at the largest int.
int Length(std::string_view text) {
    return text.size() > static_cast<size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(text.size());
}

bool SystemEquals(std::string_view key, std::string_view storedKey, DWORD flags) {
    // Most reads spell a name as it was stored; equal bytes are equal under every comparison rule, and
    // the locale-aware comparison costs far more than the whole rest of a lookup.
    if (key == storedKey) return true;
    // Exactly one side is empty here, since two empty texts were equal above; an empty view may
    // also carry a null data pointer.
    if (key.empty() || storedKey.empty()) return false;
    return CompareStringA(ComparisonLocale(), flags, key.data(), Length(key), storedKey.data(),
                          Length(storedKey)) == CSTR_EQUAL;
}

bool KeyEqualsCaseSensitive(std::string_view key, std::string_view storedKey) {
    return SystemEquals(key, storedKey, 0);
}

bool KeyEqualsCaseInsensitive(std::string_view key, std::string_view storedKey) {
    return SystemEquals(key, storedKey, NORM_IGNORECASE);
}

void WriteInt32(std::string& stream, int32_t value) {
    auto u = static_cast<uint32_t>(value);
    char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    stream.append(bytes, 4);
}

// Reads four bytes, lowest first, whatever the processor's byte order: 02 01 00 00 gives 258. The
// caller must have checked that four bytes remain at the position.
int32_t ReadInt32(std::string_view data, size_t at) {
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(u);
}

void WriteText(std::string& stream, const std::string& text) {
    // The length prefix is a signed 32-bit number; a longer text would read back with a wrong or
    // negative length.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw FileStreamError("Stream write error");
    }
    WriteInt32(stream, static_cast<int32_t>(text.size()));
    stream += text;
}

// One length-prefixed text at pos; a length that is negative or reaches past the end is a read error.
std::string ReadText(std::string_view data, size_t& pos) {
    if (data.size() - pos < 4) throw FileStreamError("Stream read error");
    int32_t length = ReadInt32(data, pos);
    pos += 4;
    // The length is compared with what is left rather than added to the position, so a huge value
    // cannot overflow the sum.
    if (length < 0 || static_cast<size_t>(length) > data.size() - pos) throw FileStreamError("Stream read error");
    std::string text(data.substr(pos, static_cast<size_t>(length)));
    pos += static_cast<size_t>(length);
    return text;
}

std::string SystemErrorText(DWORD code) {
    char* buffer = nullptr;
    // With the allocate flag the system stores a pointer to its own buffer through this argument,
    // hence the cast and the LocalFree below. Inserts are ignored because no arguments are
    // supplied for them.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    // A code without a system message still gives readable text, such as "error 1234".
    std::string text = length ? std::string(buffer, length) : "error " + std::to_string(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

} // namespace

uint32_t HashCaseSensitive(std::string_view key) {
    uint32_t h = 0;
    for (unsigned char b : key) h = RotateLeft5(h) ^ b;
    return h;
}

uint32_t HashCaseInsensitive(std::string_view key) {
    uint32_t h = 0;
    for (unsigned char b : key) {
        // Setting bit 0x20 turns A-Z into a-z, so "AB" and "ab" both hash to 0xC42: 0x61 rotated
        // by five is 0xC20, then combined with 0x62. Other bytes keep their value.
        if (b >= 'A' && b <= 'Z') b |= 0x20;
        h = RotateLeft5(h) ^ b;
    }
    return h;
}

// ---- TCustomHashTable

TCustomHashTable::TCustomHashTable(int capacity, double loadFactor) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(loadFactor >= kMinLoadFactor && loadFactor <= kMaxLoadFactor)) {
        throw ArgumentOutOfRangeError("Argument out of range");
    }
    if (capacity < 0) capacity = 0;
    loadFactor_ = loadFactor;
    initialCapacity_ = static_cast<uint32_t>(capacity);
    // A capacity of zero gives a threshold of zero and no buckets, so the first store goes through
    // Grow.
    threshold_ = ThresholdFor(initialCapacity_);
    if (capacity > 0) buckets_.assign(static_cast<size_t>(capacity), nullptr);
}

TCustomHashTable::~TCustomHashTable() {
    // With the initial capacity at zero, FreeAllNodes does not allocate a fresh bucket array for a
    // table that is going away.
    initialCapacity_ = 0;
    FreeAllNodes();
}

// Number of pairs at which the next store grows the table: 32 buckets with a factor of 0.75 give
// 24, so storing a 25th pair grows first.
uint32_t TCustomHashTable::ThresholdFor(uint32_t size) const {
    // Halves round to even, as the default floating-point rounding mode does.
    double threshold = std::nearbyint(static_cast<double>(size) * loadFactor_);
    // Converting a double beyond the range of uint32_t is undefined, so large products are capped
    // beforehand.
    if (threshold >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(threshold);
}

uint32_t TCustomHashTable::GetNewCapacity(uint32_t oldSize) const {
    if (oldSize == 0) return 32;
    // Doubling would overflow here; the unchanged size tells Grow to leave the table alone, and
    // chains simply get longer.
    if (oldSize > std::numeric_limits<uint32_t>::max() / 2) return oldSize;
    return oldSize * 2;
}

void TCustomHashTable::Notify(const Node&, NotifyAction) {}

void TCustomHashTable::CheckNotIterating() const {
    if (iterating_ > 0) throw NotSupportedError("Can not modify a collection while iterating");
}

// Relinks the existing nodes into a larger bucket array. Nodes are neither copied nor rehashed, so
// pointers to them and their values stay valid.
void TCustomHashTable::Grow() {
    uint32_t oldSize = Size();
    uint32_t newSize = GetNewCapacity(oldSize);
    if (newSize == oldSize) return;
    // Allocated before any member changes, so a failed allocation leaves the table intact.
    std::vector<Node*> newBuckets(newSize, nullptr);
    threshold_ = ThresholdFor(newSize);
    for (Node* head : buckets_) {
        Node* node = head;
        while (node) {
            Node* next = node->Next;
            // The kept hash picks the new bucket: hash 40 moves from bucket 8 of 32 to bucket 40
            // of 64. Pushing at the head reverses the order of nodes that share a bucket.
            Node*& target = newBuckets[node->Hash % newSize];
            node->Next = target;
            target = node;
            node = next;
        }
    }
    buckets_.swap(newBuckets);
}

void TCustomHashTable::InternalSetValue(std::string_view key, std::string_view value, uint32_t hash) {
    CheckNotIterating();
    // Tested before the key is searched, so replacing a value at the threshold also grows the
    // table. It must precede the bucket choice, which depends on the size.
    if (count_ >= static_cast<int64_t>(threshold_)) Grow();
    if (buckets_.empty()) return; // a table whose capacity cannot grow further stays as it is
    Node*& head = buckets_[hash % Size()];
    for (Node* node = head; node; node = node->Next) {
        // The cheap hash test spares most text comparisons. On a match the stored key keeps its
        // first spelling: setting "NAME" over "Name" changes the value alone.
        if (node->Hash == hash && keyEquals_(key, node->Key)) {
            Notify(*node, NotifyAction::BeforeValueChange);
            node->Value.assign(value);
            changes_.fetch_add(1, std::memory_order_release);
            Notify(*node, NotifyAction::AfterValueChange);
            return;
        }
    }
    Node* node = new Node{head, hash, std::string(key), std::string(value)};
    head = node;
    ++count_;
    changes_.fetch_add(1, std::memory_order_release);
    Notify(*node, NotifyAction::Added);
}

const TCustomHashTable::Node* TCustomHashTable::FindNode(std::string_view key, uint32_t hash) const {
    if (buckets_.empty()) return nullptr;
    for (const Node* node = buckets_[hash % Size()]; node; node = node->Next) {
        if (node->Hash == hash && keyEquals_(key, node->Key)) return node;
    }
    return nullptr;
}

const std::string* TCustomHashTable::FindValue(std::string_view key, uint32_t hash) const {
    const Node* node = FindNode(key, hash);
    return node ? &node->Value : nullptr;
}

void TCustomHashTable::FreeAllNodes() {
    // Emptying a table that holds nothing is not counted as a change or a removal.
    if (count_ > 0) {
        changes_.fetch_add(1, std::memory_order_release);
        ++removals_;
    }
    for (size_t i = 0; i < buckets_.size() && count_ > 0; ++i) {
        while (Node* node = buckets_[i]) {
            // The node is unlinked and the count lowered before the notification, yet it is
            // deleted afterwards, so the handler can still read its key and value.
            buckets_[i] = node->Next;
            --count_;
            Notify(*node, NotifyAction::Removed);
            delete node;
        }
    }
    buckets_.clear();
    buckets_.shrink_to_fit();
    count_ = 0;
    // Returns to the starting capacity rather than the grown one.
    if (initialCapacity_ > 0) {
        buckets_.assign(initialCapacity_, nullptr);
        threshold_ = ThresholdFor(initialCapacity_);
    } else {
        threshold_ = 0;
    }
}

void TCustomHashTable::Clear() {
    CheckNotIterating();
    FreeAllNodes();
}

void TCustomHashTable::Assign(const TCustomHashTable* source) {
    if (!source) throw ConvertError(std::string("Cannot assign a nil to a ") + ClassName());
    // The source does the copying, because it knows its own content; a class that does not
    // override AssignTo ends in the conversion error below.
    source->AssignTo(*this);
}

void TCustomHashTable::AssignTo(TCustomHashTable& dest) const {
    throw ConvertError(std::string("Cannot assign a ") + ClassName() + " to a " + dest.ClassName());
}

void TCustomHashTable::LoadFromStream(std::string_view) {}

void TCustomHashTable::SaveToStream(std::string&) const {}

void TCustomHashTable::LoadFromFile(const std::string& fileName) {
    std::string data;
    switch (ReadFileBytes(fileName, data)) {
    case FileRead::CannotOpen:
        throw FileStreamError("Cannot open file \"" + fileName + "\". " + SystemErrorText(GetLastError()));
    case FileRead::CannotRead: throw FileStreamError("Stream read error: " + SystemErrorText(GetLastError()));
    case FileRead::Done: break;
    }
    LoadFromStream(data);
}

void TCustomHashTable::SaveToFile(const std::string& fileName) const {
    std::string data;
    SaveToStream(data);
    switch (WriteFileBytes(fileName, data)) {
    case FileWrite::CannotCreate:
        throw FileStreamError("Cannot create file \"" + fileName + "\". " + SystemErrorText(GetLastError()));
    case FileWrite::CannotWrite: throw FileStreamError("Stream write error: " + SystemErrorText(GetLastError()));
    case FileWrite::Done: break;
    }
}

// ---- TStringHashTable

TStringHashTable::TStringHashTable(bool caseSensitive, int capacity, double loadFactor)
    : TCustomStringHashTable(capacity, loadFactor), caseSensitive_(caseSensitive) {
    // Hash and comparison are chosen together: were the hash to respect case while the comparison
    // ignored it, "Key" and "KEY" would normally never meet.
    SetHashKey(caseSensitive ? HashCaseSensitive : HashCaseInsensitive);
    SetKeyEquals(caseSensitive ? KeyEqualsCaseSensitive : KeyEqualsCaseInsensitive);
}

void TStringHashTable::SetValue(std::string_view key, std::string_view value) {
    if (key.empty()) return;
    InternalSetValue(key, value, HashKey(key));
}

bool TStringHashTable::TryGetValue(std::string_view key, std::string& value) const {
    // Cleared first, so a missing key cannot leave the caller's earlier text behind.
    value.clear();
    const Node* node = FindNode(key, HashKey(key));
    if (!node) return false;
    value = node->Value;
    return true;
}

bool TStringHashTable::TryGetPair(std::string_view key, TPair& pair) const {
    const Node* node = FindNode(key, HashKey(key));
    if (!node) {
        pair.Key.clear();
        pair.Value.clear();
        return false;
    }
    pair.Key = node->Key;
    pair.Value = node->Value;
    return true;
}

bool TStringHashTable::ContainsKey(std::string_view key) const {
    if (key.empty()) return false;
    return FindNode(key, HashKey(key)) != nullptr;
}

TStringHashTable::TPairEnumerator TStringHashTable::GetEnumerator() const { return TPairEnumerator(*this); }

void TStringHashTable::AssignTo(TCustomHashTable& dest) const {
    auto* target = dynamic_cast<TStringHashTable*>(&dest);
    if (!target) {
        TCustomStringHashTable::AssignTo(dest);
        return;
    }
    // Assigning a table to itself would first empty the only copy of its pairs.
    if (target == this) return;
    target->Clear();
    TPairEnumerator pairs(*this);
    TPair pair;
    while (pairs.MoveNext()) {
        pairs.GetCurrent(pair);
        // Pairs are hashed again under the target's own case rule. Copying "Key" and "key" into a
        // case-insensitive table leaves one pair, with the value enumerated last.
        target->SetValue(pair.Key, pair.Value);
    }
}

// Appends records in bucket order without a count or header. The pair "A", "bc" takes 11 bytes: a
// length of 1, "A", a length of 2, "bc". An empty table appends nothing.
void TStringHashTable::SaveToStream(std::string& stream) const {
    TPairEnumerator pairs(*this);
    TPair pair;
    while (pairs.MoveNext()) {
        pairs.GetCurrent(pair);
        WriteText(stream, pair.Key);
        WriteText(stream, pair.Value);
    }
}

// The whole stream is read and checked before the table changes, so a damaged stream raises
// and leaves the table as it was instead of half-loaded.
void TStringHashTable::LoadFromStream(std::string_view data) {
    CheckNotIterating();
    std::vector<TPair> records;
    size_t pos = 0;
    while (pos < data.size()) {
        TPair record;
        record.Key = ReadText(data, pos);
        record.Value = ReadText(data, pos);
        records.push_back(std::move(record));
    }
    Clear();
    // SetValue skips empty keys, and a repeated key takes the value of its last record.
    for (const auto& record : records) SetValue(record.Key, record.Value);
}

// ---- Enumerators

THashEnumerator::THashEnumerator(const TCustomHashTable& table) : table_(table) { ++table_.iterating_; }

THashEnumerator::~THashEnumerator() { --table_.iterating_; }

bool THashEnumerator::MoveNext() {
    // Follows the current chain first, then looks for the next bucket that is not empty. After the
    // end there is no node and no bucket left, so further calls keep returning false.
    if (current_) current_ = current_->Next;
    while (!current_ && nextBucket_ < table_.Size()) {
        current_ = table_.buckets_[nextBucket_];
        ++nextBucket_;
    }
    return current_ != nullptr;
}

void TStringHashTable::TPairEnumerator::GetCurrent(TPair& pair) const {
    const TCustomHashTable::Node* node = Current();
    // Without a current node, as after the last pair, the caller gets two empty texts.
    if (!node) {
        pair.Key.clear();
        pair.Value.clear();
        return;
    }
    pair.Key = node->Key;
    pair.Value = node->Value;
}
