#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/mpv/MpvHandle.h"

namespace velmora {

/// The internet-radio player: plays one http or https stream through mpv. A stream that ends or fails
/// while the player should be playing is opened again after a growing pause of game time (1, 2, 4, 8, 16,
/// then 30 s); stopping ends the retries. The mpv player is made on first use.
class RadioPlayer : public Component {
public:
    /// The stream's address; only http:// and https:// are opened, anything else is refused with a log line.
    std::string streamUrl;
    /// The station's name to show when the stream does not send one.
    std::string stationName;

    /// Stops when active (playing, connecting or waiting to reconnect), else starts playing now.
    void TogglePlayStop();
    /// Stops what is playing and starts the stream again after `delaySeconds` of game time (0 or less:
    /// at the next frame). The player counts as active while it waits.
    void RestartAfter(float delaySeconds);
    /// Stops playing and ends any pending start or reconnect.
    void Stop();
    /// Playing, connecting, or waiting to start or reconnect.
    bool IsActive() const { return wantPlaying_; }
    /// The stream is open and audio is arriving.
    bool IsPlaying() const;
    /// The name the stream sends in its icy-name header, else `stationName`.
    std::string CurrentStationName() const;

    void OnUpdate() override;
    void OnDestroy() override;

    /// The longest pause between two reconnects, seconds of game time.
    static constexpr float MaxReconnectDelay = 30.0f;
    /// A stream that stayed up this long (game seconds) starts the back-off from 1 s again when it drops.
    static constexpr float StableSeconds = 10.0f;

private:
    bool Ensure();
    void Connect();
    void HandleEvent(const MpvEvent& event);
    void ReadStationName();
    void ScheduleReconnect(const std::string& why);
    double Now() const;
    void LogLine(const std::string& line) const;

    std::unique_ptr<MpvHandle> mpv_;
    bool mpvFailed_ = false;
    bool wantPlaying_ = false;
    /// Game time at which to open the stream; negative when no start is pending.
    double startAt_ = -1.0;
    /// The pause before the next reconnect, seconds.
    float backoff_ = 1.0f;
    /// Playlist entry of the stream opened last; events of other entries are stale.
    std::int64_t entryId_ = -1;
    bool connected_ = false;
    double connectedAt_ = 0.0;
    std::string icyName_;
};

}  // namespace velmora
