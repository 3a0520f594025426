#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/faces/FaceOptions.h"

namespace velmora {

class Engine;
class FrameLoop;
class SimulatedWallClock;

/// A display can be opened (the DISPLAY or WAYLAND_DISPLAY variable is set). Asks no library.
bool DisplayAvailable();

/// The headset is missing or refused what was asked of it: the message says what (no runtime, no headset, the
/// session refused with the runtime's result).
class HeadsetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~HeadsetError() override;
};

/// A window with the desktop face on an engine (the scene drawn, the 2D GUI, the keyboard, mouse and gamepad),
/// made by Faces::OpenWindow. Destroy it before the engine.
class WindowFace {
public:
    virtual ~WindowFace() = default;
    /// The window's frame loop (a real clock, the window drawn after every frame).
    virtual FrameLoop& runner() = 0;
    /// The window system reports the window gone (another program destroyed it).
    virtual bool lost() = 0;
    /// Shows `screen` over the last picture until `seconds` have passed, a key, or the window is closed.
    virtual void ShowEndScreen(const EndScreen& screen, double seconds) = 0;
};

/// A headset that Faces::FindHeadset found (the runtime's instance and its head-mounted display), before a
/// session on it.
class Headset {
public:
    virtual ~Headset() = default;
    virtual const XrHeadsetInfo& info() const = 0;
};

/// A ride in the headset (the session, both eyes drawn, the window's mirror), made by Faces::OpenHeadset.
/// Destroy it before the engine.
class HeadsetFace {
public:
    virtual ~HeadsetFace() = default;
    /// The headset's frame loop (paced by the runtime's display times).
    virtual FrameLoop& runner() = 0;
    /// Ends the session properly (the runtime's states to their end), however the ride ended.
    virtual void EndSession() = 0;
};

/// The window and headset faces, from the faces module (FacesLibrary), which alone links the window system,
/// OpenGL, OpenSceneGraph, Dear ImGui and the OpenXR loader. Main thread only.
class Faces {
public:
    virtual ~Faces() = default;
    /// Opens a window with the desktop face on `engine`. Throws std::runtime_error when no window opens.
    virtual std::unique_ptr<WindowFace> OpenWindow(Engine& engine, SimulatedWallClock& clock,
                                                   const DesktopFaceOptions& options) = 0;
    /// Looks for the active OpenXR runtime and its headset. Throws HeadsetError when there is none.
    virtual std::unique_ptr<Headset> FindHeadset() = 0;
    /// Rides `headset` on `engine`, its window (the OpenGL context and the mirror) opened with `window`. Throws
    /// HeadsetError when the runtime refuses the session, std::runtime_error when no window opens.
    virtual std::unique_ptr<HeadsetFace> OpenHeadset(Engine& engine, SimulatedWallClock& clock,
                                                     std::unique_ptr<Headset> headset,
                                                     const GlWindowOptions& window) = 0;
    /// The runtime, its headset and, with a display for the session, what it bound. Throws HeadsetError when
    /// there is no runtime or headset.
    virtual XrHeadsetReport DescribeHeadset() = 0;
};

/// Changes whenever anything a module and its program share changes shape: these classes, the options, or the
/// engine classes the module uses (they are the program's own, resolved from it when the module loads).
inline constexpr std::uint32_t FacesInterfaceVersion = 1;

}  // namespace velmora

extern "C" {

/// What the faces module hands its program, from its one entry point (FacesEntryName). The program checks both
/// marks before it calls `faces`.
struct VelmoraFacesEntry {
    /// FacesInterfaceVersion of the module's build.
    std::uint32_t interfaceVersion;
    /// The build the module comes from (each build folder has its own); only the same build's program may use it.
    const char* buildId;
    /// The module's faces, made on the first call; never destroyed.
    velmora::Faces* (*faces)();
};
}

namespace velmora {
/// The name of the module's entry point, `const VelmoraFacesEntry* velmora_faces_entry()`.
inline constexpr const char* FacesEntryName = "velmora_faces_entry";
}  // namespace velmora
