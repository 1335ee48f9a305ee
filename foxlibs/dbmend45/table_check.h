// Checks, reports on and repairs the headers of one table file and its memo file on disk.
#pragma once

#include "table_header.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dbmend {

struct TableCheckRequest {
    std::string fileName;
    CheckMode mode = CheckMode::Check;
    // Set only when the caller named a block size; without one a stored block size is kept.
    std::optional<int32_t> blockSizeArgument;
    bool visualFoxPro = true;
};

// Answers the sum of the differing fields' bits (0 after a repair) or a negative error code; fills
// *report (when given) in report mode.
int CheckTableHeader(const TableCheckRequest& request, TableHeaderReport* report);

} // namespace dbmend
