#include "script/variables.h"

#include "script/script_globals.h"
#include "base/string_list.h"
#include "base/message_table.h"
#include "base/startup_state.h"

#include <windows.h>

#include <vector>

namespace {

constexpr double kLoadFactor = 2.0;

// One piece of text still to be scanned: the input itself at the bottom, above it the values substituted
// at the scan position, each remembering the variable that produced it.
struct Segment {
    std::string_view text;
    size_t pos = 0;
    const std::string* producedBy; // stored name of the substituted variable; null for the input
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

const std::string* TVariableManager::Peek(std::string_view name) const {
    if (name.empty()) return nullptr;
    return table_.FindValue(name, table_.HashKey(name));
}

const std::string* TVariableManager::Peek(Slot& slot) const {
    if (!slot.node_ || slot.removals_ != table_.RemovalCount()) {
        slot.node_ = slot.name_.empty() ? nullptr : table_.FindNode(slot.name_, table_.HashKey(slot.name_));
        slot.removals_ = table_.RemovalCount();
    }
    return slot.node_ ? &slot.node_->Value : nullptr;
}

std::string TVariableManager::Expand(std::string_view text) { return ExpandWithin(text, nullptr); }

// The common case of the expansion below, without its stack: every reference names a value that holds no
// "$", so nothing substituted is scanned again and each value is appended as it stands. False (with out
// undefined) as soon as a value holds a "$"; the caller then runs the full scan.
bool TVariableManager::ExpandOneLevel(std::string_view text, const std::string* enclosingName,
                                      std::string& out) const {
    out.clear();
    out.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        const size_t dollar = text.find('$', pos);
        if (dollar == std::string_view::npos) break;
        out.append(text, pos, dollar - pos);
        pos = dollar;
        const size_t close = text.find('$', dollar + 1);
        if (close == std::string_view::npos) break;
        const std::string_view name = text.substr(dollar + 1, close - dollar - 1);
        const TCustomHashTable::Node* node = name.empty() ? nullptr : table_.FindNode(name, table_.HashKey(name));
        if (node && !(enclosingName && *enclosingName == node->Key)) {
            if (node->Value.find('$') != std::string::npos) return false;
            out += node->Value;
            pos = close + 1;
        } else {
            out += '$';
            out.append(name);
            pos = close;
        }
    }
    out.append(text, pos, std::string_view::npos);
    return true;
}

// The scan of the rescanning expansion. Output grows by appends, so a long text with many references costs
// time in proportion to its length, not to length times references. The lock is held for the whole scan,
// so the stored texts are read where they lie. No value is substituted inside its own substitution (each
// segment remembers its variable), so every expansion ends and is exact however long its result grows.
std::string TVariableManager::ExpandWithin(std::string_view text, const std::string* enclosingName) {
    if (text.find('$') == std::string_view::npos) return std::string(text);
    StoreLock lock(*this, false);
    std::string out;
    if (ExpandOneLevel(text, enclosingName, out)) return out;
    out.clear();
    std::vector<Segment> stack;
    stack.push_back(Segment{text, 0, nullptr});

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

        const TCustomHashTable::Node* node = name.empty() ? nullptr : table_.FindNode(name, table_.HashKey(name));
        bool insideOwnValue = false;
        if (node) {
            if (enclosingName && *enclosingName == node->Key) insideOwnValue = true;
            // Stored names are unique, so the producing variable is known by its node's name text.
            for (size_t s = 0; s <= closingSegment && !insideOwnValue; ++s) {
                if (stack[s].producedBy == &node->Key) insideOwnValue = true;
            }
        }

        stack.resize(closingSegment + 1, Segment{{}, 0, nullptr});
        if (node && !insideOwnValue) {
            stack.back().pos = closingPos + 1;
            stack.push_back(Segment{node->Value, 0, &node->Key});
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
        std::string key, value;
        bool found = false;
        {
            StoreLock lock(*this, false);
            if (const TCustomHashTable::Node* node = name.empty() ? nullptr : table_.FindNode(name, table_.HashKey(name))) {
                key = node->Key;
                value = node->Value;
                found = true;
            }
        }
        if (found) {
            out += QuotedText(ExpandWithin(value, &key));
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

std::string GetVariable(std::string_view name) { return GlobalVariables().GetValue(name); }

bool VariableExists(std::string_view name) { return GlobalVariables().Exists(name); }

namespace {

bool IsAsciiText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// In silent runs a variable that the command line gave keeps its value against every write but the
// injection of the command line itself.
bool KeptForCommandLine(std::string_view name, std::string_view reason) {
    const StartupGlobals& startup = Startup();
    if (!startup.SilentMode || reason == kInjectOverrideReason || startup.CommandLineVariables.empty()) return false;
    const std::string upperName = AnsiUpperCase(std::string(name));
    const std::vector<std::string>& given = startup.CommandLineVariables;
    for (size_t i = 0; i < given.size(); i += 2) {
        // Case conversion keeps the length of a text.
        if (given[i].size() == upperName.size() && AnsiUpperCase(given[i]) == upperName) return true;
    }
    return false;
}

} // namespace

// An existing variable is assigned (see AssignVariable), a new one is defined as spelled. Outside silent
// runs, and for names whose upper-case spelling finds the same entry, both come down to one table write.
void SetVariable(std::string_view name, std::string_view value, std::string_view reason) {
    if (name.empty()) return;
    TVariableManager& store = GlobalVariables();
    if (!Startup().SilentMode || IsAsciiText(name)) {
        if (KeptForCommandLine(name, reason) && store.Exists(name)) return;
        store.Define(name, value);
        return;
    }
    if (store.Exists(name)) {
        AssignVariable(name, value, reason);
    } else {
        store.Define(name, value);
    }
}

// In silent runs the write goes to the upper-case spelling: a variable defined by it is stored so.
void AssignVariable(std::string_view name, std::string_view value, std::string_view reason) {
    TVariableManager& store = GlobalVariables();
    if (!Startup().SilentMode) {
        store.Define(name, value);
        return;
    }
    if (KeptForCommandLine(name, reason)) return;
    store.Define(AnsiUpperCase(std::string(name)), value);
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

std::string VariableNameOfRef(std::string_view ref) {
    std::string name = StripVariableDelimiters(ref);
    return name.empty() ? std::string(ref) : name;
}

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

bool IsTrueText(std::string_view text) {
    if (text.size() != 4) return text == "-1";
    if (IsAsciiText(text)) {
        static constexpr std::string_view kTrue = "TRUE";
        for (size_t i = 0; i < 4; ++i)
            if ((text[i] & ~0x20) != kTrue[i]) return false;
        return true;
    }
    return AnsiUpperCase(std::string(text)) == "TRUE";
}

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
