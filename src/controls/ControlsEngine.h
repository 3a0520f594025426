#pragma once

namespace velmora {

class Engine;
class VrRuntime;

/// The running engine as the static headset-control classes (`CheckOVRBackButton`, `TriggerOVR`'s scene
/// stack) reach it: they have no instances, yet need game time, the log, the scene manager and the VR
/// runtime. Components bind it from their creation handlers; the binding ends by itself when that engine
/// is destroyed, so a stale engine is never used. Main thread only.
class ControlsEngine {
public:
    ControlsEngine() = delete;

    /// Makes `engine` the one the static classes use. Binding the same engine again changes nothing.
    static void Bind(Engine& engine);
    /// The bound engine, or null.
    static Engine* Current();
    /// The bound engine's VR runtime, or null (no engine bound, or no runtime service).
    static VrRuntime* Runtime();
    /// Forgets the binding (tests).
    static void Unbind();
};

}  // namespace velmora
