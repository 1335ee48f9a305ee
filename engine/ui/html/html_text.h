// Characters of HTML pages: the bytes of a page turned into UTF-8, and character references ("&amp;",
// "&#233;", "&#x20AC;") turned into the characters they name. No windows.h: pages come from outside,
// so this code also builds natively for fuzzing.
#pragma once

#include <cstdint>
#include <string>

namespace ui::html {

// Appends the UTF-8 form of a code point; code points that cannot stand in a text (surrogates, beyond
// U+10FFFF, NUL) become U+FFFD.
void AppendUtf8(std::string& out, uint32_t codePoint);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string& bytes);

// The page's bytes as UTF-8. A UTF-8 byte order mark, a declared UTF-8 charset or bytes that are valid
// UTF-8 keep the bytes; anything else is read as Windows-1252 (the code page the pages of a setup are
// written in). Invalid sequences never reach the caller.
std::string PageTextToUtf8(const std::string& bytes, bool declaredUtf8);

// The code point of a named reference without its "&" and ";" ("amp", "eacute"); 0 when not known.
uint32_t NamedCharacter(const std::string& name);

// Decodes the character references of a text (text content or attribute value) into UTF-8. A "&" that
// starts no known reference stays as written. Each reference is read once: its result is never read
// again as markup or as another reference.
std::string DecodeCharacterReferences(const std::string& text);

} // namespace ui::html
