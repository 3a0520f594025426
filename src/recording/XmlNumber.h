#pragma once

#include <string>

namespace velmora {

/// `value` with `digits` decimals in the invariant form XML wants ("-12.5000"), whatever the C locale; 0 for
/// a value that is not finite.
std::string XmlNumber(double value, int digits);

}  // namespace velmora
