#pragma once

#include <string_view>

#include "platform/vr/VrButton.h"

namespace velmora {

/// A scripted press of a controller button: down at `atSeconds` of game time, held for `holdSeconds`
/// (0 holds it for exactly one frame).
struct ScheduledPress {
    VrButton button = VrButton::Back;
    double atSeconds = 0.0;
    double holdSeconds = 0.0;
};

/// Reads the command-line form `BUTTON@SECONDS[+HOLD]`: BUTTON is `back` (the Back button), `trigger` (the
/// right index trigger), `up` (one gear harder) or `down` (one gear easier); SECONDS and HOLD are plain decimal numbers
/// of seconds, 0 or more ("back@1.5", "trigger@3+0.5"). Throws std::invalid_argument with a message that quotes the
/// text for anything else.
ScheduledPress ParseScheduledPress(std::string_view text);

}  // namespace velmora
