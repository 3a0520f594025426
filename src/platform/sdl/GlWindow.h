#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/faces/FaceOptions.h"

struct SDL_Window;
union SDL_Event;

namespace velmora {

/// An RGBA picture read back from a window, rows from the top, 4 bytes a pixel.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    /// The pixel at column x, row y (from the top); red, green, blue, alpha.
    const std::uint8_t* At(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

/// A desktop window with an OpenGL context (SDL2), current on the thread that made it. There is one SDL
/// video subsystem per process; windows share it. Throws std::runtime_error when there is no display or
/// no OpenGL context can be made, with SDL's reason.
class GlWindow {
public:
    explicit GlWindow(const GlWindowOptions& options = {});
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    /// A display can be opened (the DISPLAY or WAYLAND_DISPLAY variable is set).
    static bool DisplayAvailable();

    SDL_Window* window() const { return window_; }
    /// The OpenGL context (an SDL_GLContext).
    void* glContext() const { return context_; }
    /// Makes the context current on this thread.
    void MakeCurrent();
    /// Size of the drawable in pixels.
    int width() const;
    int height() const;
    /// Shows what was drawn.
    void Swap();
    /// The window system reports the window gone: another program destroyed it. Nothing drawn into it shows;
    /// the program should end. (Window-system errors are kept off standard output: the first one is written
    /// to standard error, the rest only counted.)
    bool lost() const;
    /// Takes the window system's own events (SDL_SYSWMEVENT): the window's destruction by another program shows
    /// there before any drawing into it fails.
    void NoteSystemEvent(const SDL_Event& event);
    /// Leaves no OpenGL context current, so that GL objects freed after the window is lost touch nothing.
    void ReleaseContext();
    /// Reads the back buffer as drawn so far this frame (call before Swap).
    WindowPixels ReadPixels() const;
    /// Writes `pixels` as a PNG file; false (with the reason in `error`) when it cannot be written.
    static bool SavePng(const WindowPixels& pixels, const std::filesystem::path& file, std::string* error = nullptr);

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    /// The X window behind `window_` (0 on another window system).
    unsigned long xWindow_ = 0;
    bool destroyed_ = false;
};

}  // namespace velmora
