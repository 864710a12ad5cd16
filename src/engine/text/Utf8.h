// UTF-8 decoding for the text engine. Text indices everywhere in the text engine count
// Unicode code points, not bytes, so scripts and layout agree on "the n-th character".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine::text {

// Code points of `s`. A byte that does not start a well-formed sequence (bad lead, short or
// overlong sequence, surrogate, beyond U+10FFFF) decodes as U+FFFD and consumes one byte.
void DecodeUtf8(std::string_view s, std::vector<char32_t>& out);
std::u32string DecodeUtf8(std::string_view s);
// Appends the UTF-8 form of one code point.
void AppendUtf8(char32_t cp, std::string& out);
// Number of code points, counted as DecodeUtf8 would.
size_t CountCodePoints(std::string_view s);
// Byte offset of the code point at `index` (the size of `s` for an index at or past the end).
size_t ByteOffsetOfCodePoint(std::string_view s, size_t index);

}  // namespace engine::text
