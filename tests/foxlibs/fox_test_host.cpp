/*
 * Loads a library, gives it a table of callbacks and runs its functions one at a time, gathering
 * what they ask for into one result. The constructor fills services_ and trades it for the
 * library's function table, which FunctionNames and Find walk. Call checks the arguments, builds
 * the parameter block and sets current_ and call_ before entering the library, because the
 * callbacks are static functions that reach the host only through those pointers. A callback that
 * ran outside Call would dereference null. Handle blocks stay in handles_ after a call, so
 * LastHandleBytes can still read them.
 */
#include "fox_test_host.h"

#include <sstream>

namespace kvt::test {
namespace {

// Filler after a handle's text: a library that reads past the length sees it instead of a 0 byte.
constexpr char kBeyondText = '#';
constexpr size_t kSlack = 16;

// Changes only a to z, so the result does not depend on the locale.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct ParameterSpec {
    std::string types;
    bool optional = false;
};
std::vector<ParameterSpec> ParseTypes(const std::string& types) {
    std::vector<ParameterSpec> specs;
    std::stringstream stream(types);
    std::string item;
    bool optional = false;
    while (std::getline(stream, item, ',')) {
        ParameterSpec spec;
        if (!item.empty() && item[0] == '.') {
            optional = true;
            item.erase(0, 1);
        }
        spec.types = Upper(item);
        spec.optional = optional;
        specs.push_back(spec);
    }
    return specs;
}

// A '?' takes either kind of argument. Otherwise the argument's letter must be among the types, so
// an integer is refused where only "C" is listed.
bool Accepts(const std::string& types, const FoxArgument& argument) {
    if (types.find('?') != std::string::npos) return true;
    char type = std::holds_alternative<std::string>(argument) ? fox::kTypeCharacter : fox::kTypeInteger;
    return types.find(type) != std::string::npos;
}

} // namespace

FoxTestHost* FoxTestHost::current_ = nullptr;

std::string FoxCallResult::Screen() const {
    std::string screen;
    for (const std::string& text : printed) screen += text;
    return screen;
}

FoxTestHost::FoxTestHost(const std::string& libraryPath) {
    services_.Execute = &FoxTestHost::Execute;
    services_.PutStr = &FoxTestHost::PutStr;
    services_.RetInt = &FoxTestHost::RetInt;
    services_.RetChar = &FoxTestHost::RetChar;
    services_.Error = &FoxTestHost::Error;
    services_.HandToPtr = &FoxTestHost::HandToPtr;
    services_.HLock = &FoxTestHost::HLock;
    services_.HUnLock = &FoxTestHost::HUnLock;
    services_.SetHandSize = &FoxTestHost::SetHandSize;
    services_.GetHandSize = &FoxTestHost::GetHandSize;

    module_ = LoadLibraryA(libraryPath.c_str());
    // table_ stays null here, and also when the export below is missing, so loaded() answers false
    // in both cases.
    if (!module_) return;
    using Dispatch = const fox::FoxTable*(FOX_FASTCALL*)(const fox::FoxServices*);
    // This is the 32-bit fastcall form of the name: a leading @ and, at the end, the 4 bytes of
    // arguments.
    auto dispatch = reinterpret_cast<Dispatch>(reinterpret_cast<void*>(GetProcAddress(module_, "@DispatchAPI@4")));
    if (dispatch) table_ = dispatch(&services_);
}

FoxTestHost::~FoxTestHost() {
    if (module_) FreeLibrary(module_);
}

std::vector<std::string> FoxTestHost::FunctionNames() const {
    std::vector<std::string> names;
    for (const fox::FoxTable* table = table_; table; table = table->nextLibrary)
        for (int i = 0; i < table->infoCount; ++i) names.push_back(table->infos[i].name);
    return names;
}

// Matches without regard to ASCII case. The result points into the library's own table, so it must
// not be used after the destructor frees the library.
const fox::FoxInfo* FoxTestHost::Find(const std::string& name) const {
    for (const fox::FoxTable* table = table_; table; table = table->nextLibrary)
        for (int i = 0; i < table->infoCount; ++i)
            if (Upper(table->infos[i].name) == Upper(name)) return &table->infos[i];
    return nullptr;
}

fox::FoxHandle FoxTestHost::NewHandle(const std::string& text) {
    fox::FoxHandle handle = nextHandle_++;
    Handle& block = handles_[handle];
    block.bytes.assign(text.begin(), text.end());
    block.bytes.reserve(text.size() + kSlack);
    block.bytes.insert(block.bytes.end(), kSlack, kBeyondText);
    block.bytes.resize(text.size()); // the slack stays in capacity, outside the handle's size
    block.locks = 1;                 // a parameter arrives locked
    return handle;
}

FoxCallResult FoxTestHost::Call(const std::string& name, const std::vector<FoxArgument>& arguments) {
    FoxCallResult result;
    const fox::FoxInfo* info = Find(name);
    if (!info) {
        result.refusal = "no function " + name;
        return result;
    }
    std::vector<ParameterSpec> specs = ParseTypes(info->parameterTypes);
    // Checks both the declared count and the parsed types, since the loop below indexes specs by
    // argument number.
    if (arguments.size() > static_cast<size_t>(info->parameterCount) || arguments.size() > specs.size()) {
        result.refusal = "too many arguments";
        return result;
    }
    for (size_t i = arguments.size(); i < specs.size(); ++i)
        if (!specs[i].optional) {
            result.refusal = "too few arguments";
            return result;
        }
    fox::FoxParamBlock block;
    block.count = static_cast<int16_t>(arguments.size());
    // Integer arguments keep 0 here. Handles are numbered from 1, so LastHandleBytes finds no
    // block for them and returns "".
    lastArgumentHandles_.assign(arguments.size(), 0);
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (!Accepts(specs[i].types, arguments[i])) {
            result.refusal = "argument " + std::to_string(i + 1) + " has the wrong type";
            return result;
        }
        fox::FoxValue& value = block.p[i];
        if (const std::string* text = std::get_if<std::string>(&arguments[i])) {
            value.type = fox::kTypeCharacter;
            value.length = static_cast<uint32_t>(text->size());
            value.handle = NewHandle(*text);
            lastArgumentHandles_[i] = value.handle;
        } else {
            value.type = fox::kTypeInteger;
            value.intValue = std::get<int32_t>(arguments[i]);
        }
    }
    // The callbacks write to the local result through call_. Both pointers are cleared afterwards
    // because result ends with this function.
    call_ = &result;
    current_ = this;
    info->function(&block);
    current_ = nullptr;
    call_ = nullptr;
    return result;
}

std::string FoxTestHost::LastHandleBytes(int argument) const {
    auto found = handles_.find(lastArgumentHandles_.at(argument));
    if (found == handles_.end()) return "";
    return std::string(found->second.bytes.begin(), found->second.bytes.end());
}

int FoxTestHost::Execute(const char* command) {
    current_->call_->executed.push_back(command);
    return 1;
}
void FoxTestHost::PutStr(const char* text) { current_->call_->printed.push_back(text); }
void FoxTestHost::RetInt(int32_t value, int width) {
    FoxCallResult& call = *current_->call_;
    call.returnType = fox::kTypeInteger;
    call.intValue = value;
    call.width = width;
}
void FoxTestHost::RetChar(const char* text) {
    FoxCallResult& call = *current_->call_;
    call.returnType = fox::kTypeCharacter;
    call.text = text;
}
// Returns to the library, whose code after the call still runs. A second error replaces the first.
void FoxTestHost::Error(int code) { current_->call_->error = code; }

void* FoxTestHost::HandToPtr(fox::FoxHandle handle) {
    auto found = current_->handles_.find(handle);
    return found == current_->handles_.end() ? nullptr : found->second.bytes.data();
}
void FoxTestHost::HLock(fox::FoxHandle handle) { ++current_->handles_.at(handle).locks; }
// The count stops at 0. A new handle has one lock, so a single unlock makes it resizable.
void FoxTestHost::HUnLock(fox::FoxHandle handle) {
    Handle& block = current_->handles_.at(handle);
    if (block.locks > 0) --block.locks;
}
// Answers 1 for success and 0 for failure. A resize replaces the storage, so pointers obtained
// earlier from HandToPtr are no longer valid.
int FoxTestHost::SetHandSize(fox::FoxHandle handle, uint32_t size) {
    if (current_->failSetHandSize_) return 0;
    Handle& block = current_->handles_.at(handle);
    // A locked block cannot move, and growing moves it.
    if (block.locks > 0) return 0;
    // Added bytes start as '#', not 0. Growing 9 bytes to 10 leaves '#' in the last one until the
    // library writes its own terminator.
    std::vector<char> moved(size, kBeyondText);
    std::copy(block.bytes.begin(), block.bytes.begin() + std::min<size_t>(size, block.bytes.size()), moved.begin());
    block.bytes.swap(moved);
    return 1;
}
uint32_t FoxTestHost::GetHandSize(fox::FoxHandle handle) {
    return static_cast<uint32_t>(current_->handles_.at(handle).bytes.size());
}

} // namespace kvt::test
