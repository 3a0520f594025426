#include "platform/text/SafeJson.h"

#include "platform/text/ValidUtf8.h"

namespace velmora {

namespace {

using nlohmann::json;

// Appends the value's text until `out` holds more than `limit` bytes; `depth` bounds the recursion, which
// MaxJsonDepth already bounds for parsed values (values built in code are shown to the same depth).
void AppendBounded(const json& value, std::string& out, std::size_t limit, int depth) {
    if (out.size() > limit) return;
    if (depth > MaxJsonDepth) {
        out += "...";
        return;
    }
    if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (out.size() > limit) return;
            if (!first) out += ',';
            first = false;
            AppendBounded(element, out, limit, depth + 1);
        }
        out += ']';
        return;
    }
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, element] : value.items()) {
            if (out.size() > limit) return;
            if (!first) out += ',';
            first = false;
            out += json(CutUtf8(ToValidUtf8(key), limit)).dump();
            out += ':';
            AppendBounded(element, out, limit, depth + 1);
        }
        out += '}';
        return;
    }
    if (value.is_string()) {
        // Only the start of a long text is needed; it is cut before it is escaped.
        const auto& text = value.get_ref<const std::string&>();
        std::string shown = ToValidUtf8(text.substr(0, limit + 4));
        out += json(std::string(CutUtf8(shown, limit + 1))).dump();
        return;
    }
    out += value.dump();
}

}  // namespace

int JsonNestingDepth(std::string_view text, int stopAt) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > stopAt) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::optional<json> ParseOutsideJson(std::string_view text, std::string& error) {
    if (JsonNestingDepth(text) > MaxJsonDepth) {
        error = "nested more than " + std::to_string(MaxJsonDepth) + " levels deep";
        return std::nullopt;
    }
    try {
        return json::parse(text);
    } catch (const json::exception& failure) {
        // The library quotes the bytes it read last, which need not be UTF-8.
        error = ToValidUtf8(failure.what());
        return std::nullopt;
    }
}

std::string DumpJson(const json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

std::string DescribeJson(const json& value, std::size_t maxBytes) {
    std::string out;
    AppendBounded(value, out, maxBytes + 3, 0);
    if (out.size() <= maxBytes) return out;
    return std::string(CutUtf8(out, maxBytes >= 3 ? maxBytes - 3 : 0)) + "...";
}

}  // namespace velmora
