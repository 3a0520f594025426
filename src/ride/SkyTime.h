#pragma once

namespace velmora {

/// The arithmetic of the ride's sky time: one single-precision float in days whose fractional part is the
/// time of day. The order of operations and the precision of each step are part of the result (at about
/// 43881 a float resolves 1/256 of a day), so these are written out step by step.
class SkyTime {
public:
    SkyTime() = delete;

    /// The ride's fixed virtual date, 2020-02-20, as an OLE Automation date.
    static constexpr double VirtualDateOADate = 43881.0;

    /// skyTime − w, w being skyTime widened to double, truncated toward zero and narrowed back; the
    /// subtraction in single precision. For the non-negative times the sky holds: 0 <= result < 1.
    static float FractionOfDay(float skyTime);
    /// The time of day of `skyTime` in minutes after midnight, rounded down to a multiple of 5:
    /// 5 × trunc(((f × 24) × 60) ÷ 5) with f = FractionOfDay(skyTime), the products and quotient in single
    /// precision, the truncation in double, the result narrowed to single and multiplied by 5.
    static float MinutesRoundedDownTo5(float skyTime);
    /// The sky advance: skyTime + ((deltaMinutes ÷ 60) ÷ 24), all in single precision.
    static float Advance(float skyTime, float deltaMinutes);
};

}  // namespace velmora
