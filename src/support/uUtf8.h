// UTF-8 and UTF-16 conversions. Internal text is UTF-8 in std::string; UTF-16 appears only where
// a value crosses into something that counts UTF-16 units (JSON \u escapes).
#pragma once

#include <string>
#include <string_view>

namespace nuvik {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Appends the UTF-8 form of one code point; surrogates and values above U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// Decodes one UTF-8 sequence starting at text[pos]. Returns the code point and advances pos past
// it; an invalid or truncated sequence yields U+FFFD and advances by the longest invalid prefix
// (at least one byte), as the Unicode "maximal subpart" rule says.
char32_t DecodeUtf8At(std::string_view text, std::size_t& pos);

// The bytes up to the first NUL (or the end), UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToWide(std::string_view utf8);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view wide);

// Utf8ToWide followed by WideToUtf8: cut at the first NUL, every invalid sequence replaced.
std::string CleanUtf8(std::string_view bytes);

}  // namespace nuvik
