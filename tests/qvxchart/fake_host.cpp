/*
 * Plays the reporting host for a plug-in DLL under test: its callbacks log their name and
 * arguments and give canned answers, and a FakeHost passes the table of them to the plug-in's
 * exported entry points. The callbacks get no context argument, so they reach their object through
 * one file-level pointer, which the constructor and both entry methods set. A test sets up the
 * catalogue and refused fields, runs an entry, then reads the log and the stored values.
 */
#include "fake_host.h"

#include <test_support.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace fakehost {

namespace {

// Not owned. The callbacks use it without a null check, so a FakeHost must be alive whenever the
// plug-in calls back.
FakeHost* current = nullptr;

// The host puts junk into the high word of its 16-bit answers: only the low 16 bits may count.
constexpr int kHighJunk = 0x5A5A0000;

// Builds one line such as "SetExportCommand(5,1)", or "GetFirstField()" without arguments. CallsOf
// and CallOrder rely on the bracket straight after the name.
template <typename... Args>
void Log(const std::string& slot, const Args&... args) {
    std::ostringstream line;
    line << slot << '(';
    bool first = true;
    ((line << (first ? "" : ",") << args, first = false), ...);
    line << ')';
    current->log.push_back(line.str());
}

// Building a std::string from a null pointer is undefined, so null becomes visible text instead.
std::string Text(const char* text) { return text ? text : "<null>"; }

// The target needs 256 bytes: strncpy pads short text with zeros up to 255 and leaves longer text
// unterminated, hence the last byte set by hand.
void CopyOut(char* target, const std::string& text) {
    std::strncpy(target, text.c_str(), 255);
    target[255] = '\0';
}

int WINAPI BeginFieldList(int id, int what) {
    Log("BeginFieldList", id, what);
    current->walkPosition = 0;
    return kHighJunk | 7;
}

int WINAPI SetRecordLevel(int id, int level) {
    std::ostringstream hex;
    hex << "0x" << std::hex << level;
    Log("SetRecordLevel", id, hex.str());
    return 0;
}

// Delivers one catalogue entry and moves on. Past the end the low word is 1 and the outputs stay
// untouched; with two entries, that is the third call.
int Walk(char* table, char* field, char* display, int* value) {
    if (current->walkPosition >= current->catalogue.size()) return kHighJunk | 1;
    const CatalogueField& next = current->catalogue[current->walkPosition++];
    CopyOut(table, next.table);
    CopyOut(field, next.field);
    CopyOut(display, next.displayText);
    *value = next.value;
    return kHighJunk;
}

int WINAPI GetFirstField(char* table, char* field, char* display, int* value) {
    Log("GetFirstField");
    current->walkPosition = 0;
    return Walk(table, field, display, value);
}

int WINAPI GetNextField(char* table, char* field, char* display, int* value) {
    Log("GetNextField");
    return Walk(table, field, display, value);
}

// Refusals are keyed as "table.field": if "Orders.Total" is in the set, the low word is 3,
// otherwise 0.
int Answer(const char* table, const char* field) {
    return current->refusedFields.count(Text(table) + "." + Text(field)) ? kHighJunk | 3 : kHighJunk;
}

int WINAPI AddFirstRowField(int id, const char* table, const char* field, char* scratch, int zero, int code) {
    Log("AddFirstRowField", id, Text(table), Text(field), zero, code);
    // Overwrites 255 bytes and adds no terminator, so the caller must provide that much room and
    // cannot expect its old contents back.
    std::memset(scratch, 'x', 255);
    return Answer(table, field);
}

int WINAPI AddExportField(int id, const char* table, const char* field, char* scratch, int zero, int code) {
    Log("AddExportField", id, Text(table), Text(field), zero, code);
    std::memset(scratch, 'x', 255);
    return Answer(table, field);
}

int WINAPI SetDataFileName(int id, const char* name) {
    Log("SetDataFileName", id);
    // Kept apart from the log, so the logged call reads the same whatever path was passed.
    current->lastDataFileName = Text(name);
    return 0;
}

int WINAPI SetExportCommand(int id, const char* command, int one) {
    Log("SetExportCommand", id, one);
    current->lastCommandLine = Text(command);
    return 0;
}

int WINAPI StoreSpecification(int id, int length, const void* record) {
    Log("StoreSpecification", id, length);
    // The explicit length keeps zero bytes inside the record. Storing the same id again replaces
    // the earlier record.
    current->store[id] = std::string(static_cast<const char*>(record), static_cast<size_t>(length));
    return 0;
}

int WINAPI FetchSpecification(int id, uint16_t* length, const void** record) {
    Log("FetchSpecification", id);
    // A found record is handed out as a pointer into the store, not a copy, so it holds only until
    // that id is stored again or the store goes away.
    auto found = current->store.find(id);
    if (found == current->store.end()) {
        *length = 0;
        *record = nullptr;
    } else {
        *length = static_cast<uint16_t>(found->second.size());
        *record = found->second.data();
    }
    return 0;
}

int WINAPI EndSpecification(int id, int a, int b) {
    Log("EndSpecification", id, a, b);
    return 0;
}

int WINAPI StartExport(int id) {
    Log("StartExport", id);
    return 0;
}

int WINAPI GetFieldInfo(const char* table, const char* field, const char* display, int value, char* buffer,
                        int size) {
    Log("GetFieldInfo", Text(table), Text(field), Text(display), size);
    // An empty field name gives an empty text, but a null one does not, since Text has already
    // turned it into "<null>".
    std::string info = *Text(field).c_str() ? "Field " + Text(table) + "." + Text(field) + " holds " +
                                                  std::to_string(value)
                                            : "";
    std::strncpy(buffer, info.c_str(), static_cast<size_t>(size) - 1);
    buffer[size - 1] = '\0';
    return 0;
}

} // namespace

HMODULE PlugIn() {
    // Loaded once and kept for the life of the process. A failed load is remembered too, so later
    // calls throw without trying again.
    static HMODULE library = LoadLibraryA((kvt::test::OutDir() + "QVXCHART.DLL").c_str());
    if (!library) throw std::runtime_error("QVXCHART.DLL does not load");
    return library;
}

FakeHost* CurrentHost() { return current; }

FakeHost::FakeHost() {
    // The position in this array is what tells the plug-in which callback is which, so the order
    // must not change.
    void* slots[13] = {reinterpret_cast<void*>(BeginFieldList),     reinterpret_cast<void*>(SetRecordLevel),
                       reinterpret_cast<void*>(GetFirstField),      reinterpret_cast<void*>(GetNextField),
                       reinterpret_cast<void*>(AddFirstRowField),   reinterpret_cast<void*>(AddExportField),
                       reinterpret_cast<void*>(SetDataFileName),    reinterpret_cast<void*>(SetExportCommand),
                       reinterpret_cast<void*>(StoreSpecification), reinterpret_cast<void*>(FetchSpecification),
                       reinterpret_cast<void*>(EndSpecification),   reinterpret_cast<void*>(StartExport),
                       reinterpret_cast<void*>(GetFieldInfo)};
    std::memcpy(table_.slots, slots, sizeof slots);
    current = this;
}

FakeHost::~FakeHost() {
    // A host created later may have taken over the pointer; destroying the older one must not cut
    // it off.
    if (current == this) current = nullptr;
}

int FakeHost::Interactive(int exportId, const std::string& title, HWND parent) {
    using Entry = int(WINAPI*)(int, HWND, int, const CallbackTable*, int, const char*);
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(PlugIn(), "QVEXP_InteractiveEntry")));
    if (!entry) throw std::runtime_error("QVEXP_InteractiveEntry is not exported");
    // Another FakeHost may have been constructed since this one, so the callbacks are pointed back
    // here before the plug-in runs.
    current = this;
    // Junk in the high word of the 16-bit export id must not count either.
    return entry(static_cast<int>(kHighJunk | (exportId & 0xFFFF)), parent, 0x1234, &table_, 0x5678, title.c_str());
}

int FakeHost::Runtime(int exportId, const std::string& title, int mode, const std::string& text1,
                      const std::string& text2) {
    using Entry = int(WINAPI*)(int, HWND, int, const CallbackTable*, int, const char*, int, const char*, const char*);
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(PlugIn(), "QVEXP_RuntimeEntry")));
    if (!entry) throw std::runtime_error("QVEXP_RuntimeEntry is not exported");
    current = this;
    // Masking first keeps the junk intact even for negative numbers: an id of -1 goes out as
    // 0x5A5AFFFF, and a mode of 2 as 0x5A5A0002.
    return entry(static_cast<int>(kHighJunk | (exportId & 0xFFFF)), nullptr, 0, &table_, 0, title.c_str(),
                 kHighJunk | (mode & 0xFFFF), text1.c_str(), text2.c_str());
}

std::vector<std::string> FakeHost::CallsOf(const std::string& slot) const {
    std::vector<std::string> calls;
    // The bracket is part of the comparison, so asking for "GetFirst" does not match
    // "GetFirstField()".
    for (const std::string& line : log)
        if (line.compare(0, slot.size() + 1, slot + "(") == 0) calls.push_back(line);
    return calls;
}

std::vector<std::string> FakeHost::CallOrder() const {
    std::vector<std::string> order;
    for (const std::string& line : log) {
        std::string slot = line.substr(0, line.find('('));
        // The number of these calls grows with the catalogue, so they are left out to keep the
        // order comparable between catalogues.
        if (slot == "GetFirstField" || slot == "GetNextField") continue;
        order.push_back(slot);
    }
    return order;
}

} // namespace fakehost
