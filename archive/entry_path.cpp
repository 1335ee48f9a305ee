#include "entry_path.h"

#include <windows.h>

namespace kvt::archive {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Windows drops trailing dots and blanks of a path part, so ". ." or "..." would climb like "..".
bool IsOnlyDotsAndBlanks(const std::wstring& part) {
    return part.find_first_not_of(L". ") == std::wstring::npos;
}

// The file system's own case-insensitive comparison of names: CompareStringOrdinal where the system has
// it (Vista on); before that each character upper-cased by the system's table, which is what it does.
bool EqualIgnoringCase(const wchar_t* left, const wchar_t* right, size_t length) {
    using CompareOrdinalFn = int(WINAPI*)(LPCWSTR, int, LPCWSTR, int, BOOL);
    static const auto compareOrdinal = reinterpret_cast<CompareOrdinalFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CompareStringOrdinal")));
    if (compareOrdinal)
        return compareOrdinal(left, static_cast<int>(length), right, static_cast<int>(length), TRUE) == CSTR_EQUAL;
    for (size_t i = 0; i < length; ++i) {
        wchar_t a[2] = {left[i], 0};
        wchar_t b[2] = {right[i], 0};
        CharUpperBuffW(a, 1);
        CharUpperBuffW(b, 1);
        if (a[0] != b[0]) return false;
    }
    return true;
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
    return EqualIgnoringCase(path.c_str(), folder.c_str(), folder.size());
}

} // namespace kvt::archive
