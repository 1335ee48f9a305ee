// A plug-in library's output: comma text that replaces the whole variable store. Whatever it holds, the
// store it leaves must survive the trip to the next plug-in and back unchanged (the order in which the
// store lists its variables depends on the order they were defined in, so pairs are compared as a set).
#include "base/string_list.h"
#include "script/variables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> Pairs(const std::string& text) {
    const std::vector<std::string> items = SplitCommaText(text);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i + 1 < items.size(); i += 2) pairs.emplace_back(items[i], items[i + 1]);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadVariablesFromText(std::string(reinterpret_cast<const char*>(data), size));
    const std::string saved = SaveVariablesToText();
    LoadVariablesFromText(saved);
    if (Pairs(SaveVariablesToText()) != Pairs(saved)) std::abort();
    return 0;
}
