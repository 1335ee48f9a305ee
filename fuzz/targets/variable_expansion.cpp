// Variable references in script texts, expanded over a small variable set the input defines: each line
// but the last is NAME=VALUE (at most eight are kept, each value cut to eight bytes), the last line is the
// text to expand, plainly and as quoted operands. The expansion is exact, so values that each refer to the
// next several times multiply with every level: the short values keep that product small enough for the
// fuzzer's memory while every way of opening and closing references stays reachable.
#include "script/variables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

constexpr size_t kValueBytes = 8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    TVariableManager variables(false, false);
    size_t start = 0, defined = 0;
    for (size_t end; (end = input.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = input.substr(start, end - start);
        size_t equals = line.find('=');
        if (equals == std::string::npos || defined == 8) continue;
        variables.Define(line.substr(0, equals), line.substr(equals + 1, kValueBytes));
        ++defined;
    }
    const std::string text = input.substr(start);
    const std::string expanded = variables.Expand(text);
    if (text.find('$') == std::string::npos && expanded != text) std::abort();
    (void)variables.ExpandQuoted(text);
    return 0;
}
