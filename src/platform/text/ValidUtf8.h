#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

/// The Unicode replacement character U+FFFD in UTF-8, which stands for each byte sequence that is not UTF-8.
inline constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

/// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

/// `text` with every ill-formed sequence replaced by U+FFFD (one for each maximal ill-formed part, as Unicode
/// recommends); valid text comes back unchanged. Every text from outside that may reach JSON output passes here
/// where it enters.
std::string ToValidUtf8(std::string_view text);

/// `text` on one line: control characters (line breaks, tabs, other bytes below 0x20 and 0x7F) written as the
/// escapes JSON uses (\n, \t, \u001b), so that a name or key from a file cannot break a message in two.
std::string OnOneLine(std::string_view text);

/// The longest start of `text` of at most `maxBytes` bytes that does not end inside a UTF-8 sequence. `text` is
/// expected to be valid UTF-8; a cut never splits a character.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace velmora
