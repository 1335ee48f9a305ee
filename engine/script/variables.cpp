#include "script/variables.h"

#include "script/script_globals.h"
#include "base/string_list.h"
#include "base/message_table.h"
#include "base/startup_state.h"

#include <windows.h>

#include <vector>

namespace {

constexpr double kLoadFactor = 2.0;
// Values that refer to each other several times each multiply with every level; past this size the
// remaining references stay as written instead of the expansion exhausting memory.
constexpr size_t kMaxExpandedLength = size_t{1} << 20;

// One piece of text still to be scanned: the input itself at the bottom, above it the values substituted
// at the scan position, each remembering the variable that produced it.
struct Segment {
    std::string text;
    size_t pos = 0;
    std::string producedBy; // stored name of the substituted variable; empty for the input
};

} // namespace

TVariableManager::TVariableManager(bool caseSensitive, bool lockReads)
    : lockReads_(lockReads), table_(caseSensitive, 0, kLoadFactor) {}

void TVariableManager::Lock(bool write) {
    if (write || lockReads_) criticalSection_.Enter();
}

void TVariableManager::Unlock(bool write) {
    if (write || lockReads_) criticalSection_.Leave();
}

namespace {

// Holds the store's lock for one operation, as Lock/Unlock would, also when the table raises.
class StoreLock {
public:
    StoreLock(TVariableManager& store, bool write) : store_(store), write_(write) { store_.Lock(write_); }
    ~StoreLock() { store_.Unlock(write_); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    TVariableManager& store_;
    bool write_;
};

} // namespace

void TVariableManager::Define(std::string_view name, std::string_view value) {
    StoreLock lock(*this, true);
    table_.SetValue(name, value);
}

void TVariableManager::SetValue(std::string_view name, std::string_view value) {
    win32::CriticalSectionLock guard(criticalSection_);
    table_.SetValue(name, value);
}

bool TVariableManager::Exists(std::string_view name) {
    StoreLock lock(*this, false);
    return table_.ContainsKey(name);
}

std::string TVariableManager::GetValue(std::string_view name) {
    if (name.empty()) return {};
    StoreLock lock(*this, false);
    const std::string* stored = table_.FindValue(name, table_.HashKey(name));
    return stored ? *stored : std::string();
}

void TVariableManager::Clear() {
    StoreLock lock(*this, true);
    table_.Clear();
}

int TVariableManager::GetAll(StringList& list) {
    list.Clear();
    auto pairs = table_.GetEnumerator();
    TStringHashTable::TPair pair;
    while (pairs.MoveNext()) {
        pairs.GetCurrent(pair);
        list.Add(pair.Key);
        list.Add(pair.Value);
    }
    return list.Count();
}

TVariableManager::Lookup TVariableManager::Find(std::string_view name) {
    Lookup lookup;
    if (name.empty()) return lookup;
    StoreLock lock(*this, false);
    lookup.found = table_.TryGetPair(name, lookup.pair);
    return lookup;
}

std::string TVariableManager::Expand(std::string_view text) { return ExpandWithin(text, nullptr); }

// The scan of the rescanning expansion. Output grows by appends, so a long text with many references costs
// time in proportion to its length, not to length times references.
std::string TVariableManager::ExpandWithin(std::string_view text, const std::string* enclosingName) {
    if (text.find('$') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::vector<Segment> stack;
    stack.push_back(Segment{std::string(text), 0, {}});

    auto dropFinished = [&] {
        while (!stack.empty() && stack.back().pos >= stack.back().text.size()) stack.pop_back();
    };

    for (;;) {
        dropFinished();
        if (stack.empty()) break;
        Segment& top = stack.back();
        size_t dollar = top.text.find('$', top.pos);
        if (dollar == std::string::npos) {
            out.append(top.text, top.pos, std::string::npos);
            top.pos = top.text.size();
            continue;
        }
        out.append(top.text, top.pos, dollar - top.pos);
        top.pos = dollar;
        if (out.size() > kMaxExpandedLength) {
            for (size_t s = stack.size(); s-- > 0;) out.append(stack[s].text, stack[s].pos, std::string::npos);
            break;
        }

        // The closing "$" may lie in a segment further down: a substituted value can open a reference
        // that the following text closes.
        std::string name;
        size_t closingSegment = stack.size();
        size_t closingPos = 0;
        for (size_t s = stack.size(); s-- > 0;) {
            const Segment& segment = stack[s];
            size_t from = (s + 1 == stack.size()) ? segment.pos + 1 : segment.pos;
            size_t close = segment.text.find('$', from);
            if (close != std::string::npos) {
                name.append(segment.text, from, close - from);
                closingSegment = s;
                closingPos = close;
                break;
            }
            name.append(segment.text, from, std::string::npos);
        }
        if (closingSegment == stack.size()) {
            // No second "$" anywhere: the rest is plain text.
            for (size_t s = stack.size(); s-- > 0;) out.append(stack[s].text, stack[s].pos, std::string::npos);
            break;
        }

        Lookup lookup = Find(name);
        bool insideOwnValue = false;
        if (lookup.found) {
            if (enclosingName && *enclosingName == lookup.pair.Key) insideOwnValue = true;
            for (size_t s = 0; s <= closingSegment && !insideOwnValue; ++s) {
                if (stack[s].producedBy == lookup.pair.Key) insideOwnValue = true;
            }
        }

        stack.resize(closingSegment + 1);
        if (lookup.found && !insideOwnValue) {
            stack.back().pos = closingPos + 1;
            stack.push_back(Segment{std::move(lookup.pair.Value), 0, std::move(lookup.pair.Key)});
        } else {
            // Left as written; its closing "$" may open the next reference.
            out += '$';
            out += name;
            stack.back().pos = closingPos;
        }
    }
    return out;
}

std::string TVariableManager::ExpandQuoted(std::string_view text) {
    if (text.find('$') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t p = 0;
    for (;;) {
        size_t dollar = text.find('$', p);
        if (dollar == std::string_view::npos) {
            out.append(text.substr(p));
            break;
        }
        out.append(text.substr(p, dollar - p));
        size_t close = text.find('$', dollar + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(dollar));
            break;
        }
        std::string_view name = text.substr(dollar + 1, close - dollar - 1);
        Lookup lookup = Find(name);
        if (lookup.found) {
            out += QuotedText(ExpandWithin(lookup.pair.Value, &lookup.pair.Key));
            p = close + 1;
        } else {
            out += '$';
            out.append(name);
            p = close;
        }
    }
    return out;
}

// ---- Procedural layer

std::string GetVariable(std::string_view name) {
    TVariableManager& store = GlobalVariables();
    if (!store.Exists(name)) return {};
    return store.GetValue(name);
}

bool VariableExists(std::string_view name) { return GlobalVariables().Exists(name); }

void SetVariable(std::string_view name, std::string_view value, std::string_view reason) {
    if (name.empty()) return;
    if (GlobalVariables().Exists(name)) {
        AssignVariable(name, value, reason);
    } else {
        GlobalVariables().Define(name, value);
    }
}

void AssignVariable(std::string_view name, std::string_view value, std::string_view reason) {
    const StartupGlobals& startup = Startup();
    std::string effectiveName(name);
    if (startup.SilentMode) {
        effectiveName = AnsiUpperCase(effectiveName);
        if (reason != kInjectOverrideReason) {
            const std::vector<std::string>& given = startup.CommandLineVariables;
            for (size_t i = 0; i < given.size(); i += 2) {
                if (AnsiUpperCase(given[i]) == effectiveName) return;
            }
        }
    }
    TVariableManager& store = GlobalVariables();
    if (store.Exists(effectiveName)) {
        store.SetValue(effectiveName, value);
    } else {
        SetVariable(effectiveName, value, reason);
    }
}

void ClearVariables() { GlobalVariables().Clear(); }

std::string SaveVariablesToText() {
    StringList list;
    GlobalVariables().GetAll(list);
    if (list.Empty()) return {};
    return list.CommaText();
}

void LoadVariablesFromText(std::string_view text) {
    ClearVariables();
    std::vector<std::string> items = SplitCommaText(text);
    TVariableManager& store = GlobalVariables();
    for (size_t i = 0; i + 1 < items.size(); i += 2) store.Define(items[i], items[i + 1]);
}

std::string ExpandVariables(std::string_view text) { return GlobalVariables().Expand(text); }

std::string ExpandVariablesQuoted(std::string_view text) { return GlobalVariables().ExpandQuoted(text); }

std::string ExpandPath(std::string_view text) {
    SetFileApisToANSI();
    std::string expanded = ExpandVariables(text);
    std::string result;
    result.reserve(expanded.size());
    for (size_t i = 0; i < expanded.size(); ++i) {
        result += expanded[i];
        if (expanded[i] == '\\' && i + 1 < expanded.size() && expanded[i + 1] == '\\') ++i;
    }
    if (expanded.size() >= 2 && expanded[0] == '\\' && expanded[1] == '\\') result.insert(result.begin(), '\\');
    return result;
}

std::string StripVariableDelimiters(std::string_view text) {
    if (text.size() < 2 || text.front() != '$') return {};
    std::string_view rest = text.substr(1);
    if (rest.find('$') != rest.size() - 1) return {};
    return std::string(rest.substr(0, rest.size() - 1));
}

namespace {

std::string VariableNameOfRef(std::string_view ref) {
    std::string name = StripVariableDelimiters(ref);
    return name.empty() ? std::string(ref) : name;
}

} // namespace

std::string GetVariableRefValue(std::string_view ref) {
    std::string name = VariableNameOfRef(ref);
    if (!VariableExists(name)) return {};
    return ExpandVariables(GetVariable(name));
}

std::string GetVariableRefOrMarker(std::string_view ref) {
    std::string name = VariableNameOfRef(ref);
    if (!VariableExists(name)) return std::string(kUndefinedVariableMarker);
    return ExpandVariables(GetVariable(name));
}

bool IsTrueText(std::string_view text) { return text == "-1" || AnsiUpperCase(std::string(text)) == "TRUE"; }

std::string BoolToText(bool flag) { return flag ? "TRUE" : "FALSE"; }

std::string UnescapeNewlines(std::string_view text) {
    static constexpr std::string_view marker = "$NEWLINE$";
    auto markerAt = [&](size_t i) {
        if (i + marker.size() > text.size()) return false;
        for (size_t k = 0; k < marker.size(); ++k) {
            char c = text[i + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != marker[k]) return false;
        }
        return true;
    };
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (markerAt(i)) {
            result += "\r\n";
            i += marker.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

std::string EscapeNewlines(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            result += "$NEWLINE$";
            i += 2;
        } else {
            result += text[i++];
        }
    }
    return result;
}
