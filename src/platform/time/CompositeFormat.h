#pragma once

#include <string>

#include "platform/time/Culture.h"
#include "platform/time/DateTime.h"

namespace velmora {

/// "{0:D2}": at least two decimal digits with leading zeros after the sign (5 -> "05", -5 -> "-05", 1234 -> "1234").
std::string FormatD2(int value);
/// "{0:D3}": as FormatD2 with at least three digits (12 -> "012").
std::string FormatD3(int value);

/// "{0,2:0}" of a double: rounded to a whole number with halves away from zero (after the usual reduction to
/// 15 significant digits), right-aligned in two characters ("60", " 7", "120"). A negative value that rounds to
/// zero keeps its sign ("-0"), and NaN and infinities give the culture's symbols, padded the same way.
std::string FormatWidth2Rounded(double value, const Culture& culture);
/// "{0,2:0}" of a float: as FormatWidth2Rounded, after the float reduction to 7 significant digits first, so that
/// 59.499996f gives "60" as a single-precision argument does.
std::string FormatWidth2RoundedSingle(float value, const Culture& culture);

/// "{0:t}": the culture's short time ("9:05 PM" in en-US, "21:05" in ru-RU).
std::string FormatShortTime(const DateTime& dateTime, const Culture& culture);

}  // namespace velmora
