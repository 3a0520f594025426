/*
 * Converts between UTF-8 bytes and code points and edits strings by whole characters. The
 * functions share no state; they rest on the rule that continuation bytes, and no others, have the
 * top bits 10.
 */
#include "platform/gui/Utf8Text.h"

#include <algorithm>

namespace velmora {

std::vector<char32_t> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> result;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length: 0xC5 >> 5 is 6, so two bytes. A stray
        // continuation byte gives 0.
        int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
        if (!valid) {
            // Just one byte is consumed, so decoding picks up again at the very next byte.
            result.push_back(byte);
            ++i;
            continue;
        }
        // The mask strips the length bits. For 0xC5 0x81 it is 0x7F >> 2 = 0x1F, leaving 5; then
        // (5 << 6) | 1 = 0x141.
        char32_t point = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        result.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return result;
}

void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        // For example 0x20AC becomes 0xE2 0x82 0xAC.
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

std::size_t Utf8Length(std::string_view text) {
    // Counts the bytes that are not continuation bytes. On malformed text this can differ from
    // DecodeUtf8, which yields an entry for a stray continuation byte.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void RemoveLastUtf8Character(std::string& text) {
    while (!text.empty()) {
        auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        // Continuation bytes are popped until the lead byte has gone too.
        if ((byte & 0xC0) != 0x80) break;
    }
}

}  // namespace velmora
