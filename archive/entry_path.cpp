#include "entry_path.h"

#include <windows.h>

namespace kvt::archive {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Windows drops trailing dots and blanks of a path part, so ". ." or "..." would climb like "..".
bool IsOnlyDotsAndBlanks(const std::wstring& part) {
    return part.find_first_not_of(L". ") == std::wstring::npos;
}

} // namespace

std::wstring DisplayEntryName(const std::wstring& rawName) {
    std::wstring name = rawName;
    for (wchar_t& c : name)
        if (c == L'/') c = L'\\';
    return name;
}

std::optional<std::vector<std::wstring>> SafeEntryParts(const std::wstring& rawName) {
    if (rawName.empty() || IsSeparator(rawName.front())) return std::nullopt;
    if (rawName.find(L':') != std::wstring::npos) return std::nullopt;
    std::vector<std::wstring> parts;
    std::wstring part;
    auto takePart = [&]() -> bool {
        if (part.empty() || part == L".") return true;
        if (IsOnlyDotsAndBlanks(part)) return false;
        parts.push_back(part);
        return true;
    };
    for (wchar_t c : rawName) {
        if (IsSeparator(c)) {
            if (!takePart()) return std::nullopt;
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!takePart() || parts.empty()) return std::nullopt;
    return parts;
}

bool IsAcceptableTargetName(const std::string& name) { return name.find_first_of("*?") == std::string::npos; }

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
    if (path.size() <= folder.size() + 1) return false;
    if (path[folder.size()] != L'\\') return false;
    return CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

} // namespace kvt::archive
