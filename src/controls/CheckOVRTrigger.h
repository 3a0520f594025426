#pragma once

#include <string>

#include "platform/time/DateTime.h"

namespace velmora {

/// Process-wide state of trigger-press handling. Nothing counts presses: `CheckTrigger` and `ChangeSound` are
/// hooks that change nothing, and `DropTriggerFlag` only clears the trigger flag. All safe to call at any time.
class CheckOVRTrigger {
public:
    CheckOVRTrigger() = delete;

    /// Accepts the caller's module title; changes nothing.
    static void CheckTrigger(const std::string& moduleTile) { (void)moduleTile; }

    /// Takes the music player, the radio player and the three sound flags by reference and gives them all back
    /// as they came (null players included); touches no state. A template so that callers pass their own
    /// player types.
    template <class MusicPlayerT, class RadioPlayerT>
    static void ChangeSound(MusicPlayerT*& djPlayer, RadioPlayerT*& radioPlayer, bool& radioIsPlaying,
                            bool& djIsPlaying, bool& muteIsPlaying, const std::string& moduleTile) {
        (void)djPlayer;
        (void)radioPlayer;
        (void)radioIsPlaying;
        (void)djIsPlaying;
        (void)muteIsPlaying;
        (void)moduleTile;
    }

    /// Clears the primary index trigger flag; the title is ignored.
    static void DropTriggerFlag(const std::string& moduleTile);

    static bool primaryIndexTriggerFlagForTests() { return primaryIndexTriggerFlag; }
    /// Sets the flag, so tests can see `DropTriggerFlag` clear it (nothing else sets it).
    static void SetPrimaryIndexTriggerFlagForTests(bool value) { primaryIndexTriggerFlag = value; }

private:
    static inline bool primaryIndexTriggerFlag = false;
    // Kept as the state of trigger handling; no operation reads them.
    static inline bool showDebug = true;
    static inline DateTime timeOfLastCount = DateTime::MinValue();
    static inline int pressCount = 0;
    static inline int pressLimit = 3;
    static inline int radioCounter = 0;
    static inline int milliSeconds = 0;
};

}  // namespace velmora
