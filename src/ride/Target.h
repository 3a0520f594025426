#pragma once

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/time/DateTime.h"

namespace velmora {

/// Counts laps: each collider entering its trigger zone is a new lap, unless the last counted lap (of any
/// Target) is too recent by the wall clock.
class Target : public Component {
public:
    /// Laps counted so far (the Lap panel shows it).
    int cntLap = 0;

    /// Counts a lap when the minutes component (0..59) of now - `timeOfLastCount` is 4 or more; the first
    /// contact makes the count at least 1 either way. `other` is not examined.
    void OnTriggerEnter(Component& other) override;
    /// Contacts taken so far, counted or not: a change of `cntLap` without a new contact was made from outside
    /// (a ride continued from its journal), not by the line.
    std::uint64_t contactCount() const { return contacts_; }

    /// Wall time of the last counted lap, shared by every Target (the earliest date-time while none counted).
    static DateTime TimeOfLastCount() { return timeOfLastCount; }
    /// Sets the debounce's reference time, for a ride continued after an interruption.
    static void ContinueDebounce(DateTime lastCount) { timeOfLastCount = lastCount; }
    static DateTime timeOfLastCountForTests() { return timeOfLastCount; }
    /// Back to the earliest representable date-time.
    static void ResetForTests() { timeOfLastCount = DateTime::MinValue(); }

private:
    /// Wall time of the last counted lap; the earliest date-time until the first lap counts.
    static inline DateTime timeOfLastCount = DateTime::MinValue();
    std::uint64_t contacts_ = 0;
};

}  // namespace velmora
