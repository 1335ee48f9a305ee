// Data carried behind a program image: the compiled script behind the engine, the language file behind
// the archive library, and the bound engine copy made for a light-mode setup.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

// End of the image's data in its file: the largest PointerToRawData + SizeOfRawData of the section table.
// The table is found through SizeOfOptionalHeader, so 32-bit and 64-bit images both work.
uint32_t GetImageEndOffset(const void* image);
// The same from the first bytes of an image file; 0 when they are not a complete image header.
uint32_t GetImageEndOffsetOfFile(const std::string& headerBytes);

// The bytes of `sourceFile` from `imageEnd` to its end; none when nothing follows the image. Raises
// EngineError when the file cannot be read or is shorter than its image.
std::optional<std::string> ReadImageOverlay(const std::string& sourceFile, uint32_t imageEnd);

// Copies what follows the image of `sourceFile` into `targetFile`; the image end is `imageSize`, or that
// of `module` when `imageSize` is 0. False when nothing follows the image; file errors raise.
bool ExtractModuleOverlay(const std::string& sourceFile, const std::string& targetFile, HMODULE module,
                          uint32_t imageSize);

// Writes `fileName` anew as the running engine's image followed by the former content of `fileName`,
// which is kept as `fileName`.nox. False when any step failed.
bool BindScriptToEngine(const std::string& fileName);
