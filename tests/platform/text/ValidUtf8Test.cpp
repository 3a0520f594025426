/*
 * Checks the UTF-8 repair, cutting and escaping helpers on literal byte strings, and the JSON
 * helpers that must cope with such bytes. The first test runs one table through both the repair
 * and the validity check, so the two have to agree on what is well formed. The JSON tests expect
 * repaired text instead of an exception, and a refusal when nesting goes too deep.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text/SafeJson.h"
#include "platform/text/ValidUtf8.h"

namespace velmora {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string R = "\xEF\xBF\xBD";

TEST(ValidUtf8, IllFormedPartsBecomeOneReplacementCharacterEach) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"K\xC3\xB6ln \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x9A\xB2",
         "K\xC3\xB6ln \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x9A\xB2"},
        {"caf\xE9", "caf" + R},               // Latin-1
        {"\xC3", R},                          // cut after the lead byte
        {"\xE6\x9D", R},                      // three-byte character cut after two
        {"\xE6\x9Dx", R + "x"},               // the next byte ends the bad part and stays
        {"\xC0\xAF", R + R},                  // overlong form
        {"\xED\xA0\x80", R + R + R},          // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"\x80\x80", R + R},                  // lone continuation bytes
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ToValidUtf8(in), out) << in;
        EXPECT_TRUE(IsValidUtf8(ToValidUtf8(in))) << in;
        // Repair must leave valid text untouched and change all other input, so a text is valid
        // exactly when it comes back unchanged.
        EXPECT_EQ(IsValidUtf8(in), in == out) << in;
    }
}

TEST(ValidUtf8, CutsLandBetweenCharacters) {
    const std::string text = "a\xC3\xA9\xE6\x9D\xB1";  // a, e acute (2 bytes), a 3-byte character
    EXPECT_EQ(CutUtf8(text, 1), "a");
    // The two-byte character fills offsets 1 and 2, so a limit of 2 would split it and the cut
    // falls back to 1.
    EXPECT_EQ(CutUtf8(text, 2), "a");
    EXPECT_EQ(CutUtf8(text, 3), "a\xC3\xA9");
    EXPECT_EQ(CutUtf8(text, 5), "a\xC3\xA9");
    EXPECT_EQ(CutUtf8(text, 6), text);
    EXPECT_EQ(CutUtf8(text, 100), text);
}

TEST(ValidUtf8, OnOneLineEscapesControlCharactersOnly) {
    EXPECT_EQ(OnOneLine("a\nb\r\tc\x1b\x7f K\xC3\xB6ln"), "a\\nb\\r\\tc\\u001b\\u007f K\xC3\xB6ln");
}

TEST(SafeJson, DumpAndDescribeNeverThrowOnBytesThatAreNotUtf8) {
    nlohmann::json value = {{"title", "caf\xE9"}};
    EXPECT_THROW(value.dump(), nlohmann::json::type_error);
    EXPECT_EQ(DumpJson(value), "{\"title\":\"caf" + R + "\"}");
    EXPECT_EQ(DescribeJson(value), "{\"title\":\"caf" + R + "\"}");
    EXPECT_EQ(DescribeJson(nlohmann::json(std::string(500, 'x'))).size(), 60u);
}

TEST(SafeJson, DepthIsCountedOutsideStrings) {
    EXPECT_EQ(JsonNestingDepth(R"({"a": [1, {"b": "[[[[["}]})"), 3);
    // The escaped quote does not close the string, so the three brackets after it are text and the
    // depth stays 1.
    EXPECT_EQ(JsonNestingDepth(R"(["\"[[["])"), 1);
    std::string error;
    // 64 levels are still accepted; one more is refused.
    EXPECT_TRUE(ParseOutsideJson(std::string(64, '[') + std::string(64, ']'), error));
    EXPECT_FALSE(ParseOutsideJson(std::string(65, '[') + std::string(65, ']'), error));
    EXPECT_FALSE(ParseOutsideJson("{\"a\": \"\xE9\"}", error));
    EXPECT_TRUE(IsValidUtf8(error)) << error;
}

}  // namespace
}  // namespace velmora
