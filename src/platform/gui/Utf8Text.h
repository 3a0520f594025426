#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// The code points of UTF-8 `text`. Lenient: a byte that does not start a valid sequence stands for itself.
std::vector<char32_t> DecodeUtf8(std::string_view text);
/// Appends `point` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t point);
/// Number of code points in UTF-8 `text`.
std::size_t Utf8Length(std::string_view text);
/// Removes the last code point (all of its bytes) of UTF-8 `text`; nothing when empty.
void RemoveLastUtf8Character(std::string& text);

}  // namespace velmora
