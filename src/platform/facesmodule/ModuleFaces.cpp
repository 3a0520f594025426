/*
 * Puts the desktop window and the OpenXR headset behind the program's abstract face classes, and
 * exports the entry point through which the program gets them. Thin wrapper classes own the real
 * objects and forward calls to them. A headset is found first, wrapped, and later moved out of its
 * wrapper into the face that rides on it. XrError is turned into HeadsetError wherever a headset
 * is created or opened, because the program's interface knows only the latter.
 */
#include "platform/facesmodule/ModuleFaces.h"

#include "platform/sdl/DesktopFace.h"
#include "platform/sdl/GlWindow.h"
#include "platform/xr/XrFace.h"
#include "platform/xr/XrHeadset.h"

namespace velmora {

namespace {

// The program's header repeats this constant so as not to include OpenSceneGraph's headers; the
// build stops if the two values drift apart.
static_assert(MinRenderScale == OsgSceneView::MinRenderScale);

class DesktopWindowFace final : public WindowFace {
public:
    DesktopWindowFace(Engine& engine, SimulatedWallClock& clock, const DesktopFaceOptions& options)
        : face_(engine, clock, options) {}
    FrameLoop& runner() override { return face_.runner(); }
    bool lost() override { return face_.window().lost(); }
    void ShowEndScreen(const EndScreen& screen, double seconds) override {
        face_.runner().ShowEndScreen(screen, seconds);
    }

private:
    DesktopFace face_;
};

class OpenXrHeadset final : public Headset {
public:
    OpenXrHeadset() {
        try {
            headset_ = std::make_unique<XrHeadset>();
        } catch (const XrError& error) {
            throw HeadsetError(error.what());
        }
    }
    const XrHeadsetInfo& info() const override { return headset_->info(); }
    // Leaves the wrapper empty, so info() must not be called afterwards.
    std::unique_ptr<XrHeadset> Take() { return std::move(headset_); }

private:
    std::unique_ptr<XrHeadset> headset_;
};

class OpenXrHeadsetFace final : public HeadsetFace {
public:
    OpenXrHeadsetFace(Engine& engine, SimulatedWallClock& clock, std::unique_ptr<XrHeadset> headset,
                      const GlWindowOptions& window)
        : face_(engine, clock, std::move(headset), window) {}
    FrameLoop& runner() override { return face_.runner(); }
    void EndSession() override { face_.runner().EndSession(); }

private:
    XrFace face_;
};

}  // namespace

std::unique_ptr<WindowFace> ModuleFaces::OpenWindow(Engine& engine, SimulatedWallClock& clock,
                                                    const DesktopFaceOptions& options) {
    return std::make_unique<DesktopWindowFace>(engine, clock, options);
}

std::unique_ptr<Headset> ModuleFaces::FindHeadset() { return std::make_unique<OpenXrHeadset>(); }

// Takes over `headset`, which must not be null. When opening fails the headset is destroyed too,
// so another attempt has to start from FindHeadset.
std::unique_ptr<HeadsetFace> ModuleFaces::OpenHeadset(Engine& engine, SimulatedWallClock& clock,
                                                      std::unique_ptr<Headset> headset, const GlWindowOptions& window) {
    // Only this module makes headsets.
    std::unique_ptr<XrHeadset> openXr = static_cast<OpenXrHeadset&>(*headset).Take();
    // Destroys only the emptied wrapper; the XrHeadset itself lives on in openXr.
    headset.reset();
    try {
        return std::make_unique<OpenXrHeadsetFace>(engine, clock, std::move(openXr), window);
    } catch (const XrError& error) {
        // Only XrError is translated; other exceptions, such as a window that does not open, pass
        // through unchanged.
        throw HeadsetError(error.what());
    }
}

// Throws only when the runtime or headset cannot be had. Later trouble is written to noSession
// instead, so the caller still gets the headset's description.
XrHeadsetReport ModuleFaces::DescribeHeadset() {
    std::unique_ptr<XrHeadset> headset;
    try {
        headset = std::make_unique<XrHeadset>();
    } catch (const XrError& error) {
        throw HeadsetError(error.what());
    }
    XrHeadsetReport report;
    report.info = headset->info();
    // The session (and with it what the runtime bound) needs the window's OpenGL context.
    std::unique_ptr<GlWindow> window;
    if (!DisplayAvailable()) {
        report.noSession = "no display for the session's OpenGL context";
    } else {
        try {
            // A small window, 320 by 200, neither fullscreen nor waiting for vsync: it is there
            // for its OpenGL context.
            window = std::make_unique<GlWindow>(GlWindowOptions{"Velmora Ride: headset", 320, 200, false, false});
            headset->StartSession();
            headset->PollEvents();
            report.actions = headset->BoundActions();
            report.profile = headset->CurrentProfile();
        } catch (const std::exception& error) {
            report.noSession = error.what();
        }
    }
    // The session's GL objects go while the window's context still exists.
    headset.reset();
    // Locals are destroyed in reverse order of declaration, so without the explicit reset of the
    // headset above, the window would go first.
    window.reset();
    return report;
}

}  // namespace velmora

/// The module's one entry point (FacesEntryName), looked up by the program with dlsym.
extern "C" __attribute__((visibility("default"))) const VelmoraFacesEntry* velmora_faces_entry() {
    // Both objects are function-local statics, so the returned pointers stay valid while the
    // module is loaded. The faces are made only when the program calls `faces`, hence not at all
    // for a module it refuses.
    static const VelmoraFacesEntry entry{velmora::FacesInterfaceVersion, VELMORA_BUILD_ID, [] {
                                             static velmora::ModuleFaces faces;
                                             return static_cast<velmora::Faces*>(&faces);
                                         }};
    return &entry;
}
