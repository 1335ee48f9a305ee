// The Boolean expressions of "Evaluate Expression", as text after variable expansion and as the shape the
// validator checks before it.
#include "script/evaluator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string result = EvaluateCondition(text);
    if (result != "TRUE" && result != "FALSE" && result != "ERROR") std::abort();
    (void)IsValidCondition(text);
    return 0;
}
