#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/mpv/MpvHandle.h"

namespace velmora {

/// The local music player: plays the scene's list of built-in tracks in order through mpv, looping the
/// list by default. The mpv player is made on first use, so other components may call it from their own
/// creation handlers whatever the order. The state queries answer for the last request at once (a pause
/// asked for is a pause) and follow mpv for what it does on its own (a list that has played out stops).
class MusicPlayer : public Component {
public:
    /// Resource-relative file names, played in this order ("audio/music/track1.ogg"). Names that are
    /// absolute, contain "..", or name no file are skipped with a log line.
    std::vector<std::string> tracks;
    /// Start the list again after its last track.
    bool loop = true;
    /// Loudness, 0 (silent) to 1 (the tracks as recorded).
    float volume = 1.0f;

    /// Starts playback from the first track; resumes when paused; does nothing while playing.
    void Play();
    /// Pauses while playing, resumes while paused; does nothing when stopped.
    void TogglePause();
    /// Stops playback; the next Play starts from the first track again.
    void Stop();
    /// Audio is playing: a track is loaded, not paused, and mpv is not idle.
    bool IsPlaying() const;
    /// Playback is paused (a track is loaded or loading, and a pause was asked for).
    bool IsPaused() const;
    /// Sets `volume` (clamped to 0..1) and applies it to what plays now.
    void SetVolume(float value);
    /// The title tag of the current track, else its file name without the folder; empty when stopped.
    std::string CurrentRecordName() const;

    /// The mpv player, null until first used (or when mpv cannot be set up).
    const MpvHandle* mpvPlayer() const { return mpv_.get(); }

    void OnUpdate() override;
    void OnDestroy() override;

private:
    enum class State { Stopped, Playing, Paused };
    /// Creates the mpv player if there is none yet; false (logged once) when mpv cannot be set up.
    bool Ensure();
    void HandleEvent(const MpvEvent& event);
    void ApplyVolume();
    void LogLine(const std::string& line) const;

    std::unique_ptr<MpvHandle> mpv_;
    bool mpvFailed_ = false;
    State state_ = State::Stopped;
    /// Playlist entry id of the first track of the current Play: events of older entries are stale.
    std::int64_t firstEntryId_ = 0;
    /// A track of the current Play has started; from then on an idle mpv means the list ended.
    bool started_ = false;
    /// The resource name of each loaded entry, by position in the list (for the file-name fallback).
    std::vector<std::string> loadedNames_;
    /// The system's audio output failed and the player switched to mpv's null output.
    bool silentOutput_ = false;
    /// Silent players (AudioOutput::IsSilent): the title tag of the current track.
    std::string silentTitle_;
};

}  // namespace velmora
