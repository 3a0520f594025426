#include "platform/sdl/DesktopFace.h"

#include <SDL2/SDL.h>

#include "platform/imgui/ImGuiLayer.h"
#include "platform/osg/OsgSceneView.h"
#include "platform/render/OnScreenKeyboardService.h"
#include "platform/render/Screen.h"
#include "platform/sdl/DesktopVrRuntime.h"

namespace velmora {

DesktopFace::DesktopFace(Engine& engine, SimulatedWallClock& clock, const DesktopFaceOptions& options) {
    window_ = std::make_unique<GlWindow>(options.window);
    view_ = std::make_unique<OsgSceneView>(window_->width(), window_->height());
    view_->SetRenderScale(options.renderScale);
    gui_ = std::make_unique<ImGuiLayer>(window_->window(), window_->glContext());
    if (options.vrRuntime) {
        auto vr = std::make_unique<DesktopVrRuntime>();
        vr_ = vr.get();
        engine.AddService(std::move(vr));
    }
    if (!engine.GetService<Screen>()) engine.AddService(std::make_unique<Screen>(window_->width(), window_->height()));
    if (auto* screen = engine.GetService<Screen>()) {
        float dpi = 0.0f;
        int display = SDL_GetWindowDisplayIndex(window_->window());
        if (display >= 0 && SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) == 0) screen->SetDpi(dpi);
    }
    // A screen that opens on-screen keyboards is typed into with the real keyboard.
    gui_->SetKeyboardService(engine.GetService<OnScreenKeyboardService>());
    runner_ = std::make_unique<DesktopRunner>(engine, clock, *window_, *view_, *gui_, vr_, options.run);
}

// The scene graph and the GUI free GL objects: they go while the window's context still exists.
DesktopFace::~DesktopFace() {
    runner_.reset();
    // A window another program destroyed has no drawable left: the GL objects are then freed with no context
    // current (which frees nothing, the process is ending), so that the driver touches nothing that is gone.
    if (window_->lost())
        window_->ReleaseContext();
    else
        window_->MakeCurrent();
    gui_.reset();
    view_.reset();
    window_.reset();
}

}  // namespace velmora
