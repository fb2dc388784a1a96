#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivane {

// Decodes bytes as UTF-8 and gives valid UTF-8 back: each maximal invalid subsequence
// (Unicode's "substitution of maximal subparts") becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Valid UTF-8 text as UTF-16 code units, characters above U+FFFF as surrogate pairs.
// Invalid input is decoded lossily first.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 code units back to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// True for the characters with Unicode's White_Space property.
bool is_unicode_white_space(char32_t c);

// The words of valid UTF-8 text, separated by runs of White_Space characters.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

// Valid UTF-8 text without White_Space characters at either end.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace brivane
