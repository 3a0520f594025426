#pragma once

#include <string>
#include <string_view>

#include "platform/time/DateTime.h"

namespace velmora {

/// One of the two display cultures the ride knows, "en-US" and "ru-RU", with the pieces of their number and
/// time formats the panels and log lines use. Instances are process-wide constants; references stay valid.
class Culture {
public:
    /// "en-US": short time "h:mm tt", decimal point ".".
    static const Culture& EnglishUnitedStates();
    /// "ru-RU": short time "H:mm", decimal comma ",".
    static const Culture& Russian();
    /// The culture of that name, compared without regard to case ("Ru-ru" finds ru-RU); nullptr for any other name.
    static const Culture* FindByName(std::string_view name);
    /// The process's culture, from the first set and non-empty of LC_ALL, LC_MESSAGES and LANG, through
    /// FromLocaleName. Read again on every call, so a changed environment shows at once.
    static const Culture& Current();
    /// Russian for a POSIX locale whose language is "ru" ("ru", "ru_RU", "ru_RU.UTF-8", "ru_UA@euro", any case);
    /// en-US for everything else, including "", "C" and "POSIX".
    static const Culture& FromLocaleName(std::string_view posixLocale);

    /// "en-US" or "ru-RU".
    const std::string& Name() const { return name_; }
    /// The short time ("t" format): "9:05 PM" / "12:00 AM" in en-US, "21:05" / "0:05" in ru-RU.
    std::string ShortTime(const DateTime& dateTime) const;
    /// "." or ",".
    const std::string& DecimalSeparator() const { return decimalSeparator_; }
    /// "-" in both cultures.
    const std::string& NegativeSign() const { return negativeSign_; }
    /// "NaN" / "не число".
    const std::string& NaNSymbol() const { return nanSymbol_; }
    /// "∞" in both cultures.
    const std::string& PositiveInfinitySymbol() const { return positiveInfinitySymbol_; }
    /// "-∞" in both cultures.
    const std::string& NegativeInfinitySymbol() const { return negativeInfinitySymbol_; }

    /// The default text of a single-precision number: the shortest digits that read back to the same float,
    /// in plain notation while the decimal exponent lies in -5 < e < 9 (that is 0.0001 .. 999999999 in size)
    /// and as d.dddE+XX / d.dddE-XX otherwise; "-0" for negative zero; this culture's decimal separator and
    /// NaN and infinity symbols.
    std::string FormatFloat(float value) const;

    Culture(const Culture&) = delete;
    Culture& operator=(const Culture&) = delete;

private:
    Culture(std::string name, bool twelveHourClock, std::string decimalSeparator, std::string nanSymbol);

    std::string name_;
    bool twelveHourClock_;
    std::string decimalSeparator_;
    std::string negativeSign_ = "-";
    std::string nanSymbol_;
    std::string positiveInfinitySymbol_ = "\u221E";
    std::string negativeInfinitySymbol_ = "-\u221E";
};

/// "True" or "False".
std::string FormatBool(bool value);

}  // namespace velmora
