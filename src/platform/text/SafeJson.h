#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// Deepest nesting of arrays and objects that a JSON text from outside may have (scene files, `--set` values,
/// settings). Deeper values would make copying, printing and freeing them recurse without bound.
inline constexpr int MaxJsonDepth = 64;

/// The deepest nesting of arrays and objects in `text`, counted without parsing (strings are skipped); stops
/// counting once `stopAt` is passed.
int JsonNestingDepth(std::string_view text, int stopAt = MaxJsonDepth);

/// Parses JSON text from outside: none, with `error` set, when it is not JSON or nests deeper than
/// MaxJsonDepth. Never throws. Strings that are not UTF-8 are refused by the parser.
std::optional<nlohmann::json> ParseOutsideJson(std::string_view text, std::string& error);

/// The value as JSON text; strings that are not UTF-8 are written with U+FFFD in place of the bad bytes, so this
/// never throws.
std::string DumpJson(const nlohmann::json& value, int indent = -1);

/// At most `maxBytes` bytes (plus "...") of the value's JSON text, for messages: only the part shown is ever
/// written out, however large or deep the value is. Never splits a character and never throws.
std::string DescribeJson(const nlohmann::json& value, std::size_t maxBytes = 60);

}  // namespace velmora
