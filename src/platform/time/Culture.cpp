#include "platform/time/Culture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/time/DecimalDigits.h"

namespace velmora {
namespace {

// A float's shortest round-trip form never needs more than 9 digits. Plain notation is kept while the decimal
// point falls within that many digits of the first one, so numbers with few digits stay readable ("100", not
// "1E+02"); below 0.0001 the form turns scientific.
constexpr int MaxRoundTripDigitsSingle = 9;
constexpr int LowestPlainScale = -3;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

void AppendTwoDigits(std::string& text, int value) {
    text.push_back(static_cast<char>('0' + value / 10));
    text.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

Culture::Culture(std::string name, bool twelveHourClock, std::string decimalSeparator, std::string nanSymbol)
    : name_(std::move(name)),
      twelveHourClock_(twelveHourClock),
      decimalSeparator_(std::move(decimalSeparator)),
      nanSymbol_(std::move(nanSymbol)) {}

const Culture& Culture::EnglishUnitedStates() {
    static const Culture culture("en-US", true, ".", "NaN");
    return culture;
}

const Culture& Culture::Russian() {
    static const Culture culture("ru-RU", false, ",", "\u043D\u0435 \u0447\u0438\u0441\u043B\u043E");  // "не число"
    return culture;
}

const Culture* Culture::FindByName(std::string_view name) {
    if (EqualsIgnoringCase(name, "en-US")) {
        return &EnglishUnitedStates();
    }
    if (EqualsIgnoringCase(name, "ru-RU")) {
        return &Russian();
    }
    return nullptr;
}

const Culture& Culture::Current() {
    // The order in which the C library and ICU pick the language of messages; an empty variable counts as unset.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return FromLocaleName(value);
        }
    }
    return EnglishUnitedStates();
}

const Culture& Culture::FromLocaleName(std::string_view posixLocale) {
    // language[_territory][.codeset][@modifier]; only the language decides. "run" (Kirundi) is not Russian.
    if (posixLocale.size() >= 2 && LowerAscii(posixLocale[0]) == 'r' && LowerAscii(posixLocale[1]) == 'u' &&
        (posixLocale.size() == 2 || std::string_view("_-.@").find(posixLocale[2]) != std::string_view::npos)) {
        return Russian();
    }
    return EnglishUnitedStates();
}

std::string Culture::ShortTime(const DateTime& dateTime) const {
    const int hour = dateTime.Hour();
    std::string text;
    if (twelveHourClock_) {
        // "h:mm tt": 12-hour clock with no leading zero, midnight and noon both show as 12.
        text = std::to_string(hour % 12 == 0 ? 12 : hour % 12);
        text.push_back(':');
        AppendTwoDigits(text, dateTime.Minute());
        text += hour < 12 ? " AM" : " PM";
    } else {
        // "H:mm".
        text = std::to_string(hour);
        text.push_back(':');
        AppendTwoDigits(text, dateTime.Minute());
    }
    return text;
}

std::string Culture::FormatFloat(float value) const {
    if (std::isnan(value)) {
        return nanSymbol_;
    }
    if (std::isinf(value)) {
        return value < 0 ? negativeInfinitySymbol_ : positiveInfinitySymbol_;
    }
    const DecimalDigits number = DecimalDigits::Shortest(value);
    std::string text = number.negative ? negativeSign_ : std::string();
    if (number.digits.empty()) {
        return text + "0";
    }
    const int count = static_cast<int>(number.digits.size());
    const int maxDigits = std::max(count, MaxRoundTripDigitsSingle);
    const bool scientific = number.scale > maxDigits || number.scale < LowestPlainScale;
    int pointPosition = scientific ? 1 : number.scale;

    int next = 0;
    if (pointPosition > 0) {
        for (; pointPosition > 0; --pointPosition) {
            text.push_back(next < count ? number.digits[next++] : '0');
        }
    } else {
        text.push_back('0');
    }
    if (next < count || pointPosition < 0) {
        text += decimalSeparator_;
        for (; pointPosition < 0; ++pointPosition) {
            text.push_back('0');
        }
        text.append(number.digits, next, std::string::npos);
    }
    if (scientific) {
        const int exponent = number.scale - 1;
        text.push_back('E');
        text += exponent < 0 ? negativeSign_ : std::string("+");
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) {
            text.push_back('0');
        }
        text += std::to_string(magnitude);
    }
    return text;
}

std::string FormatBool(bool value) { return value ? "True" : "False"; }

}  // namespace velmora
