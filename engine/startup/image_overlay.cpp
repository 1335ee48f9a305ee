#include "startup/image_overlay.h"

#include "base/engine_error.h"
#include "base/path_utils.h"
#include "base/win_handles.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using FileHandle = script::UniqueHandle;

FileHandle OpenForRead(const std::string& path, DWORD share) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw EngineError("Cannot open file \"" + path + "\"");
    return FileHandle(handle);
}

FileHandle CreateForWrite(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw EngineError("Cannot create file \"" + path + "\"");
    return FileHandle(handle);
}

// The size and seek calls of Windows 95 and NT 4 (their Ex forms came with Windows 2000).
uint64_t SizeOf(HANDLE file, const std::string& path) {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) throw EngineError("Cannot read file \"" + path + "\"");
    return (static_cast<uint64_t>(high) << 32) | low;
}

void Seek(HANDLE file, uint64_t offset, const std::string& path) {
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        throw EngineError("Cannot read file \"" + path + "\"");
}

std::string ReadExactly(HANDLE file, uint64_t count, const std::string& path) {
    std::string data(static_cast<size_t>(count), '\0');
    size_t done = 0;
    while (done < data.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
        DWORD read = 0;
        if (!ReadFile(file, data.data() + done, chunk, &read, nullptr) || read == 0)
            throw EngineError("Read error on file \"" + path + "\"");
        done += read;
    }
    return data;
}

void WriteAll(HANDLE file, const std::string& data, const std::string& path) {
    size_t done = 0;
    while (done < data.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, data.data() + done, chunk, &written, nullptr) || written == 0)
            throw EngineError("Write error on file \"" + path + "\"");
        done += written;
    }
}

template <typename T>
T Field(const unsigned char* base, size_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

// Walks the section table of headers that are known to hold `available` bytes.
uint32_t ImageEndFromHeaders(const unsigned char* base, size_t available) {
    if (available < 0x40) return 0;
    const uint32_t fileHeader = Field<uint32_t>(base, 0x3C) + 4;
    if (static_cast<uint64_t>(fileHeader) + 20 > available) return 0;
    const uint16_t sectionCount = Field<uint16_t>(base, fileHeader + 2);
    const uint16_t optionalHeaderSize = Field<uint16_t>(base, fileHeader + 16);
    const uint64_t table = static_cast<uint64_t>(fileHeader) + 20 + optionalHeaderSize;
    if (table + 40ull * sectionCount > available) return 0;
    uint32_t end = 0;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const unsigned char* entry = base + table + 40ull * i;
        const uint32_t sectionEnd = Field<uint32_t>(entry, 20) + Field<uint32_t>(entry, 16);
        if (sectionEnd > end) end = sectionEnd;
    }
    return end;
}

struct FileSpan {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The certificate table of a signed image lies in the file behind the sections; its directory entry holds
// a file offset, not an address. None for an unsigned image or headers too short to tell.
std::optional<FileSpan> CertificateTable(const unsigned char* base, size_t available) {
    constexpr uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
    constexpr size_t kSecurityEntry = 4;
    if (available < 0x40) return std::nullopt;
    const uint64_t optionalHeader = static_cast<uint64_t>(Field<uint32_t>(base, 0x3C)) + 24;
    if (optionalHeader + 2 > available) return std::nullopt;
    const uint16_t magic = Field<uint16_t>(base, optionalHeader);
    if (magic != kPe32 && magic != kPe32Plus) return std::nullopt;
    const uint64_t directoryCount = optionalHeader + (magic == kPe32 ? 92 : 108);
    const uint64_t entry = optionalHeader + (magic == kPe32 ? 96 : 112) + 8 * kSecurityEntry;
    if (entry + 8 > available || Field<uint32_t>(base, directoryCount) <= kSecurityEntry) return std::nullopt;
    FileSpan table{Field<uint32_t>(base, entry), Field<uint32_t>(base, entry + 4)};
    if (table.offset == 0 || table.size == 0) return std::nullopt;
    return table;
}

// What was appended behind the image, with the certificate table left out: an image signed before data
// was appended carries the data behind the table, one signed afterwards carries the table behind the data
// (padded with up to seven zero bytes to the table's alignment).
FileSpan AppendedSpan(HANDLE file, const std::string& path, uint64_t fileSize, uint32_t imageEnd) {
    FileSpan appended{imageEnd, fileSize - imageEnd};
    const std::string headers = ReadExactly(file, std::min<uint64_t>(fileSize, 4096), path);
    const auto table = CertificateTable(reinterpret_cast<const unsigned char*>(headers.data()), headers.size());
    if (!table || table->offset < imageEnd || table->offset + table->size > fileSize) return appended;
    // The entry may outlive its table: an image copied without it (the bound engine of a light-mode setup)
    // keeps the entry, and a script now lies where it points. Only a certificate header counts.
    Seek(file, table->offset, path);
    const std::string first = ReadExactly(file, std::min<uint64_t>(table->size, 8), path);
    const auto* entry = reinterpret_cast<const unsigned char*>(first.data());
    if (first.size() < 8 || Field<uint32_t>(entry, 0) < 8 || Field<uint32_t>(entry, 0) > table->size ||
        (Field<uint16_t>(entry, 4) != 0x0100 && Field<uint16_t>(entry, 4) != 0x0200))
        return appended;
    if (table->offset == imageEnd) {
        appended.offset = table->offset + table->size;
        appended.size = fileSize - appended.offset;
    } else {
        appended.size = table->offset - imageEnd;
    }
    return appended;
}

std::string WithoutAlignmentPadding(std::string data) {
    for (int i = 0; i < 7 && !data.empty() && data.back() == '\0'; ++i) data.pop_back();
    return data;
}

} // namespace

uint32_t GetImageEndOffset(const void* image) {
    // A mapped module's headers are complete, so the table can be read as far as it goes.
    return ImageEndFromHeaders(static_cast<const unsigned char*>(image), SIZE_MAX);
}

uint32_t GetImageEndOffsetOfFile(const std::string& headerBytes) {
    return ImageEndFromHeaders(reinterpret_cast<const unsigned char*>(headerBytes.data()), headerBytes.size());
}

std::optional<std::string> ReadImageOverlay(const std::string& sourceFile, uint32_t imageEnd) {
    FileHandle file = OpenForRead(sourceFile, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const uint64_t size = SizeOf(file.get(), sourceFile);
    if (size == imageEnd) return std::nullopt;
    if (size < imageEnd) throw EngineError("File \"" + sourceFile + "\" is shorter than its program image");
    const FileSpan appended = AppendedSpan(file.get(), sourceFile, size, imageEnd);
    if (appended.size == 0) return std::nullopt;
    Seek(file.get(), appended.offset, sourceFile);
    std::string data = ReadExactly(file.get(), appended.size, sourceFile);
    if (appended.offset + appended.size < size) data = WithoutAlignmentPadding(std::move(data));
    if (data.empty()) return std::nullopt;
    return data;
}

bool ExtractModuleOverlay(const std::string& sourceFile, const std::string& targetFile, HMODULE module,
                          uint32_t imageSize) {
    const uint32_t imageEnd = imageSize != 0 ? imageSize : GetImageEndOffset(module);
    std::optional<std::string> overlay = ReadImageOverlay(sourceFile, imageEnd);
    if (!overlay) return false;
    FileHandle target = CreateForWrite(targetFile);
    WriteAll(target.get(), *overlay, targetFile);
    return true;
}

bool BindScriptToEngine(const std::string& fileName) {
    try {
        const std::string engine = SafeParamStr(0);
        const std::string staging = fileName + ".to";
        const std::string former = fileName + ".nox";
        {
            FileHandle source = OpenForRead(engine, FILE_SHARE_READ);
            FileHandle target = CreateForWrite(staging);
            WriteAll(target.get(), ReadExactly(source.get(), GetImageEndOffset(GetModuleHandleA(nullptr)), engine), staging);
            source.reset();
            FileHandle script = OpenForRead(fileName, FILE_SHARE_READ);
            WriteAll(target.get(), ReadExactly(script.get(), SizeOf(script.get(), fileName), fileName), staging);
        }
        // A .nox left by an earlier bind must not block the rename, and a failed rename must not pass
        // for a written engine.
        if (!MoveFileExA(fileName.c_str(), former.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
        return MoveFileExA(staging.c_str(), fileName.c_str(), 0) != 0;
    } catch (const std::exception&) {
        return false;
    }
}
