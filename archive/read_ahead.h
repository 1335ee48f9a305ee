// Decodes a block on a second thread while the caller writes out what was decoded before it: on real file
// trees the decoding and the file system's work overlap instead of adding up.
#pragma once

#include "folder_decoder.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <vector>

namespace kvt::archive {

class ReadAheadSource : public ByteSource {
public:
    // Takes over source. When no thread can be made, reads go straight to the source.
    explicit ReadAheadSource(std::unique_ptr<ByteSource> source);
    ~ReadAheadSource() override;
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;

    // Hands out decoded bytes in order; a failure of the decoder is thrown here, where the caller would have
    // met it reading directly.
    size_t Read(uint8_t* buffer, size_t size) override;

private:
    struct Chunk {
        std::vector<uint8_t> data;
        size_t size = 0;
        size_t taken = 0;
        bool last = false;  // the block ends with this chunk
        std::exception_ptr failure;
    };
    static constexpr size_t kChunks = 16;
    static constexpr size_t kChunkSize = size_t{1} << 20;

    static unsigned __stdcall ThreadEntry(void* self);
    void Produce();
    void Fill(Chunk& chunk);
    void StopThread();

    std::unique_ptr<ByteSource> source_;
    Chunk chunks_[kChunks];
    HANDLE freeChunks_ = nullptr;    // counts chunks the decoder may fill
    HANDLE filledChunks_ = nullptr;  // counts chunks the reader may take
    HANDLE thread_ = nullptr;
    volatile LONG stop_ = 0;
    size_t produceAt_ = 0;
    size_t consumeAt_ = 0;
    bool holding_ = false;  // the reader has taken chunks_[consumeAt_] from the filled count
    bool ended_ = false;
    std::exception_ptr failure_;
};

} // namespace kvt::archive
