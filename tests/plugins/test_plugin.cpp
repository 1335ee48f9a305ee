// A plug-in library for the tests. The statement's parameter text chooses what it does: its first word is
// the mode, the rest the mode's arguments.
//   echo NAME VALUE    the variables it received plus one pair
//   single NAME VALUE  only that pair
//   raw NAME TEXT      one pair whose value is TEXT as the parameter text holds it, "$" turned into "%"
//                      (so that the value is not expanded again when a script reads it)
//   count              the variables plus CALLS = how often this copy of the library was called
//   window             the variables plus WINDOW = the owner window handle it was given, in decimal
//   zero               no output (length 0)
//   fail               reports failure (-1)
//   huge               announces a length no buffer can hold
//   nozero             announces 5 bytes and fills all 6 of the buffer without a terminating zero
//   crash1 / crash2    an access violation in the first / second call
//   throw              a C++ exception out of the first call
//   raise              an exception that cannot be continued, as other compilers throw theirs
//   overflow           overflows the stack
//   slow N             reports progress N times (10, 20, ... percent, text "step i"); stops when told to
//                      and then returns the variables plus STOPPED TRUE; otherwise returns nothing
//   hang               sleeps for ever without reporting
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using Callback = uint8_t(__stdcall*)(int32_t percent, const char* text);

int callCount = 0;
// The output of the first call, handed over by the second.
std::string pending;

// The text from its index-th blank-separated word on.
std::string Rest(const std::string& text, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = text.find(' ', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    return text.substr(start);
}

std::string Word(const std::string& text, int index) {
    const std::string rest = Rest(text, index);
    return rest.substr(0, rest.find(' '));
}

std::string Append(const std::string& variables, const std::string& name, const std::string& value) {
    return (variables.empty() ? "" : variables + ",") + name + "," + value;
}

// The top of the address space belongs to the system in every process, while page 0 is not reliably
// unmapped (a write there went through in the engine under Wine).
[[gnu::noinline]] void TouchForbidden() {
    *reinterpret_cast<volatile int*>(~static_cast<uintptr_t>(0) - 0xFFFF) = 1;
}

volatile int depthStop = 1;
[[gnu::noinline]] int Recurse(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    return depthStop ? Recurse(depth + 1) + block[0] : 0;
}

int32_t FirstCall(HWND window, const std::string& variables, const std::string& parameters, Callback callback) {
    const std::string mode = Word(parameters, 0);
    ++callCount;
    if (mode == "echo") pending = Append(variables, Word(parameters, 1), Word(parameters, 2));
    else if (mode == "single") pending = Word(parameters, 1) + "," + Word(parameters, 2);
    else if (mode == "raw") {
        pending = Word(parameters, 1) + "," + Rest(parameters, 2);
        for (char& c : pending) c = c == '$' ? '%' : c;
    }
    else if (mode == "count") pending = Append(variables, "CALLS", std::to_string(callCount));
    else if (mode == "window") pending = Append(variables, "WINDOW", std::to_string(reinterpret_cast<uintptr_t>(window)));
    else if (mode == "zero") pending.clear();
    else if (mode == "fail") return -1;
    else if (mode == "huge") return INT32_MAX;
    else if (mode == "nozero") return 5;
    else if (mode == "crash1") TouchForbidden();
    else if (mode == "crash2") pending = Append(variables, "NEVER", "SEEN");
    else if (mode == "throw") throw std::runtime_error("plug-in failure");
    else if (mode == "raise") RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    else if (mode == "overflow") return Recurse(0);
    else if (mode == "hang") for (;;) Sleep(1000);
    else if (mode == "slow") {
        pending.clear();
        const int steps = std::stoi(Word(parameters, 1));
        for (int i = 1; i <= steps; ++i) {
            Sleep(20);
            if (!callback(i * 10, ("step " + std::to_string(i)).c_str())) {
                pending = Append(variables, "STOPPED", "TRUE");
                break;
            }
        }
    } else return -1;
    return static_cast<int32_t>(pending.size());
}

void SecondCall(const std::string& parameters, char* buffer) {
    const std::string mode = Word(parameters, 0);
    if (mode == "crash2") TouchForbidden();
    if (mode == "nozero") {
        std::memcpy(buffer, "NZ,ABX", 6);
        return;
    }
    std::memcpy(buffer, pending.c_str(), pending.size() + 1);
}

} // namespace

extern "C" int32_t __stdcall RunTimeExecute(HWND window, const char* variables, const char* parameters, Callback callback,
                                            void** data, char* buffer) {
    if (!data || *data) return -1;
    if (!buffer) return FirstCall(window, variables, parameters, callback);
    SecondCall(parameters, buffer);
    return 0;
}
