// The texts a web download reads from outside: addresses (credentials and escapes), the ranges and lengths
// a server announces, and the scrambled block passwords of a script. The first byte picks the reader; the
// rest is its input. Each result must keep the invariants the download relies on.
#include "services/web_media_text.h"
#include "base/engine_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
    case 0: {
        std::string url = input, user, password;
        SplitUrlCredentials(url, user, password);
        // Nothing is invented: the pieces come from the address.
        if (url.size() + user.size() + password.size() > input.size()) std::abort();
        if (!user.empty() && url.find('@') != std::string::npos && url.find('@') < url.find('/')) std::abort();
        break;
    }
    case 1: {
        std::string decoded, error;
        if (DecodeUrlText(input, decoded, error)) {
            if (decoded.size() > input.size()) std::abort();
        } else if (error.empty()) {
            std::abort();
        }
        break;
    }
    case 2: {
        ContentRange range;
        if (ParseContentRange(input, range) &&
            (range.first < 0 || range.last < range.first || (range.total >= 0 && range.last >= range.total)))
            std::abort();
        if (FindHeaderValue(input, "Content-Range").size() > input.size()) std::abort();
        const int64_t length = ParseAnnouncedLength(input);
        if (length < 0 && length != kUnfitLength) std::abort();
        break;
    }
    case 3: {
        std::string plain;
        try {
            DescrambleText(input, plain);
            if (plain.size() * 2 != input.size()) std::abort();
        } catch (const EngineError&) {
        }
        break;
    }
    default: {
        int64_t value = 0;
        for (size_t i = 0; i < input.size() && i < 8; ++i) value = value << 8 | static_cast<uint8_t>(input[i]);
        std::string text;
        FormatCount64(text, static_cast<int64_t>(data[0] / 5 % 6), value);
        if (text.empty()) std::abort();
        (void)DownloadPercent(value, value / 3);
        (void)DownloadStatusText(static_cast<uint32_t>(value));
        break;
    }
    }
    return 0;
}
