#pragma once

#include <optional>
#include <string_view>

namespace velmora {

/// The fifteen water slots by time of day, each named after its number and a representative time (hour,
/// minute). `None` means no slot has been applied yet.
enum class TimeName : int {
    Mat_00_12_00 = 0,
    Mat_01_18_30 = 1,
    Mat_02_19_30 = 2,
    Mat_03_20_30 = 3,
    Mat_04_21_30 = 4,
    Mat_05_22_30 = 5,
    Mat_06_23_30 = 6,
    Mat_07_00_30 = 7,
    Mat_08_01_30 = 8,
    Mat_09_02_30 = 9,
    Mat_10_03_30 = 10,
    Mat_11_04_30 = 11,
    Mat_12_05_30 = 12,
    Mat_13_06_30 = 13,
    Mat_14_07_30 = 14,
    None = 15,
};

/// Number of real water slots (`None` excluded).
inline constexpr int WaterSlotCount = 15;

/// The value's name ("Mat_07_00_30", "None"); "" for a number outside 0..15.
std::string_view ToString(TimeName name);
/// The value named `text` (exact spelling), or none.
std::optional<TimeName> TimeNameFromString(std::string_view text);

/// The water slot whose time-of-day range holds `timeOfDay` (a fraction of the day; lower bound included,
/// upper excluded), testing slots 0..14 in order with single-precision bounds h ÷ 24. `None` when no slot
/// holds it (a value outside 0..1).
TimeName WaterSlotFor(float timeOfDay);

}  // namespace velmora
