// Decodes a block on a second thread while the caller writes out what was decoded before it: on real file
// trees the decoding and the file system's work overlap instead of adding up. Given the sizes of the block's
// entries, that thread also computes each entry's checksum, so the writer's thread only writes. Where the
// block's decoder has a dictionary, the chunks are slots of it (ByteSource::UseRing): bytes are written from
// where they were decoded, and the read-ahead takes no memory of its own. The first write to each page of
// that ring costs a fault (about 15 us on a virtual machine); the writer's thread makes those writes ahead
// of the decoder where it would otherwise wait for it, going down from the ring's end while the decoder goes
// up from its start, and neither enters a slot the other is in.
#pragma once

#include "folder_decoder.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

namespace kvt::archive {

// The fuzz programs' archives are a few kilobytes: built with KVT_FUZZ_SMALL_READ_AHEAD, the read-ahead's
// chunks and the block sizes that choose it shrink from mebibytes to kibibytes, so that fuzzed blocks go
// through its thread, its ring and its checksums as large ones do.
#ifdef KVT_FUZZ_SMALL_READ_AHEAD
constexpr unsigned kReadAheadScaleShift = 10;
#else
constexpr unsigned kReadAheadScaleShift = 0;
#endif

class ReadAheadSource : public ByteSource {
public:
    // Takes over source; entrySizes are the sizes of the block's entries in order, or none when the caller
    // sums the entries itself. When no thread can be made, reads go straight to the source (and are summed
    // as they pass).
    ReadAheadSource(std::unique_ptr<ByteSource> source, std::vector<uint64_t> entrySizes);
    ~ReadAheadSource() override;
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;

    // Hands out decoded bytes in order; a failure of the decoder is thrown here, where the caller would have
    // met it reading directly.
    size_t Read(uint8_t* buffer, size_t size) override;

    // Like Read, but hands out up to size decoded bytes where they lie, without a copy; they stay valid
    // until the next Read or Borrow.
    size_t Borrow(const uint8_t*& data, size_t size);

    // The checksum of the block's entry at ordinal; known once every byte of that entry was read.
    uint32_t EntryChecksum(size_t ordinal) const { return entryChecksums_[ordinal]; }

private:
    struct Chunk {
        std::vector<uint8_t> data;  // unused when the chunks are slots of the decoder's ring
        const uint8_t* at = nullptr;
        size_t size = 0;
        size_t taken = 0;
        bool last = false;  // the block ends with this chunk
        std::exception_ptr failure;
    };
    // Files written slowly let the decoder run this far ahead for the stretches where it is the slower one.
    static constexpr size_t kChunks = 32;
    static constexpr size_t kChunkSize = size_t{1} << (20 - kReadAheadScaleShift);
    static constexpr size_t kPageSize = 4096;

    static unsigned __stdcall ThreadEntry(void* self);
    void Produce();
    void Fill(Chunk& chunk);
    void FillOwnBuffer(Chunk& chunk);
    void FillFromRing(Chunk& chunk);
    void ChecksumEntries(const uint8_t* data, size_t size);
    void SettleFinishedEntries();
    void EnterRingSlot(size_t chunk);
    bool FaultInNextSlot();
    void WaitForFilledChunk();
    bool InRing() const { return ring_.data != nullptr; }
    void StopThread();
    void ReturnBorrowedChunk();

    std::unique_ptr<ByteSource> source_;
    Chunk chunks_[kChunks];
    HANDLE freeChunks_ = nullptr;    // counts chunks the decoder may fill
    HANDLE filledChunks_ = nullptr;  // counts chunks the reader may take
    HANDLE thread_ = nullptr;
    RingMemory ring_;  // empty when the chunks have buffers of their own
    size_t chunksFilled_ = 0;                // decoder thread
    long nextToFaultIn_ = -1;                // writer thread: the next ring slot to write into first
    std::atomic<long> decoderSlot_{-1};      // the slot the decoder fills on its first pass through the ring
    std::atomic<long> faultingInSlot_{-1};   // the slot the writer writes into first, or -1
    volatile LONG stop_ = 0;
    size_t produceAt_ = 0;
    size_t consumeAt_ = 0;
    bool holding_ = false;  // the reader has taken chunks_[consumeAt_] from the filled count
    bool ended_ = false;
    bool borrowed_ = false;  // a used-up chunk still lent out, handed back to the decoder at the next call
    std::vector<uint8_t> straightBuffer_;  // what Borrow hands out when there is no thread
    std::exception_ptr failure_;
    // Written by the decoder thread (or by Read when there is none) before the bytes that end an entry are read.
    std::vector<uint64_t> entrySizes_;
    std::vector<uint32_t> entryChecksums_;
    size_t entryAt_ = 0;
    uint64_t entryLeft_ = 0;
    uint32_t entryCrc_ = 0;
};

} // namespace kvt::archive
