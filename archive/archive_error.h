// The library's one failure type: a GetLastArchiveError code and a text for the curious.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kvt::archive {

class ArchiveFailure : public std::runtime_error {
public:
    ArchiveFailure(int32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int32_t code() const { return code_; }

private:
    int32_t code_;
};

} // namespace kvt::archive
