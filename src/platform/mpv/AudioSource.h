#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/mpv/MpvHandle.h"

namespace velmora {

/// Plays one built-in sound clip once through mpv (the start-up chime). The mpv player is made on first
/// use, so another component may start it from its own creation handler.
class AudioSource : public Component {
public:
    /// Resource-relative file of the clip ("audio/startup.ogg"); absolute names and ".." are refused.
    std::string clip;
    /// Start the clip when the component is created.
    bool playOnCreate = false;
    /// Loudness, 0 (silent) to 1 (the clip as recorded).
    float volume = 1.0f;

    /// Starts the clip from its beginning (also when it is already playing).
    void Play();
    /// Stops the clip.
    void Stop();
    /// Asked to play and the clip has not ended yet.
    bool IsPlaying() const { return playing_; }

    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    bool Ensure();
    void LogLine(const std::string& line) const;

    std::unique_ptr<MpvHandle> mpv_;
    bool mpvFailed_ = false;
    bool playing_ = false;
    std::int64_t entryId_ = -1;
};

}  // namespace velmora
