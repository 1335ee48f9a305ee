// Stands in for Visual FoxPro: loads an FLL, checks each call's arguments against the function's type
// string, hands character arguments over as non-terminated handle texts and records what the library
// asks of the host.
#pragma once

#include "fox_api.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace kvt::test {

using FoxArgument = std::variant<std::string, int32_t>;

struct FoxCallResult {
    // Empty when the host accepted the arguments and called the function; else why it refused.
    std::string refusal;
    // The FoxPro error the library raised (0: none).
    int error = 0;
    // 'I' or 'C' for the value the library returned, 0 when it returned none.
    char returnType = 0;
    int32_t intValue = 0;
    int width = 0;
    std::string text;
    // Commands run through _Execute and texts printed through _PutStr during this call.
    std::vector<std::string> executed;
    std::vector<std::string> printed;
    // The printed texts joined, as they would stand on the host's screen.
    std::string Screen() const;
};

class FoxTestHost {
public:
    explicit FoxTestHost(const std::string& libraryPath);
    ~FoxTestHost();
    FoxTestHost(const FoxTestHost&) = delete;
    FoxTestHost& operator=(const FoxTestHost&) = delete;

    bool loaded() const { return table_ != nullptr; }
    std::vector<std::string> FunctionNames() const;
    const fox::FoxInfo* Find(const std::string& name) const;

    FoxCallResult Call(const std::string& name, const std::vector<FoxArgument>& arguments);

    // Makes every _SetHandSize fail, as a host out of memory does.
    void FailSetHandSize(bool fail) { failSetHandSize_ = fail; }
    // The bytes of a character argument's handle after the last call (the library may grow it).
    std::string LastHandleBytes(int argument) const;

private:
    struct Handle {
        std::vector<char> bytes; // the block; its size is the handle size
        int locks = 0;
    };

    fox::FoxHandle NewHandle(const std::string& text);
    static FoxTestHost* current_;
    static int FOX_CALL Execute(const char* command);
    static void FOX_CALL PutStr(const char* text);
    static void FOX_CALL RetInt(int32_t value, int width);
    static void FOX_CALL RetChar(const char* text);
    static void FOX_CALL Error(int code);
    static void* FOX_CALL HandToPtr(fox::FoxHandle handle);
    static void FOX_CALL HLock(fox::FoxHandle handle);
    static void FOX_CALL HUnLock(fox::FoxHandle handle);
    static int FOX_CALL SetHandSize(fox::FoxHandle handle, uint32_t size);
    static uint32_t FOX_CALL GetHandSize(fox::FoxHandle handle);

    HMODULE module_ = nullptr;
    const fox::FoxTable* table_ = nullptr;
    fox::FoxServices services_{};
    std::map<fox::FoxHandle, Handle> handles_;
    std::vector<fox::FoxHandle> lastArgumentHandles_;
    fox::FoxHandle nextHandle_ = 1;
    bool failSetHandSize_ = false;
    FoxCallResult* call_ = nullptr;
};

} // namespace kvt::test
