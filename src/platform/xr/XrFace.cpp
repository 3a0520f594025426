#include "platform/xr/XrFace.h"

#include "platform/osg/OsgSceneView.h"
#include "platform/render/Screen.h"
#include "platform/xr/XrVrRuntime.h"

namespace velmora {

XrFace::XrFace(Engine& engine, SimulatedWallClock& clock, std::unique_ptr<XrHeadset> headset,
               const GlWindowOptions& window)
    : headset_(std::move(headset)) {
    GlWindowOptions options = window;
    // The headset paces the frames, not the window's display.
    options.vsync = false;
    window_ = std::make_unique<GlWindow>(options);
    try {
        headset_->StartSession();
    } catch (...) {
        // The session's GL objects go while the window's context still exists.
        headset_.reset();
        throw;
    }
    for (const auto& note : headset_->TakeNotes()) engine.log().Warning(note);
    const XrHeadsetInfo& info = headset_->info();
    view_ = std::make_unique<OsgSceneView>(static_cast<int>(info.recommendedWidth),
                                           static_cast<int>(info.recommendedHeight));
    auto vr = std::make_unique<XrVrRuntime>(*headset_);
    vr_ = vr.get();
    engine.AddService(std::move(vr));
    if (!engine.GetService<Screen>())
        engine.AddService(std::make_unique<Screen>(static_cast<int>(info.recommendedWidth),
                                                   static_cast<int>(info.recommendedHeight)));
    runner_ = std::make_unique<XrRunner>(engine, clock, *window_, *view_, *headset_, *vr_);
}

// GL objects (the scene graph's, the swapchains') go while the window's context still exists.
XrFace::~XrFace() {
    runner_.reset();
    window_->MakeCurrent();
    view_.reset();
    headset_.reset();
    window_.reset();
}

}  // namespace velmora
