/*
 * Turns JSON style objects into GuiStyle values. FromJson walks the members that are present and
 * passes each to a typed reader, which throws std::invalid_argument with the member's name; an
 * absent member leaves the field at its in-class default. Load adds the file step and turns a file
 * that cannot be opened, bad JSON or a rejected style into an empty optional, so a caller that
 * needs the reason has to parse the text and call FromJson itself.
 */
#include "platform/gui/GuiStyle.h"

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "platform/engine/Resources.h"

namespace velmora {

namespace {

// The match is exact and case-sensitive. A value that is not a string skips the search and ends in
// the same error as an unknown name, with its JSON in the message: 3 is reported as "unknown value
// 3".
template <class E, std::size_t N>
E EnumByName(const nlohmann::json& value, const std::array<std::pair<const char*, E>, N>& names, const char* member) {
    if (value.is_string())
        for (const auto& [text, entry] : names)
            if (value.get<std::string>() == text) return entry;
    throw std::invalid_argument(std::string("style member \"") + member + "\": unknown value " + value.dump());
}

Color ReadColor(const nlohmann::json& value, const char* member) {
    if (!value.is_array() || (value.size() != 3 && value.size() != 4))
        throw std::invalid_argument(std::string("style member \"") + member + "\": expected [r, g, b] or [r, g, b, a]");
    // Alpha starts at 1, so a colour of three numbers is opaque: [1, 0.5, 0] gives {1, 0.5, 0, 1}.
    // The size check above keeps the loop within these four parts. Values outside 0..1 are passed
    // on unclamped.
    std::array<float, 4> parts{0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_number())
            throw std::invalid_argument(std::string("style member \"") + member + "\": expected numbers");
        parts[i] = value[i].get<float>();
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

int ReadInt(const nlohmann::json& value, const char* member) {
    // The test is needed because get<int>() would convert a fraction silently; 12.5 and also 12.0
    // are refused here, since the JSON library stores both as floating point.
    if (!value.is_number_integer())
        throw std::invalid_argument(std::string("style member \"") + member + "\": expected an integer");
    return value.get<int>();
}

}  // namespace

GuiStyle GuiStyle::DefaultLabel() {
    GuiStyle style;
    style.name = "label";
    style.fontSize = 0;
    style.alignment = TextAnchor::UpperLeft;
    // The order is left, right, top, bottom: 2 pixels at the sides, 3 above and below.
    style.padding = {2, 2, 3, 3};
    style.wordWrap = true;
    return style;
}

GuiStyle GuiStyle::FromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("a GUI style must be an object");
    static constexpr std::array<std::pair<const char*, TextAnchor>, 9> Anchors{{
        {"UpperLeft", TextAnchor::UpperLeft},
        {"UpperCenter", TextAnchor::UpperCenter},
        {"UpperRight", TextAnchor::UpperRight},
        {"MiddleLeft", TextAnchor::MiddleLeft},
        {"MiddleCenter", TextAnchor::MiddleCenter},
        {"MiddleRight", TextAnchor::MiddleRight},
        {"LowerLeft", TextAnchor::LowerLeft},
        {"LowerCenter", TextAnchor::LowerCenter},
        {"LowerRight", TextAnchor::LowerRight},
    }};
    static constexpr std::array<std::pair<const char*, FontStyle>, 4> FontStyles{{
        {"Normal", FontStyle::Normal},
        {"Bold", FontStyle::Bold},
        {"Italic", FontStyle::Italic},
        {"BoldAndItalic", FontStyle::BoldAndItalic},
    }};
    GuiStyle style;
    // The style is a local, so a throw part way through leaves no half-filled result behind.
    // Unknown members are errors too, which makes a misspelt key fail instead of being ignored.
    for (const auto& [key, value] : json.items()) {
        if (key == "name") {
            if (!value.is_string()) throw std::invalid_argument("style member \"name\": expected a text");
            style.name = value.get<std::string>();
        } else if (key == "fontSize") {
            style.fontSize = ReadInt(value, "fontSize");
            // Zero passes, as it asks for the GUI's default size.
            if (style.fontSize < 0) throw std::invalid_argument("style member \"fontSize\": must not be negative");
        } else if (key == "fontStyle") {
            style.fontStyle = EnumByName(value, FontStyles, "fontStyle");
        } else if (key == "textColor") {
            style.textColor = ReadColor(value, "textColor");
        } else if (key == "backgroundColor") {
            style.backgroundColor = ReadColor(value, "backgroundColor");
        } else if (key == "alignment") {
            style.alignment = EnumByName(value, Anchors, "alignment");
        } else if (key == "padding") {
            if (!value.is_object()) throw std::invalid_argument("style member \"padding\": expected an object");
            for (const auto& [side, amount] : value.items()) {
                // The amount is read before the side's name is checked, so an entry wrong in both
                // reports the amount. Sides not given stay 0.
                int pixels = ReadInt(amount, "padding");
                if (side == "left")
                    style.padding.left = pixels;
                else if (side == "right")
                    style.padding.right = pixels;
                else if (side == "top")
                    style.padding.top = pixels;
                else if (side == "bottom")
                    style.padding.bottom = pixels;
                else
                    throw std::invalid_argument("style member \"padding\": unknown side \"" + side + "\"");
            }
        } else if (key == "wordWrap") {
            if (!value.is_boolean()) throw std::invalid_argument("style member \"wordWrap\": expected true or false");
            style.wordWrap = value.get<bool>();
        } else {
            throw std::invalid_argument("unknown style member \"" + key + "\"");
        }
    }
    return style;
}

std::optional<GuiStyle> GuiStyle::Load(std::string_view resourcePath) {
    if (resourcePath.empty()) return std::nullopt;
    // The extension is added here, so callers pass paths without it. An empty result is taken as a
    // refusal.
    std::filesystem::path file = ResourcePath(std::string(resourcePath) + ".json");
    if (file.empty()) return std::nullopt;
    std::ifstream in(file);
    if (!in) return std::nullopt;
    // The parser's errors and FromJson's std::invalid_argument both derive from std::exception, so
    // one handler covers them.
    try {
        return FromJson(nlohmann::json::parse(in));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmora
