// The instance data file of the engine cache (user-writable): split into lines and parsed, then written
// back and parsed again, which must give the same lists, values and variables.
#include "script/instance_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool SamePersisted(const InstanceDataContent& a, const InstanceDataContent& b) {
    std::vector<const InstanceDataContent::Assignment*> left, right;
    for (const auto& x : a.assignments) if (x.persisted) left.push_back(&x);
    for (const auto& x : b.assignments) if (x.persisted) right.push_back(&x);
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i]->name != right[i]->name || left[i]->value != right[i]->value) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const InstanceDataContent first = ParseInstanceData(SplitFileLines(content));
    const InstanceDataContent second = ParseInstanceData(SplitFileLines(FormatInstanceData(first)));
    if (first.sectionsClosed < InstanceDataContent::SectionCount) return 0;
    if (first.lists != second.lists || first.valueLines != second.valueLines) std::abort();
    // A second platform line pair in a damaged file is not kept in its place; otherwise nothing moves.
    size_t platformLines = 0;
    for (const auto& line : SplitFileLines(content)) platformLines += line == "QORN64WOW";
    if (platformLines <= 1 && (!SamePersisted(first, second) || first.hasPlatform != second.hasPlatform ||
                               first.platform != second.platform))
        std::abort();
    return 0;
}
