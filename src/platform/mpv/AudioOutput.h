#pragma once

#include <string>

namespace velmora {

/// Process-wide choice of the audio output that new mpv handles use. Headless runs (tests, `--headless`,
/// CI) use mpv's "null" output: files and streams are decoded and timed as usual, nothing is heard.
class AudioOutput {
public:
    AudioOutput() = delete;

    /// Chooses the null output (true) or the system's output (false) for handles created from now on.
    static void SetHeadless(bool headless);
    /// True when new handles use the null output. Unless SetHeadless was called: true when VELMORA_AUDIO
    /// is "null", or when it is unset and there is no display (neither DISPLAY nor WAYLAND_DISPLAY).
    static bool IsHeadless();
    /// The value for mpv's `ao` option: "null" when headless, else VELMORA_AUDIO when set, else "" (mpv's
    /// own choice).
    static std::string DriverName();

    /// Silent players (true): no audio library at all, not even libmpv's null output. The players keep their
    /// state (playing, paused, stopped, the current track and its title tag) and do nothing each frame; a
    /// stream is never opened and a clip ends at once. For rides that run faster than real time, where
    /// decoding in real time means nothing. Default false.
    static void SetSilent(bool silent);
    static bool IsSilent();

    /// Silences every player made from now on (mpv's `mute`); they play on as usual, unheard.
    static void SetMuted(bool muted);
    static bool Muted();
    /// Loudness of the music and the radio, 0 (silent) to 1 (as recorded), for players made from now on;
    /// a player's own volume is scaled by it. Clamped to 0..1; default 1.
    static void SetMusicVolume(float volume);
    static float MusicVolume();
};

}  // namespace velmora
