/*
 * Feeds ParseScheduledPress one table of texts it must accept and one it must refuse. An accepted
 * text has to yield the expected button, start time and hold; a refused one has to throw
 * std::invalid_argument. Each table row runs as its own test, so one failing text does not hide
 * the others.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/vr/ScheduledPress.h"

namespace velmora {
namespace {

struct GoodPress {
    const char* text;
    VrButton button;
    double at;
    double hold;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in GoodPress's namespace;
// without it a failing row prints as raw bytes.
void PrintTo(const GoodPress& press, std::ostream* out) { *out << press.text; }

class ScheduledPressGoodTest : public testing::TestWithParam<GoodPress> {};

TEST_P(ScheduledPressGoodTest, ReadsButtonTimeAndHold) {
    const ScheduledPress press = ParseScheduledPress(GetParam().text);
    EXPECT_EQ(press.button, GetParam().button);
    EXPECT_DOUBLE_EQ(press.atSeconds, GetParam().at);
    EXPECT_DOUBLE_EQ(press.holdSeconds, GetParam().hold);
}

INSTANTIATE_TEST_SUITE_P(Forms, ScheduledPressGoodTest,
                         testing::Values(GoodPress{"back@1.5", VrButton::Back, 1.5, 0.0},
                                         GoodPress{"back@0", VrButton::Back, 0.0, 0.0},
                                         GoodPress{"trigger@3+0.5", VrButton::RawRightIndexTrigger, 3.0, 0.5},
                                         GoodPress{"back@12.25+2", VrButton::Back, 12.25, 2.0},
                                         GoodPress{"trigger@.8+0", VrButton::RawRightIndexTrigger, 0.8, 0.0},
                                         GoodPress{"up@10", VrButton::GearUp, 10.0, 0.0},
                                         GoodPress{"down@2.5+1", VrButton::GearDown, 2.5, 1.0}));

class ScheduledPressBadTest : public testing::TestWithParam<const char*> {};

TEST_P(ScheduledPressBadTest, RefusesWithAMessageQuotingTheText) {
    const std::string text = GetParam();
    try {
        ParseScheduledPress(text);
        // Reached only if nothing was thrown; an exception of another type passes the catch below
        // and fails the test too.
        FAIL() << "accepted \"" << text << "\"";
    } catch (const std::invalid_argument& error) {
        const std::string message = error.what();
        // The text must come back unaltered between quotes, so " back@1" keeps its leading space.
        EXPECT_NE(message.find("\"" + text + "\""), std::string::npos) << message;
        EXPECT_NE(message.find("BUTTON@SECONDS[+HOLD]"), std::string::npos) << message;
    }
}

// Button names are case-sensitive, and number forms that strtod would take, such as "1e3", "inf"
// and "nan", are refused.
INSTANTIATE_TEST_SUITE_P(Texts, ScheduledPressBadTest,
                         testing::Values("", "back", "back@", "@1", "Back@1", "menu@1", "back@-1", "back@1+-0.5",
                                         "back@1+", "back@x", "back@1.5s", "back@1,5", "back@1e3", "back@inf",
                                         "back@nan", "trigger@1+2+3", "back 1", " back@1", "Up@1", "gearup@1"));

}  // namespace
}  // namespace velmora
