// The saved stream of a string hash table (variables, dialog text cache): loaded into a table that
// already holds entries, then saved and loaded again, which must give the same pairs.
//   byte 0: bit 0 set for a case-sensitive table; the rest is the stream.
#include "base/script_errors.h"
#include "base/string_hash_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool caseSensitive = data[0] & 1;
    TStringHashTable table(caseSensitive, 0, 2.0);
    table.SetValue("PRODUCTNAME", "Before");
    const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        table.LoadFromStream(stream);
    } catch (const FileStreamError&) {
        // A damaged stream leaves the table as it was.
        std::string value;
        if (table.Count() != 1 || !table.TryGetValue("PRODUCTNAME", value) || value != "Before") std::abort();
        return 0;
    }
    std::string saved;
    table.SaveToStream(saved);
    TStringHashTable again(caseSensitive, 0, 2.0);
    again.LoadFromStream(saved);
    if (again.Count() != table.Count()) std::abort();
    TStringHashTable::TPair pair;
    auto pairs = table.GetEnumerator();
    while (pairs.MoveNext()) {
        pairs.GetCurrent(pair);
        std::string value;
        if (!again.TryGetValue(pair.Key, value) || value != pair.Value) std::abort();
    }
    return 0;
}
