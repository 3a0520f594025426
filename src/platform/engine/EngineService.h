#pragma once

namespace velmora {

class Engine;
class Scene;

/// A platform service that the engine owns and calls at fixed points of the frame (physics, input,
/// downloads). Components find services through `Engine::GetService`.
class EngineService {
public:
    virtual ~EngineService() = default;
    /// At the start of every frame, before anything else (input refresh, download polling).
    virtual void BeforeFrame(Engine&) {}
    /// After the fixed-step handlers of one fixed step (physics sync, trigger contacts).
    virtual void AfterFixedStep(Engine&) {}
    /// At the end of every frame.
    virtual void AfterFrame(Engine&) {}
    /// A scene became the active scene; its components are not created yet.
    virtual void OnSceneActivated(Engine&, Scene&) {}
    /// The active scene is about to be destroyed.
    virtual void OnSceneDestroying(Engine&, Scene&) {}
    /// The application pauses (true) or resumes (false); called before the components' pause handlers.
    virtual void OnPause(Engine&, bool paused) { (void)paused; }
};

/// Source of the GUI events of a frame (a recorder headless, the window's GUI on the desktop).
class GuiDriver {
public:
    virtual ~GuiDriver() = default;
    /// Starts the frame's GUI and says how many events (passes) it has.
    virtual int BeginFrame() = 0;
    /// Makes event `index` the current one before the components' GUI handlers run for it.
    virtual void BeginEvent(int index) = 0;
    virtual void EndFrame() = 0;
};

}  // namespace velmora
