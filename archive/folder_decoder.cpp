#include "folder_decoder.h"

#include "archive_error.h"
#include "kvt_archive.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

extern "C" {
#include "7zCrc.h"
#include "Bcj2.h"
#include "Bra.h"
#include "CpuArch.h"
#include "Delta.h"
#include "Lzma2Dec.h"
#include "LzmaDec.h"
#include "Ppmd7.h"
}

namespace kvt::archive {

namespace {

// Packed data is read in large pieces: under Wine every read of the archive is a call into the system, and
// with 64 KiB pieces those calls took about a tenth of the decoder thread's time.
constexpr size_t kInputBufferSize = 1 << 20;
constexpr uint32_t kMaxCoders = 64;

constexpr uint64_t kMethodCopy = 0;
constexpr uint64_t kMethodDelta = 3;
constexpr uint64_t kMethodArm64 = 0xA;
constexpr uint64_t kMethodRiscV = 0xB;
constexpr uint64_t kMethodLzma2 = 0x21;
constexpr uint64_t kMethodLzma = 0x030101;
constexpr uint64_t kMethodPpmd = 0x030401;
constexpr uint64_t kMethodBcj = 0x03030103;
constexpr uint64_t kMethodBcj2 = 0x0303011B;
constexpr uint64_t kMethodPpc = 0x03030205;
constexpr uint64_t kMethodIa64 = 0x03030401;
constexpr uint64_t kMethodArm = 0x03030501;
constexpr uint64_t kMethodArmThumb = 0x03030701;
constexpr uint64_t kMethodSparc = 0x03030805;
constexpr uint64_t kMethodAes = 0x06F10701;

[[noreturn]] void DataError(const char* what) { throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, what); }
[[noreturn]] void Unsupported(const char* what) {
    throw ArchiveFailure(KVT_ARCHIVE_UNSUPPORTED_METHOD, what);
}

void* SdkAlloc(ISzAllocPtr, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void SdkFree(ISzAllocPtr, void* address) { std::free(address); }
const ISzAlloc kSdkAlloc = {SdkAlloc, SdkFree};

// The most memory one coder may take for its dictionary or model. Every preset of the 7z writers stays
// well below it; a stored value beyond it is refused as a block that does not fit, before anything is
// allocated, so that a few crafted bytes cannot make the library ask for gigabytes.
constexpr uint64_t kMaxCoderMemory = uint64_t{1} << 28;

// The coders of one block are alive together: their memory is bounded as a whole too. The budget holds one
// coder at the limit and the small side compressors of a BCJ2 chain.
constexpr uint64_t kMaxBlockCoderMemory = kMaxCoderMemory + kMaxCoderMemory / 2;

void CheckCoderMemory(uint64_t bytes, const char* what) {
    if (bytes > kMaxCoderMemory) throw ArchiveFailure(KVT_ARCHIVE_OUT_OF_MEMORY, what);
}

void CheckSdkResult(SRes result, const char* what) {
    if (result == SZ_OK) return;
    if (result == SZ_ERROR_MEM) throw ArchiveFailure(KVT_ARCHIVE_OUT_OF_MEMORY, what);
    if (result == SZ_ERROR_UNSUPPORTED) Unsupported(what);
    DataError(what);
}

// ---------------------------------------------------------------------------------------------------
// Block description

struct CoderSpec {
    uint64_t method = 0;
    uint32_t inStreams = 1; // packed side
    std::vector<uint8_t> props;
};

struct FolderSpec {
    std::vector<CoderSpec> coders;
    std::vector<std::pair<uint32_t, uint32_t>> bonds; // (packed-side stream, coder whose output feeds it)
    std::vector<uint32_t> packStreams;                // packed-side stream read from each pack stream
};

class SpecReader {
public:
    SpecReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() {
        if (pos_ >= size_) DataError("block description truncated");
        return data_[pos_++];
    }
    uint64_t Number() {
        uint8_t first = Byte();
        uint8_t mask = 0x80;
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0) return value | (uint64_t{first & (mask - 1u)} << (8 * i));
            value |= uint64_t{Byte()} << (8 * i);
            mask >>= 1;
        }
        return value;
    }
    uint32_t SmallNumber(uint32_t limit) {
        uint64_t value = Number();
        if (value > limit) DataError("block description out of range");
        return static_cast<uint32_t>(value);
    }
    const uint8_t* Take(size_t count) {
        if (count > size_ - pos_) DataError("block description truncated");
        const uint8_t* at = data_ + pos_;
        pos_ += count;
        return at;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

FolderSpec ParseFolder(const CSzAr& archive, uint32_t folderIndex) {
    size_t begin = archive.FoCodersOffsets[folderIndex];
    size_t end = archive.FoCodersOffsets[folderIndex + 1];
    SpecReader reader(archive.CodersData + begin, end - begin);
    FolderSpec folder;
    uint32_t coderCount = reader.SmallNumber(kMaxCoders);
    if (coderCount == 0) DataError("block without coders");
    uint32_t totalIn = 0;
    for (uint32_t i = 0; i < coderCount; ++i) {
        CoderSpec coder;
        uint8_t main = reader.Byte();
        if (main & 0xC0) Unsupported("coder flags");
        unsigned idSize = main & 0x0F;
        if (idSize > 8) Unsupported("coder id");
        const uint8_t* id = reader.Take(idSize);
        for (unsigned k = 0; k < idSize; ++k) coder.method = (coder.method << 8) | id[k];
        if (main & 0x10) {
            coder.inStreams = reader.SmallNumber(kMaxCoders);
            if (reader.Number() != 1) Unsupported("coder with several outputs");
        }
        if (main & 0x20) {
            uint32_t propsSize = reader.SmallNumber(1u << 16);
            const uint8_t* props = reader.Take(propsSize);
            coder.props.assign(props, props + propsSize);
        }
        totalIn += coder.inStreams;
        if (totalIn > kMaxCoders) DataError("too many streams");
        folder.coders.push_back(std::move(coder));
    }
    for (uint32_t i = 0; i + 1 < coderCount; ++i) {
        uint32_t in = reader.SmallNumber(totalIn - 1);
        uint32_t out = reader.SmallNumber(coderCount - 1);
        folder.bonds.emplace_back(in, out);
    }
    if (totalIn < folder.bonds.size() + 1) DataError("block streams do not add up");
    size_t packCount = totalIn - folder.bonds.size();
    if (packCount == 1) {
        for (uint32_t in = 0; in < totalIn; ++in) {
            bool bound = std::any_of(folder.bonds.begin(), folder.bonds.end(),
                                     [&](const auto& bond) { return bond.first == in; });
            if (!bound) {
                folder.packStreams.push_back(in);
                break;
            }
        }
        if (folder.packStreams.empty()) DataError("block without packed stream");
    } else {
        for (size_t i = 0; i < packCount; ++i) folder.packStreams.push_back(reader.SmallNumber(totalIn - 1));
    }
    return folder;
}

// The shapes of coder chains 7z writers make: at most four coders (BCJ2 with its three compressors) besides
// the decrypting coders, one on each packed stream, and never a compressor decoding another's output. A
// crafted chain of compressors multiplies what a few bytes unpack to; it is refused, not decoded.
constexpr size_t kMaxChainCoders = 4;

bool IsCompressor(uint64_t method) {
    return method == kMethodLzma || method == kMethodLzma2 || method == kMethodPpmd;
}

// The coder that owns a packed-side stream.
uint32_t CoderOfStream(const FolderSpec& folder, uint32_t stream) {
    uint32_t first = 0;
    for (uint32_t coder = 0; coder < folder.coders.size(); ++coder) {
        if (stream < first + folder.coders[coder].inStreams) return coder;
        first += folder.coders[coder].inStreams;
    }
    DataError("stream out of range");
}

void CheckChainShape(const FolderSpec& folder) {
    size_t chained = 0;
    uint32_t firstIn = 0;
    for (const CoderSpec& coder : folder.coders) {
        const bool readsPacked =
            coder.inStreams == 1 &&
            std::find(folder.packStreams.begin(), folder.packStreams.end(), firstIn) != folder.packStreams.end();
        if (!(coder.method == kMethodAes && readsPacked)) ++chained;
        firstIn += coder.inStreams;
    }
    if (chained > kMaxChainCoders) Unsupported("more coders than a 7z writer chains");
    for (const auto& [in, feeding] : folder.bonds) {
        const uint64_t consumer = folder.coders[CoderOfStream(folder, in)].method;
        if (IsCompressor(folder.coders[feeding].method) && IsCompressor(consumer))
            Unsupported("a compressor feeding another");
    }
}

// ---------------------------------------------------------------------------------------------------
// Sources

class PackSource : public ByteSource {
public:
    PackSource(const ArchiveFile& file, uint64_t offset, uint64_t size)
        : file_(file), offset_(offset), left_(size) {}
    size_t Read(uint8_t* buffer, size_t size) override {
        size = static_cast<size_t>(std::min<uint64_t>(size, left_));
        if (size == 0) return 0;
        size_t read = file_.ReadAt(offset_, buffer, size);
        offset_ += read;
        left_ -= read;
        if (read == 0) left_ = 0; // the file ends early: the consumer sees a truncated stream
        return read;
    }

private:
    const ArchiveFile& file_;
    uint64_t offset_;
    uint64_t left_;
};

// Buffered input of a coder.
class Input {
public:
    explicit Input(ByteSource& source) : source_(source), data_(kInputBufferSize) {}
    const uint8_t* current() const { return data_.data() + pos_; }
    size_t available() const { return size_ - pos_; }
    void Consume(size_t count) { pos_ += count; }
    bool ended() const { return ended_; }
    // Makes at least `minimum` bytes available (reading more when fewer are left); false when the stream
    // ends first.
    bool Fill(size_t minimum = 1) {
        if (available() >= minimum) return true;
        std::memmove(data_.data(), data_.data() + pos_, available());
        size_ -= pos_;
        pos_ = 0;
        while (size_ < minimum && !ended_) {
            size_t read = source_.Read(data_.data() + size_, data_.size() - size_);
            if (read == 0) ended_ = true;
            size_ += read;
        }
        return size_ >= minimum;
    }

private:
    ByteSource& source_;
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
    size_t size_ = 0;
    bool ended_ = false;
};

// A source that yields exactly `size` bytes; running dry early is damage.
class SizedSource : public ByteSource {
public:
    explicit SizedSource(uint64_t size) : size_(size), left_(size) {}
    size_t Read(uint8_t* buffer, size_t size) final {
        size = static_cast<size_t>(std::min<uint64_t>(size, left_));
        if (size == 0) return 0;
        return Count(Produce(buffer, size));
    }
    size_t ReadInRing(const uint8_t*& data, size_t size) final {
        size = static_cast<size_t>(std::min<uint64_t>(size, left_));
        if (size == 0) return 0;
        return Count(ProduceInRing(data, size));
    }

protected:
    uint64_t size() const { return size_; }
    // Produces 1..size bytes, or 0 when the input is exhausted.
    virtual size_t Produce(uint8_t* buffer, size_t size) = 0;
    // The same in the source's ring, for sources that have one.
    virtual size_t ProduceInRing(const uint8_t*& data, size_t size) { return ByteSource::ReadInRing(data, size); }

private:
    size_t Count(size_t produced) {
        if (produced == 0) DataError("stream ends early");
        left_ -= produced;
        return produced;
    }

    const uint64_t size_;
    uint64_t left_;
};

class CopyCoder : public SizedSource {
public:
    CopyCoder(ByteSource& in, uint64_t size) : SizedSource(size), in_(in) {}

protected:
    size_t Produce(uint8_t* buffer, size_t size) override { return in_.Read(buffer, size); }

private:
    ByteSource& in_;
};

// A dictionary never needs to be larger than what the stream unpacks to.
uint32_t ReducedDictionary(uint64_t dictionary, uint64_t unpackSize) {
    uint64_t reduced = std::max<uint64_t>(std::min(dictionary, unpackSize), 1u << 12);
    return static_cast<uint32_t>(std::min<uint64_t>(reduced, 0xFFFFFFFFu));
}

// One step of LZMA or LZMA2 into the caller's buffer, fed as the decoder asks; 0 when the input ran dry.
template <typename DecodeStep>
size_t DecodeLzmaFamily(Input& in, size_t size, const char* what, DecodeStep step) {
    for (;;) {
        in.Fill();
        SizeT outSize = size;
        SizeT inSize = in.available();
        ELzmaStatus status;
        SRes result = step(&outSize, &inSize, &status);
        in.Consume(inSize);
        CheckSdkResult(result, what);
        if (outSize != 0) return outSize;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) DataError("stream ends before its size");
        // No progress although input was offered, or no input left: the stream is damaged.
        if (inSize == 0 && (in.ended() || in.available() != 0)) return 0;
    }
}

// The dictionary of an LZMA or LZMA2 decoder as the ring that ByteSource::UseRing describes. The decoder
// reads back at most its dictionary size, so a ring one slot larger than that and than the slots the reader
// holds never decodes over bytes that either still needs; a stream that fits in the ring never wraps.
RingMemory MakeDictionaryRing(CLzmaDec& decoder, uint64_t unpackSize, size_t slotSize, size_t slotsHeld) {
    if (slotSize == 0 || decoder.dicPos != 0 || decoder.processedPos != 0) return {};
    const uint64_t historySlots = (uint64_t{decoder.prop.dicSize} + slotSize - 1) / slotSize;
    const uint64_t streamSlots = std::max<uint64_t>((unpackSize + slotSize - 1) / slotSize, 1);
    const uint64_t slots = std::min(std::max<uint64_t>(historySlots, slotsHeld) + 1, streamSlots);
    if (slots > SIZE_MAX / slotSize) return {};
    auto* ring = static_cast<Byte*>(std::malloc(static_cast<size_t>(slots) * slotSize));
    if (!ring) return {}; // the dictionary the decoder has still serves reads through a copy
    std::free(decoder.dic);   // allocated through kSdkAlloc, as LzmaDec_Free will free the ring
    decoder.dic = ring;
    decoder.dicBufSize = static_cast<size_t>(slots) * slotSize;
    return {ring, decoder.dicBufSize};
}

// One step of an LZMA-family decoder into its ring: up to size bytes, never past the ring's end.
template <typename DecodeToDic>
size_t DecodeInRing(CLzmaDec& decoder, Input& in, const uint8_t*& data, size_t size, const char* what,
                    DecodeToDic decodeToDic) {
    if (decoder.dicPos == decoder.dicBufSize) decoder.dicPos = 0;
    const size_t start = decoder.dicPos;
    size = std::min(size, decoder.dicBufSize - start);
    data = decoder.dic + start;
    return DecodeLzmaFamily(in, size, what, [&](SizeT* outSize, SizeT* inSize, ELzmaStatus* status) {
        const SizeT before = decoder.dicPos;
        SRes result = decodeToDic(before + *outSize, inSize, status);
        *outSize = decoder.dicPos - before;
        return result;
    });
}

class LzmaCoder : public SizedSource {
public:
    LzmaCoder(ByteSource& in, uint64_t size, const std::vector<uint8_t>& props) : SizedSource(size), in_(in) {
        if (props.size() != LZMA_PROPS_SIZE) Unsupported("LZMA properties");
        uint8_t reduced[LZMA_PROPS_SIZE];
        std::memcpy(reduced, props.data(), LZMA_PROPS_SIZE);
        const uint32_t dictionary = ReducedDictionary(GetUi32(props.data() + 1), size);
        CheckCoderMemory(dictionary, "LZMA dictionary");
        SetUi32(reduced + 1, dictionary);
        LzmaDec_CONSTRUCT(&decoder_) CheckSdkResult(
            LzmaDec_Allocate(&decoder_, reduced, LZMA_PROPS_SIZE, &kSdkAlloc), "LZMA dictionary");
        LzmaDec_Init(&decoder_);
    }
    ~LzmaCoder() override { LzmaDec_Free(&decoder_, &kSdkAlloc); }
    RingMemory UseRing(size_t slotSize, size_t slotsHeld) override {
        return MakeDictionaryRing(decoder_, size(), slotSize, slotsHeld);
    }

protected:
    size_t Produce(uint8_t* buffer, size_t size) override {
        return DecodeLzmaFamily(in_, size, "LZMA data",
                                [&](SizeT* outSize, SizeT* inSize, ELzmaStatus* status) {
                                    return LzmaDec_DecodeToBuf(&decoder_, buffer, outSize, in_.current(),
                                                               inSize, LZMA_FINISH_ANY, status);
                                });
    }
    size_t ProduceInRing(const uint8_t*& data, size_t size) override {
        return DecodeInRing(decoder_, in_, data, size, "LZMA data",
                            [&](SizeT limit, SizeT* inSize, ELzmaStatus* status) {
                                return LzmaDec_DecodeToDic(&decoder_, limit, in_.current(), inSize,
                                                           LZMA_FINISH_ANY, status);
                            });
    }

private:
    Input in_;
    CLzmaDec decoder_;
};

uint64_t Lzma2Dictionary(unsigned property) {
    return property == 40 ? 0xFFFFFFFFull : uint64_t{2u | (property & 1u)} << (property / 2 + 11);
}

uint8_t ReducedLzma2Property(uint8_t property, uint64_t unpackSize) {
    if (property > 40) Unsupported("LZMA2 properties");
    uint8_t reduced = property;
    while (reduced > 0 && Lzma2Dictionary(reduced - 1u) >= unpackSize) --reduced;
    CheckCoderMemory(Lzma2Dictionary(reduced), "LZMA2 dictionary");
    return reduced;
}

// What a coder's dictionary or model will take, before it is allocated; 0 for coders without one and for
// properties that its constructor refuses anyway.
uint64_t CoderMemory(const CoderSpec& coder, uint64_t unpackSize) {
    switch (coder.method) {
    case kMethodLzma:
        return coder.props.size() == LZMA_PROPS_SIZE ? ReducedDictionary(GetUi32(coder.props.data() + 1), unpackSize)
                                                     : 0;
    case kMethodLzma2:
        return coder.props.size() == 1 ? Lzma2Dictionary(ReducedLzma2Property(coder.props[0], unpackSize)) : 0;
    case kMethodPpmd: return coder.props.size() == 5 ? GetUi32(coder.props.data() + 1) : 0;
    default: return 0;
    }
}

class Lzma2Coder : public SizedSource {
public:
    Lzma2Coder(ByteSource& in, uint64_t size, const std::vector<uint8_t>& props)
        : SizedSource(size), in_(in) {
        if (props.size() != 1) Unsupported("LZMA2 properties");
        Lzma2Dec_CONSTRUCT(&decoder_)
            CheckSdkResult(Lzma2Dec_Allocate(&decoder_, ReducedLzma2Property(props[0], size), &kSdkAlloc),
                           "LZMA2 dictionary");
        Lzma2Dec_Init(&decoder_);
    }
    ~Lzma2Coder() override { Lzma2Dec_Free(&decoder_, &kSdkAlloc); }
    RingMemory UseRing(size_t slotSize, size_t slotsHeld) override {
        return MakeDictionaryRing(decoder_.decoder, size(), slotSize, slotsHeld);
    }

protected:
    size_t Produce(uint8_t* buffer, size_t size) override {
        return DecodeLzmaFamily(in_, size, "LZMA2 data",
                                [&](SizeT* outSize, SizeT* inSize, ELzmaStatus* status) {
                                    return Lzma2Dec_DecodeToBuf(&decoder_, buffer, outSize, in_.current(),
                                                                inSize, LZMA_FINISH_ANY, status);
                                });
    }
    size_t ProduceInRing(const uint8_t*& data, size_t size) override {
        return DecodeInRing(decoder_.decoder, in_, data, size, "LZMA2 data",
                            [&](SizeT limit, SizeT* inSize, ELzmaStatus* status) {
                                return Lzma2Dec_DecodeToDic(&decoder_, limit, in_.current(), inSize,
                                                            LZMA_FINISH_ANY, status);
                            });
    }

private:
    Input in_;
    CLzma2Dec decoder_;
};

// The PPMd model pulls single bytes through a C interface; a failure of the input below is parked here and
// raised again once the C code has returned.
struct PpmdByteIn {
    IByteIn vt; // first member: the model hands back a pointer to it
    Input* input;
    bool exhausted = false;
    std::exception_ptr failure;
};

Byte PpmdReadByte(IByteInPtr stream) {
    auto* self = reinterpret_cast<PpmdByteIn*>(const_cast<IByteIn*>(stream));
    try {
        if (self->input->Fill()) {
            Byte value = *self->input->current();
            self->input->Consume(1);
            return value;
        }
    } catch (...) {
        self->failure = std::current_exception();
    }
    self->exhausted = true;
    return 0;
}

class PpmdCoder : public SizedSource {
public:
    PpmdCoder(ByteSource& in, uint64_t size, const std::vector<uint8_t>& props) : SizedSource(size), in_(in) {
        if (props.size() != 5) Unsupported("PPMd properties");
        order_ = props[0];
        uint32_t memory = GetUi32(props.data() + 1);
        if (order_ < PPMD7_MIN_ORDER || order_ > PPMD7_MAX_ORDER || memory < PPMD7_MIN_MEM_SIZE ||
            memory > PPMD7_MAX_MEM_SIZE)
            Unsupported("PPMd properties");
        CheckCoderMemory(memory, "PPMd model");
        Ppmd7_Construct(&model_);
        if (!Ppmd7_Alloc(&model_, memory, &kSdkAlloc))
            throw ArchiveFailure(KVT_ARCHIVE_OUT_OF_MEMORY, "PPMd model");
        Ppmd7_Init(&model_, order_);
        byteIn_.vt.Read = PpmdReadByte;
        byteIn_.input = &in_;
        model_.rc.dec.Stream = &byteIn_.vt;
    }
    ~PpmdCoder() override { Ppmd7_Free(&model_, &kSdkAlloc); }

protected:
    size_t Produce(uint8_t* buffer, size_t size) override {
        if (!started_) {
            started_ = true;
            bool ok = Ppmd7z_RangeDec_Init(&model_.rc.dec);
            CheckInput();
            if (!ok) DataError("PPMd data");
        }
        size_t produced = 0;
        while (produced < size) {
            int symbol = Ppmd7z_DecodeSymbol(&model_);
            CheckInput();
            if (symbol < 0) DataError("PPMd data");
            buffer[produced++] = static_cast<uint8_t>(symbol);
        }
        return produced;
    }

private:
    void CheckInput() {
        if (byteIn_.failure) std::rethrow_exception(byteIn_.failure);
        if (byteIn_.exhausted) DataError("PPMd stream ends early");
    }

    Input in_;
    unsigned order_ = 0;
    CPpmd7 model_;
    PpmdByteIn byteIn_{};
    bool started_ = false;
};

// Branch converters and Delta: filters that work in place on a window; bytes at the end of the window that
// a converter leaves alone may begin an instruction and wait for more data.
class FilterCoder : public SizedSource {
public:
    FilterCoder(ByteSource& in, uint64_t size) : SizedSource(size), in_(in), window_(kInputBufferSize) {}

protected:
    // Converts window[0, size) and returns how many leading bytes are final.
    virtual size_t Convert(uint8_t* data, size_t size) = 0;
    // Converts the last bytes of the stream (fewer than an instruction).
    virtual void ConvertTail(uint8_t*, size_t) {}

    size_t Produce(uint8_t* buffer, size_t size) override {
        while (ready_ == handed_) {
            std::memmove(window_.data(), window_.data() + ready_, filled_ - ready_);
            filled_ -= ready_;
            ready_ = handed_ = 0;
            size_t read = ended_ ? 0 : in_.Read(window_.data() + filled_, window_.size() - filled_);
            if (read == 0) {
                ended_ = true;
                if (filled_ == 0) return 0;
                ConvertTail(window_.data(), filled_);
                ready_ = filled_;
                break;
            }
            filled_ += read;
            ready_ = Convert(window_.data(), filled_);
        }
        size_t count = std::min(size, ready_ - handed_);
        std::memcpy(buffer, window_.data() + handed_, count);
        handed_ += count;
        return count;
    }

private:
    ByteSource& in_;
    std::vector<uint8_t> window_;
    size_t handed_ = 0;
    size_t ready_ = 0;
    size_t filled_ = 0;
    bool ended_ = false;
};

class BranchCoder : public FilterCoder {
public:
    BranchCoder(ByteSource& in, uint64_t size, uint64_t method, const std::vector<uint8_t>& props)
        : FilterCoder(in, size), method_(method) {
        if (props.size() == 4 && (method == kMethodArm64 || method == kMethodRiscV))
            pc_ = GetUi32(props.data());
        else if (!props.empty())
            Unsupported("branch filter properties");
    }

protected:
    size_t Convert(uint8_t* data, size_t size) override {
        uint8_t* end = data;
        switch (method_) {
        case kMethodBcj: end = z7_BranchConvSt_X86_Dec(data, size, pc_, &x86State_); break;
        case kMethodPpc: end = z7_BranchConv_PPC_Dec(data, size, pc_); break;
        case kMethodIa64: end = z7_BranchConv_IA64_Dec(data, size, pc_); break;
        case kMethodArm: end = z7_BranchConv_ARM_Dec(data, size, pc_); break;
        case kMethodArmThumb: end = z7_BranchConv_ARMT_Dec(data, size, pc_); break;
        case kMethodSparc: end = z7_BranchConv_SPARC_Dec(data, size, pc_); break;
        case kMethodArm64: end = z7_BranchConv_ARM64_Dec(data, size, pc_); break;
        case kMethodRiscV: end = z7_BranchConv_RISCV_Dec(data, size, pc_); break;
        default: Unsupported("branch filter");
        }
        size_t done = static_cast<size_t>(end - data);
        pc_ += static_cast<uint32_t>(done);
        return done;
    }

private:
    uint64_t method_;
    uint32_t pc_ = 0;
    uint32_t x86State_ = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
};

class DeltaCoder : public FilterCoder {
public:
    DeltaCoder(ByteSource& in, uint64_t size, const std::vector<uint8_t>& props) : FilterCoder(in, size) {
        if (props.size() != 1) Unsupported("Delta properties");
        distance_ = props[0] + 1u;
        Delta_Init(state_);
    }

protected:
    size_t Convert(uint8_t* data, size_t size) override {
        Delta_Decode(state_, distance_, data, size);
        return size;
    }

private:
    unsigned distance_ = 1;
    uint8_t state_[DELTA_STATE_SIZE];
};

class Bcj2Coder : public SizedSource {
public:
    Bcj2Coder(std::array<ByteSource*, BCJ2_NUM_STREAMS> inputs, uint64_t size,
              const std::vector<uint8_t>& props)
        : SizedSource(size) {
        if (!props.empty()) Unsupported("BCJ2 properties");
        for (size_t i = 0; i < inputs.size(); ++i) inputs_[i] = std::make_unique<Input>(*inputs[i]);
        Bcj2Dec_Init(&decoder_);
    }

protected:
    size_t Produce(uint8_t* buffer, size_t size) override {
        decoder_.dest = buffer;
        decoder_.destLim = buffer + size;
        for (;;) {
            for (size_t i = 0; i < BCJ2_NUM_STREAMS; ++i) {
                // The decoder takes call and jump targets four bytes at a time whenever any byte is left:
                // it must only ever see whole targets, also in a damaged stream.
                size_t usable = inputs_[i]->available();
                if (i == BCJ2_STREAM_CALL || i == BCJ2_STREAM_JUMP) usable &= ~size_t{3};
                decoder_.bufs[i] = inputs_[i]->current();
                decoder_.lims[i] = inputs_[i]->current() + usable;
            }
            SRes result = Bcj2Dec_Decode(&decoder_);
            for (size_t i = 0; i < BCJ2_NUM_STREAMS; ++i)
                inputs_[i]->Consume(static_cast<size_t>(decoder_.bufs[i] - inputs_[i]->current()));
            CheckSdkResult(result, "BCJ2 data");
            size_t produced = static_cast<size_t>(decoder_.dest - buffer);
            if (produced == size) return produced;
            if (decoder_.state >= BCJ2_NUM_STREAMS) return produced; // output pending; caller reads again
            unsigned wanted = decoder_.state;
            size_t minimum = wanted == BCJ2_STREAM_CALL || wanted == BCJ2_STREAM_JUMP ? 4 : 1;
            if (!inputs_[wanted]->Fill(minimum)) return produced;
        }
    }

private:
    std::array<std::unique_ptr<Input>, BCJ2_NUM_STREAMS> inputs_;
    CBcj2Dec decoder_;
};

class AesCoder : public SizedSource {
public:
    AesCoder(ByteSource& in, uint64_t size, const std::array<uint8_t, 32>& key,
             const std::array<uint8_t, 16>& iv)
        : SizedSource(size), in_(in), decryptor_(key, iv),
          storage_(new (std::nothrow) uint8_t[kInputBufferSize + 15]) {
        if (!storage_) throw ArchiveFailure(KVT_ARCHIVE_OUT_OF_MEMORY, "AES buffer");
        // 16-byte aligned by hand: the runtime's aligned allocation is missing from older systems.
        auto address = reinterpret_cast<uintptr_t>(storage_.get());
        window_ = storage_.get() + ((16 - address % 16) % 16);
    }

protected:
    size_t Produce(uint8_t* buffer, size_t size) override {
        if (handed_ == ready_) {
            handed_ = ready_ = 0;
            size_t filled = 0;
            // Whole blocks only: read on until the window holds a multiple of 16 bytes or the input ends.
            while (filled < kInputBufferSize) {
                size_t read = in_.Read(window_ + filled, kInputBufferSize - filled);
                if (read == 0) break;
                filled += read;
                if (filled % 16 == 0 && filled >= 4096) break;
            }
            if (filled % 16 != 0) DataError("encrypted stream is not whole blocks");
            decryptor_.Decrypt(window_, filled / 16);
            ready_ = filled;
            if (filled == 0) return 0;
        }
        size_t count = std::min(size, ready_ - handed_);
        std::memcpy(buffer, window_ + handed_, count);
        handed_ += count;
        return count;
    }

private:
    ByteSource& in_;
    AesCbcDecryptor decryptor_;
    std::unique_ptr<uint8_t[]> storage_;
    uint8_t* window_ = nullptr;
    size_t handed_ = 0;
    size_t ready_ = 0;
};

// The block's coders wired together; reading the main coder pulls everything below it.
class FolderSource : public ByteSource {
public:
    FolderSource(DecodeContext& context, const CSzAr& archive, uint32_t folderIndex, uint64_t dataStart)
        : context_(context), archive_(archive), folderIndex_(folderIndex), dataStart_(dataStart),
          spec_(ParseFolder(archive, folderIndex)) {
        uint32_t packFirst = archive.FoStartPackStreamIndex[folderIndex];
        uint32_t packEnd = archive.FoStartPackStreamIndex[folderIndex + 1];
        if (packEnd - packFirst != spec_.packStreams.size()) DataError("block pack streams do not match");
        firstInStream_.push_back(0);
        for (const CoderSpec& coder : spec_.coders)
            firstInStream_.push_back(firstInStream_.back() + coder.inStreams);
        CheckChainShape(spec_);
        uint64_t memory = 0;
        for (uint32_t coder = 0; coder < spec_.coders.size(); ++coder)
            memory += CoderMemory(spec_.coders[coder], UnpackSize(coder));
        if (memory > kMaxBlockCoderMemory) throw ArchiveFailure(KVT_ARCHIVE_OUT_OF_MEMORY, "coders of a block");
        building_.assign(spec_.coders.size(), false);
        uint32_t mainCoder = archive.FoToMainUnpackSizeIndex[folderIndex];
        if (mainCoder >= spec_.coders.size()) DataError("block main coder out of range");
        main_ = BuildCoder(mainCoder);
        left_ = UnpackSize(mainCoder);
        if (SzBitWithVals_Check(&archive.FolderCRCs, folderIndex)) storedCrc_ = archive.FolderCRCs.Vals[folderIndex];
    }

    // A block's stored checksum is the only guard of packed headers (names, sizes, file checksums): the
    // whole output is checked when its last byte is handed out, before the caller can act on it.
    size_t Read(uint8_t* buffer, size_t size) override { return Check(buffer, main_->Read(buffer, size)); }
    RingMemory UseRing(size_t slotSize, size_t slotsHeld) override { return main_->UseRing(slotSize, slotsHeld); }
    size_t ReadInRing(const uint8_t*& data, size_t size) override {
        const size_t read = main_->ReadInRing(data, size);
        return Check(data, read);
    }

private:
    size_t Check(const uint8_t* data, size_t read) {
        if (!storedCrc_) return read;
        crc_ = CrcUpdate(crc_, data, read);
        left_ -= std::min<uint64_t>(read, left_);
        if (read != 0 && left_ == 0 && CRC_GET_DIGEST(crc_) != *storedCrc_) DataError("block checksum mismatch");
        return read;
    }

    uint64_t UnpackSize(uint32_t coder) const {
        return archive_.CoderUnpackSizes[archive_.FoToCoderUnpackSizes[folderIndex_] + coder];
    }

    ByteSource* BuildInput(uint32_t inStream) {
        for (const auto& bond : spec_.bonds)
            if (bond.first == inStream) return BuildCoder(bond.second);
        for (size_t k = 0; k < spec_.packStreams.size(); ++k) {
            if (spec_.packStreams[k] != inStream) continue;
            uint32_t pack = archive_.FoStartPackStreamIndex[folderIndex_] + static_cast<uint32_t>(k);
            uint64_t offset = dataStart_ + archive_.PackPositions[pack];
            uint64_t size = archive_.PackPositions[pack + 1] - archive_.PackPositions[pack];
            return Keep(std::make_unique<PackSource>(context_.file(), offset, size));
        }
        DataError("coder input not connected");
    }

    ByteSource* BuildCoder(uint32_t index) {
        if (building_[index]) DataError("coders form a loop");
        building_[index] = true;
        const CoderSpec& coder = spec_.coders[index];
        std::vector<ByteSource*> inputs;
        for (uint32_t s = firstInStream_[index]; s < firstInStream_[index + 1]; ++s)
            inputs.push_back(BuildInput(s));
        uint64_t size = UnpackSize(index);
        if (coder.method == kMethodBcj2) {
            if (inputs.size() != BCJ2_NUM_STREAMS) Unsupported("BCJ2 streams");
            return Keep(std::make_unique<Bcj2Coder>(
                std::array<ByteSource*, BCJ2_NUM_STREAMS>{inputs[0], inputs[1], inputs[2], inputs[3]}, size,
                coder.props));
        }
        if (inputs.size() != 1) Unsupported("coder with several inputs");
        ByteSource& in = *inputs[0];
        switch (coder.method) {
        case kMethodCopy: return Keep(std::make_unique<CopyCoder>(in, size));
        case kMethodLzma: return Keep(std::make_unique<LzmaCoder>(in, size, coder.props));
        case kMethodLzma2: return Keep(std::make_unique<Lzma2Coder>(in, size, coder.props));
        case kMethodPpmd: return Keep(std::make_unique<PpmdCoder>(in, size, coder.props));
        case kMethodDelta: return Keep(std::make_unique<DeltaCoder>(in, size, coder.props));
        case kMethodBcj:
        case kMethodPpc:
        case kMethodIa64:
        case kMethodArm:
        case kMethodArmThumb:
        case kMethodSparc:
        case kMethodArm64:
        case kMethodRiscV: return Keep(std::make_unique<BranchCoder>(in, size, coder.method, coder.props));
        case kMethodAes: {
            AesProperties properties = ParseAesProperties(coder.props.data(), coder.props.size());
            return Keep(std::make_unique<AesCoder>(in, size, context_.KeyFor(properties), properties.iv));
        }
        default: Unsupported("unknown method");
        }
    }

    ByteSource* Keep(std::unique_ptr<ByteSource> source) {
        nodes_.push_back(std::move(source));
        return nodes_.back().get();
    }

    DecodeContext& context_;
    const CSzAr& archive_;
    uint32_t folderIndex_;
    uint64_t dataStart_;
    FolderSpec spec_;
    std::vector<uint32_t> firstInStream_;
    std::vector<bool> building_;
    std::vector<std::unique_ptr<ByteSource>> nodes_;
    ByteSource* main_ = nullptr;
    uint64_t left_ = 0;
    std::optional<uint32_t> storedCrc_;
    uint32_t crc_ = CRC_INIT_VAL;
};

struct HeaderDecodeState {
    DecodeContext* context = nullptr;
    std::exception_ptr failure;
};
// A plain pointer per thread: a thread-local object with a destructor would need the runtime's per-thread
// exit list, which only newer systems offer.
thread_local HeaderDecodeState* t_headerDecode = nullptr;

} // namespace

size_t ByteSource::ReadInRing(const uint8_t*&, size_t) {
    throw std::logic_error("read in a ring of a source without one");
}

DecodeContext::~DecodeContext() {
    for (CachedKey& cached : keys_) WipeSecret(cached.key.data(), cached.key.size());
}

std::array<uint8_t, 32> DecodeContext::KeyFor(const AesProperties& properties) {
    for (const CachedKey& cached : keys_)
        if (cached.cyclesPower == properties.cyclesPower && cached.salt == properties.salt) return cached.key;
    if (!passwords_) throw ArchiveFailure(KVT_ARCHIVE_PASSWORD_NEEDED, "no password");
    // 7z writers give every block of an archive the same salt, so one key serves them all; blocks that
    // each bring a salt of their own must not add up to seconds of key rounds.
    const uint64_t rounds = KeyRounds(properties);
    if (rounds > kMaxKeyRoundsPerArchive - roundsSpent_)
        throw ArchiveFailure(KVT_ARCHIVE_UNSUPPORTED_METHOD, "too many different keys");
    roundsSpent_ += rounds;
    std::array<uint8_t, 32> key = DeriveAesKey(properties, passwords_->Password());
    keys_.push_back({properties.cyclesPower, properties.salt, key});
    return key;
}

std::unique_ptr<ByteSource> OpenFolder(DecodeContext& context, const CSzAr& archive, uint32_t folderIndex,
                                       uint64_t dataStart) {
    return std::make_unique<FolderSource>(context, archive, folderIndex, dataStart);
}

bool FolderNeedsPassword(const CSzAr& archive, uint32_t folderIndex) {
    const FolderSpec spec = ParseFolder(archive, folderIndex);
    return std::any_of(spec.coders.begin(), spec.coders.end(),
                       [](const CoderSpec& coder) { return coder.method == kMethodAes; });
}

HeaderDecodeScope::HeaderDecodeScope(DecodeContext& context) {
    delete t_headerDecode;
    t_headerDecode = new HeaderDecodeState{&context, nullptr};
}

HeaderDecodeScope::~HeaderDecodeScope() {
    delete t_headerDecode;
    t_headerDecode = nullptr;
}

void HeaderDecodeScope::RethrowHeaderFailure() {
    if (t_headerDecode && t_headerDecode->failure) std::rethrow_exception(t_headerDecode->failure);
}

} // namespace kvt::archive

// The SDK's header reader calls this for encoded headers; it replaces the SDK's own block decoder so that
// encrypted headers and every method above are understood there too.
extern "C" SRes SzAr_DecodeFolder(const CSzAr* p, UInt32 folderIndex, ILookInStreamPtr, UInt64 startPos,
                                  Byte* outBuffer, size_t outSize, ISzAllocPtr) {
    using namespace kvt::archive;
    if (!t_headerDecode || !t_headerDecode->context) return SZ_ERROR_FAIL;
    HeaderDecodeState& state = *t_headerDecode;
    try {
        auto source = OpenFolder(*state.context, *p, folderIndex, startPos);
        size_t done = 0;
        while (done < outSize) {
            size_t read = source->Read(outBuffer + done, outSize - done);
            if (read == 0) DataError("header block ends early");
            done += read;
        }
        return SZ_OK;
    } catch (const ArchiveFailure& failure) {
        if (!state.failure) state.failure = std::current_exception();
        switch (failure.code()) {
        case KVT_ARCHIVE_OUT_OF_MEMORY: return SZ_ERROR_MEM;
        case KVT_ARCHIVE_UNSUPPORTED_METHOD: return SZ_ERROR_UNSUPPORTED;
        case KVT_ARCHIVE_READ_ERROR: return SZ_ERROR_READ;
        default: return SZ_ERROR_DATA;
        }
    } catch (...) {
        if (!state.failure) state.failure = std::current_exception();
        return SZ_ERROR_FAIL;
    }
}
