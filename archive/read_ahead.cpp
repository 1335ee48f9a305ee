#include "read_ahead.h"

#include <process.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "7zCrc.h"

namespace kvt::archive {

ReadAheadSource::ReadAheadSource(std::unique_ptr<ByteSource> source, std::vector<uint64_t> entrySizes)
    : source_(std::move(source)), entrySizes_(std::move(entrySizes)), entryChecksums_(entrySizes_.size()) {
    entryCrc_ = CRC_INIT_VAL;
    if (!entrySizes_.empty()) entryLeft_ = entrySizes_[0];
    SettleFinishedEntries();
    freeChunks_ = CreateSemaphoreA(nullptr, kChunks, kChunks, nullptr);
    filledChunks_ = CreateSemaphoreA(nullptr, 0, kChunks, nullptr);
    if (!freeChunks_ || !filledChunks_) return;
    // The decoder fills a chunk only after the reader gave back the one kChunks before it, so the reader never
    // holds more than that many slots of the ring.
    ring_ = source_->UseRing(kChunkSize, kChunks);
    nextToFaultIn_ = static_cast<long>(ring_.size / kChunkSize) - 1;
    unsigned id = 0;
    thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ReadAheadSource::ThreadEntry, this, 0, &id));
}

ReadAheadSource::~ReadAheadSource() {
    StopThread();
    if (freeChunks_) CloseHandle(freeChunks_);
    if (filledChunks_) CloseHandle(filledChunks_);
}

void ReadAheadSource::StopThread() {
    if (!thread_) return;
    stop_ = 1;  // seen by the decoder after the semaphore below, which orders memory
    // Whatever chunk the decoder waits for is granted; it then sees the stop.
    ReleaseSemaphore(freeChunks_, kChunks, nullptr);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

unsigned __stdcall ReadAheadSource::ThreadEntry(void* self) {
    static_cast<ReadAheadSource*>(self)->Produce();
    return 0;
}

void ReadAheadSource::Produce() {
    for (;;) {
        WaitForSingleObject(freeChunks_, INFINITE);
        if (stop_) return;
        Chunk& chunk = chunks_[produceAt_];
        if (InRing()) EnterRingSlot(chunksFilled_++);
        Fill(chunk);
        produceAt_ = (produceAt_ + 1) % kChunks;
        const bool last = chunk.last;
        ReleaseSemaphore(filledChunks_, 1, nullptr);
        if (last) return;
    }
}

void ReadAheadSource::Fill(Chunk& chunk) {
    chunk.size = 0;
    chunk.taken = 0;
    try {
        if (InRing())
            FillFromRing(chunk);
        else
            FillOwnBuffer(chunk);
        ChecksumEntries(chunk.at, chunk.size);
    } catch (...) {
        chunk.failure = std::current_exception();
        chunk.last = true;
    }
}

void ReadAheadSource::FillOwnBuffer(Chunk& chunk) {
    // A small block never takes the memory of all chunks.
    if (chunk.data.empty()) chunk.data.resize(kChunkSize);
    chunk.at = chunk.data.data();
    while (chunk.size < kChunkSize) {
        const size_t read = source_->Read(chunk.data.data() + chunk.size, kChunkSize - chunk.size);
        if (read == 0) {
            chunk.last = true;
            return;
        }
        chunk.size += read;
    }
}

// Every chunk but the last is a whole slot, so each one starts where a slot does and lies in one piece.
void ReadAheadSource::FillFromRing(Chunk& chunk) {
    while (chunk.size < kChunkSize) {
        const uint8_t* piece = nullptr;
        const size_t read = source_->ReadInRing(piece, kChunkSize - chunk.size);
        if (read == 0) {
            chunk.last = true;
            return;
        }
        if (chunk.size == 0)
            chunk.at = piece;
        else if (piece != chunk.at + chunk.size)
            throw std::logic_error("a slot of the ring came in pieces");
        chunk.size += read;
    }
}

// The decoder's side of sharing the ring's first pass with the writer's page faulting: it announces the slot
// it is about to fill and waits while the writer is still in that slot. Together with FaultInNextSlot (each
// announces itself before looking at the other) at least one of the two sees the other, so they never
// write into one slot at once.
void ReadAheadSource::EnterRingSlot(size_t chunk) {
    if (chunk >= ring_.size / kChunkSize) return; // past the first pass: every page is in
    decoderSlot_.store(static_cast<long>(chunk));
    while (faultingInSlot_.load() == static_cast<long>(chunk)) Sleep(0);
}

// Writes once into every page of the next slot down from the ring's end, unless the decoder has reached it;
// false when there is nothing left to do.
bool ReadAheadSource::FaultInNextSlot() {
    if (nextToFaultIn_ < 0) return false;
    faultingInSlot_.store(nextToFaultIn_);
    if (decoderSlot_.load() >= nextToFaultIn_) {
        faultingInSlot_.store(-1);
        nextToFaultIn_ = -1;
        return false;
    }
    volatile uint8_t* slot = ring_.data + static_cast<size_t>(nextToFaultIn_) * kChunkSize;
    for (size_t at = 0; at < kChunkSize; at += kPageSize) slot[at] = 0;
    faultingInSlot_.store(-1);
    --nextToFaultIn_;
    return true;
}

void ReadAheadSource::WaitForFilledChunk() {
    while (WaitForSingleObject(filledChunks_, 0) == WAIT_TIMEOUT)
        if (!FaultInNextSlot()) {
            WaitForSingleObject(filledChunks_, INFINITE);
            return;
        }
}

void ReadAheadSource::ChecksumEntries(const uint8_t* data, size_t size) {
    while (size > 0 && entryAt_ < entrySizes_.size()) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(size, entryLeft_));
        entryCrc_ = CrcUpdate(entryCrc_, data, part);
        data += part;
        size -= part;
        entryLeft_ -= part;
        SettleFinishedEntries();
    }
}

// Records the checksum of every entry whose bytes are all in, empty entries included.
void ReadAheadSource::SettleFinishedEntries() {
    while (entryAt_ < entrySizes_.size() && entryLeft_ == 0) {
        entryChecksums_[entryAt_] = CRC_GET_DIGEST(entryCrc_);
        entryCrc_ = CRC_INIT_VAL;
        if (++entryAt_ < entrySizes_.size()) entryLeft_ = entrySizes_[entryAt_];
    }
}

size_t ReadAheadSource::Read(uint8_t* buffer, size_t size) {
    if (!thread_) {
        const size_t read = source_->Read(buffer, size);
        ChecksumEntries(buffer, read);
        return read;
    }
    const uint8_t* data = nullptr;
    const size_t count = Borrow(data, size);
    std::memcpy(buffer, data, count);
    return count;
}

size_t ReadAheadSource::Borrow(const uint8_t*& data, size_t size) {
    if (!thread_) {
        if (straightBuffer_.size() < size) straightBuffer_.resize(size);
        data = straightBuffer_.data();
        return Read(straightBuffer_.data(), size);
    }
    ReturnBorrowedChunk();
    if (failure_) std::rethrow_exception(failure_);
    if (ended_ || size == 0) return 0;
    Chunk& chunk = chunks_[consumeAt_];
    if (!holding_) {
        WaitForFilledChunk();
        holding_ = true;
    }
    if (chunk.failure) {
        // The bytes decoded before the failure went with it; the caller discards the entry either way.
        failure_ = chunk.failure;
        std::rethrow_exception(failure_);
    }
    const size_t count = std::min(size, chunk.size - chunk.taken);
    data = chunk.at + chunk.taken;
    chunk.taken += count;
    if (chunk.taken == chunk.size) {
        ended_ = chunk.last;
        holding_ = false;
        consumeAt_ = (consumeAt_ + 1) % kChunks;
        borrowed_ = !ended_;
    }
    return count;
}

void ReadAheadSource::ReturnBorrowedChunk() {
    if (!borrowed_) return;
    borrowed_ = false;
    ReleaseSemaphore(freeChunks_, 1, nullptr);
}

} // namespace kvt::archive
