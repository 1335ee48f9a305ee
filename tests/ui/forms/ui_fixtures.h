// Fixtures of the user-interface tests: dialog files written by the real writer tool, and captures.
#pragma once

#include "ui/form_stream.h"

#include <functional>
#include <string>

namespace uitest {

// Writes text to a file in folder and runs the writer tool on it; returns the dialog file's path.
// Fails the test (and returns "") when the tool reports an error; *toolOutput gets its messages.
std::string WriteDialogFile(const std::string& folder, const std::string& name, const std::string& text,
                            int* exitCode = nullptr);

// A 24-bit BMP file of the given size in one colour.
std::string SolidBmp(int width, int height, unsigned rgb);
// A 24-bit BMP file whose pixel colours (0xRRGGBB) come from pixel(x, y), top row first.
std::string PatternBmp(int width, int height, const std::function<unsigned(int x, int y)>& pixel);
// Picture.Data as stored for a bitmap: class name "TBitmap", size and the BMP file.
std::string BitmapPictureData(const std::string& bmp);
// Binary bytes in the text form's braces.
std::string HexBytes(const std::string& bytes);

} // namespace uitest
