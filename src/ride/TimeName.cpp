/*
 * Maps a time of day, given as a fraction of a day, to one of the water slots, and converts slot
 * values to and from their text names. Both conversions and the slot search rest on one numbering:
 * a slot's index in the hour table is also its enum value and its place in the name table. The
 * tables are constant, so calls share no changing state.
 */
#include "ride/TimeName.h"

#include <array>

namespace velmora {

namespace {

// The order matters: positions are cast directly to and from TimeName, so moving an entry changes
// what both conversions return.
constexpr std::array<std::string_view, 16> Names{"Mat_00_12_00", "Mat_01_18_30", "Mat_02_19_30", "Mat_03_20_30",
                                                 "Mat_04_21_30", "Mat_05_22_30", "Mat_06_23_30", "Mat_07_00_30",
                                                 "Mat_08_01_30", "Mat_09_02_30", "Mat_10_03_30", "Mat_11_04_30",
                                                 "Mat_12_05_30", "Mat_13_06_30", "Mat_14_07_30", "None"};

struct HourRange {
    int fromHour;
    int toHour;
};

// Slot 0 is the long day from 08:00 to 18:00; then one slot an hour through evening, night and morning.
constexpr std::array<HourRange, WaterSlotCount> SlotHours{{{8, 18},
                                                           {18, 19},
                                                           {19, 20},
                                                           {20, 21},
                                                           {21, 22},
                                                           {22, 23},
                                                           {23, 24},
                                                           {0, 1},
                                                           {1, 2},
                                                           {2, 3},
                                                           {3, 4},
                                                           {4, 5},
                                                           {5, 6},
                                                           {6, 7},
                                                           {7, 8}}};

// The bounds are h ÷ 24 rounded to single precision (19 ÷ 24 is 0.7916666865).
float HourFraction(int hour) { return static_cast<float>(hour) / 24.0f; }

}  // namespace

// The view points at static text and stays valid; a value outside the table gives an empty view.
std::string_view ToString(TimeName name) {
    const int index = static_cast<int>(name);
    if (index < 0 || index >= static_cast<int>(Names.size())) return {};
    return Names[static_cast<std::size_t>(index)];
}

std::optional<TimeName> TimeNameFromString(std::string_view text) {
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == text) return static_cast<TimeName>(i);
    return std::nullopt;
}

TimeName WaterSlotFor(float timeOfDay) {
    for (int slot = 0; slot < WaterSlotCount; ++slot) {
        const HourRange& range = SlotHours[static_cast<std::size_t>(slot)];
        if (HourFraction(range.fromHour) <= timeOfDay && timeOfDay < HourFraction(range.toHour))
            return static_cast<TimeName>(slot);
    }
    // Reached for negative values, for 1.0 and above, and for NaN, which fails both comparisons.
    return TimeName::None;
}

}  // namespace velmora
