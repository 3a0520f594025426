/*
 * Splits text at the first '@' into a button word and its times, then splits the times at the
 * first '+' into start and hold. ParseSeconds judges each number and returns nullopt for a bad
 * one, and ParseScheduledPress turns that into a throw through Refuse, so no half-read press is
 * returned.
 */
#include "platform/vr/ScheduledPress.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

namespace {

std::optional<double> ParseSeconds(std::string_view text) {
    // from_chars would accept "-0", which then passes the value < 0.0 test, so signs are turned
    // away here. This also refuses "3++0.5", whose hold is "+0.5".
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    double value = 0.0;
    // from_chars reads the C locale's form whatever the process locale is.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0.0)
        return std::nullopt;
    return value;
}

[[noreturn]] void Refuse(std::string_view text, const std::string& why) {
    throw std::invalid_argument("bad press \"" + std::string(text) + "\": " + why +
                                " (expected BUTTON@SECONDS[+HOLD], BUTTON back, trigger, up or down, e.g. back@1.5 or "
                                "trigger@3+0.5)");
}

}  // namespace

ScheduledPress ParseScheduledPress(std::string_view text) {
    const auto at = text.find('@');
    if (at == std::string_view::npos) Refuse(text, "no '@'");
    const std::string_view name = text.substr(0, at);
    ScheduledPress press;
    if (name == "back")
        press.button = VrButton::Back;
    else if (name == "trigger")
        press.button = VrButton::RawRightIndexTrigger;
    else if (name == "up")
        press.button = VrButton::GearUp;
    else if (name == "down")
        press.button = VrButton::GearDown;
    else
        Refuse(text, "unknown button \"" + std::string(name) + "\"");

    std::string_view times = text.substr(at + 1);
    std::string_view hold;
    if (const auto plus = times.find('+'); plus != std::string_view::npos) {
        hold = times.substr(plus + 1);
        times = times.substr(0, plus);
        auto holdSeconds = ParseSeconds(hold);
        if (!holdSeconds) Refuse(text, "the hold \"" + std::string(hold) + "\" is not a number of seconds >= 0");
        press.holdSeconds = *holdSeconds;
    }
    auto atSeconds = ParseSeconds(times);
    if (!atSeconds) Refuse(text, "the time \"" + std::string(times) + "\" is not a number of seconds >= 0");
    press.atSeconds = *atSeconds;
    return press;
}

}  // namespace velmora
