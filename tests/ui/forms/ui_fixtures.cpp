/*
 * Makes the inputs of the user-interface tests. WriteDialogFile turns the text of a form into a
 * dialog file by running the separate kvtdfm tool, and the tests load the path it returns. The
 * bitmap builders produce whole files in memory, which BitmapPictureData and HexBytes turn into a
 * property value for such a text.
 */
#include "ui_fixtures.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace uitest {

using namespace kvt::test;

std::string WriteDialogFile(const std::string& folder, const std::string& name, const std::string& text, int* exitCode) {
    // The name is appended directly, so the folder has to end with its separator.
    std::string source = folder + name + ".txt", target = folder + name + ".dfm";
    WriteFileBytes(source, text);
    ProcessResult result = RunProcess(QuoteArgument(OutDir() + "\\kvtdfm.exe") + " " + QuoteArgument(source) + " " +
                                      QuoteArgument(target));
    EXPECT_TRUE(result.started) << "kvtdfm could not be started (error " << result.startError << ")";
    // A caller that passes exitCode judges the result itself; for the others a non-zero code fails
    // the test. The target path is returned in either case.
    if (exitCode) *exitCode = static_cast<int>(result.exitCode);
    else EXPECT_EQ(0u, result.exitCode) << "kvtdfm failed on " << source;
    return target;
}

std::string SolidBmp(int width, int height, unsigned rgb) {
    return PatternBmp(width, height, [rgb](int, int) { return rgb; });
}

std::string PatternBmp(int width, int height, const std::function<unsigned(int x, int y)>& pixel) {
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16.
    int stride = (width * 3 + 3) & ~3;
    std::string pixels(static_cast<size_t>(stride * height), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned rgb = pixel(x, y);
            // Rows are stored bottom up, so y = 0 goes last; within a pixel the order is blue,
            // green, red.
            size_t at = static_cast<size_t>((height - 1 - y) * stride + x * 3);
            pixels[at] = static_cast<char>(rgb & 0xFF);
            pixels[at + 1] = static_cast<char>((rgb >> 8) & 0xFF);
            pixels[at + 2] = static_cast<char>((rgb >> 16) & 0xFF);
        }
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    std::string info = le32(40) + le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height)) + le16(1) +
                       le16(24) + le32(0) + le32(static_cast<uint32_t>(pixels.size())) + le32(2835) + le32(2835) +
                       le32(0) + le32(0);
    std::string header = "BM" + le32(static_cast<uint32_t>(14 + info.size() + pixels.size())) + le32(0) + le32(54);
    return header + info + pixels;
}

std::string BitmapPictureData(const std::string& bmp) {
    std::string data = "\x07TBitmap";
    uint32_t size = static_cast<uint32_t>(bmp.size());
    // Low byte first: a 4 x 4 bitmap of 54 + 48 = 102 bytes gives 66 00 00 00.
    for (int i = 0; i < 4; ++i) data += static_cast<char>(size >> (8 * i));
    return data + bmp;
}

std::string HexBytes(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would index outside the digits. 0x1F gives "1" and "F".
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

} // namespace uitest
