#pragma once

namespace velmora {

class ComponentRegistry;

/// Registers the audio components (MusicPlayer, RadioPlayer, AudioSource) and the ConnectivityCheck.
void RegisterAudioComponents(ComponentRegistry& registry);

}  // namespace velmora
