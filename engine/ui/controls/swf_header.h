// The frame size of a movie file: the bit-packed rectangle (in twips) near the start of the file, read
// from plain movies as stored and from compressed ones after inflating their first bytes. Pure: no
// system calls, so the reader is fuzzed natively.
#pragma once

#include <cstddef>
#include <string>

namespace ui {

// Bytes of the file's start that hold the rectangle: 17 of them from offset 8 in a plain movie.
constexpr size_t kSwfRectOffset = 8;
constexpr size_t kSwfRectBytes = 17;
// What a reader hands over of a compressed movie: enough deflated input for any rectangle.
constexpr size_t kSwfProbeBytes = 4096;

// The 17 rectangle bytes from the start of a movie file, or "" when they cannot be had: a file shorter
// than 25 bytes, a compressed movie that does not inflate to 17 bytes, or an LZMA movie.
std::string SwfHeaderFromStart(const std::string& fileStart);

// Xmax and Ymax of the rectangle in pixels (twips / 20); 0 for a header shorter than 17 bytes.
int SwfWidth(const std::string& header);
int SwfHeight(const std::string& header);

} // namespace ui
