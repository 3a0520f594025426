#pragma once

#include <string>

namespace velmora {

/// `value` with `digits` digits after the point (0 to 17), rounded to nearest as printf's "%.*f" and a stream in
/// fixed notation write it: the same characters, "nan", "inf" and "-0.0" included, without either's cost.
std::string Fixed(double value, int digits);

/// The same appended to `text`; with `sign` a "+" goes before a figure that does not start with "-" (printf's
/// "%+.*f").
void AppendFixed(std::string& text, double value, int digits, bool sign = false);

/// `value` in decimal, at least `width` digits with leading zeros (printf's "%0*ld" for a value not below 0).
void AppendInteger(std::string& text, long value, int width = 0);

}  // namespace velmora
