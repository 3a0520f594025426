/*
 * Describes four component types to the registry by pairing a string name with each exposed
 * member. Each chain starts with the type's own name, then lists fields, some with limits, and
 * methods. The strings are separate from the C++ identifiers, so renaming a member does not change
 * the name it is registered under.
 */
#include "platform/mpv/AudioComponents.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/mpv/AudioSource.h"
#include "platform/mpv/ConnectivityCheck.h"
#include "platform/mpv/MusicPlayer.h"
#include "platform/mpv/RadioPlayer.h"

namespace velmora {

void RegisterAudioComponents(ComponentRegistry& registry) {
    registry.Register<MusicPlayer>("MusicPlayer")
        .Field("tracks", &MusicPlayer::tracks)
        .Field("loop", &MusicPlayer::loop)
        .Field("volume", &MusicPlayer::volume, FieldLimits::Between(0.0, 1.0))
        .Method("Play", &MusicPlayer::Play)
        .Method("TogglePause", &MusicPlayer::TogglePause)
        .Method("Stop", &MusicPlayer::Stop);
    registry.Register<RadioPlayer>("RadioPlayer")
        .Field("streamUrl", &RadioPlayer::streamUrl)
        .Field("stationName", &RadioPlayer::stationName)
        .Method("TogglePlayStop", &RadioPlayer::TogglePlayStop)
        .Method("Stop", &RadioPlayer::Stop);
    // The volume limits match the 0..1 clamp that AudioSource::Play applies before it scales the
    // value to a percentage.
    registry.Register<AudioSource>("AudioSource")
        .Field("clip", &AudioSource::clip)
        .Field("playOnCreate", &AudioSource::playOnCreate)
        .Field("volume", &AudioSource::volume, FieldLimits::Between(0.0, 1.0))
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop);
    // An expectedStatus of 0 must stay within the limits, because the probe reads it as "any 2xx
    // status".
    registry.Register<ConnectivityCheck>("ConnectivityCheck")
        .Field("probeUrl", &ConnectivityCheck::probeUrl)
        .Field("expectedStatus", &ConnectivityCheck::expectedStatus, FieldLimits::Between(0, 599))
        .Field("timeoutSeconds", &ConnectivityCheck::timeoutSeconds, FieldLimits::Above(0.0))
        .Field("recheckSeconds", &ConnectivityCheck::recheckSeconds, FieldLimits::AtLeast(0.0))
        .Method("CheckNow", &ConnectivityCheck::CheckNow);
}

}  // namespace velmora
