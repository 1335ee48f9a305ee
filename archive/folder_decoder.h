// Streaming decoders for the blocks ("folders") of a 7z archive: a chain of coders is built from the
// block's description and read piece by piece, so memory stays within the coders' dictionaries and
// models however large the block is.
#pragma once

#include "archive_file.h"
#include "seven_zip_aes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include "7z.h"
}

namespace kvt::archive {

// Where a source's ring lies (ByteSource::UseRing); empty when the source has none.
struct RingMemory {
    uint8_t* data = nullptr;
    size_t size = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes; returns 0 only at the end of the stream. Throws ArchiveFailure on bad data.
    virtual size_t Read(uint8_t* buffer, size_t size) = 0;

    // A source that decodes into a window of its own (an LZMA dictionary) can hand its bytes out where it
    // decoded them, which saves a copy of every byte and the memory of a second buffer. Before the first
    // read, UseRing makes that window a ring of whole slots of slotSize bytes, in which the bytes of a slot
    // stay as they are until slotsHeld more slots were filled after it; empty where the source cannot.
    virtual RingMemory UseRing(size_t /*slotSize*/, size_t /*slotsHeld*/) { return {}; }
    // After UseRing: decodes up to size bytes where they lie in one piece (never past the ring's end, so a
    // caller asking for no more than the rest of a slot gets them within it) and points data at them.
    // Returns 0 only at the end of the stream.
    virtual size_t ReadInRing(const uint8_t*& data, size_t size);
};

// Hands out the password for encrypted blocks; throws ArchiveFailure(PASSWORD_NEEDED) when there is none.
class PasswordSource {
public:
    virtual ~PasswordSource() = default;
    virtual const std::u16string& Password() = 0;
};

// What the decoders of one archive share: the file, the password and the keys derived from it.
class DecodeContext {
public:
    DecodeContext(const ArchiveFile& file, PasswordSource* passwords) : file_(file), passwords_(passwords) {}
    ~DecodeContext();
    DecodeContext(const DecodeContext&) = delete;
    DecodeContext& operator=(const DecodeContext&) = delete;
    const ArchiveFile& file() const { return file_; }
    std::array<uint8_t, 32> KeyFor(const AesProperties& properties);

private:
    const ArchiveFile& file_;
    PasswordSource* passwords_;
    struct CachedKey {
        unsigned cyclesPower;
        std::vector<uint8_t> salt;
        std::array<uint8_t, 32> key;
    };
    std::vector<CachedKey> keys_;
    // Eight keys of the rounds 7z writers use.
    static constexpr uint64_t kMaxKeyRoundsPerArchive = uint64_t{1} << 22;
    uint64_t roundsSpent_ = 0;
};

// The output of one block, exactly its unpacked size; reading past damage throws DATA_ERROR.
std::unique_ptr<ByteSource> OpenFolder(DecodeContext& context, const CSzAr& archive, uint32_t folderIndex,
                                       uint64_t dataStart);

// Whether decoding the block asks for the password (one of its coders decrypts).
bool FolderNeedsPassword(const CSzAr& archive, uint32_t folderIndex);

// The context that the SDK's header reader uses for encoded (and encrypted) headers on this thread.
class HeaderDecodeScope {
public:
    explicit HeaderDecodeScope(DecodeContext& context);
    ~HeaderDecodeScope();
    HeaderDecodeScope(const HeaderDecodeScope&) = delete;
    HeaderDecodeScope& operator=(const HeaderDecodeScope&) = delete;
    // The first failure met while decoding headers, rethrown for a precise code.
    static void RethrowHeaderFailure();
};

} // namespace kvt::archive
