#pragma once

#include <memory>

namespace velmora {

class Engine;

/// Draws the engine's active scene with OpenSceneGraph into the current OpenGL context's default
/// framebuffer. Engine space (left-handed, y up) maps onto OpenSceneGraph's (right-handed, z up) by swapping y
/// and z in every matrix, so nothing appears mirrored. What it draws per active object: a `Model`'s shape, a
/// `Sprite`'s picture, a `TextMesh3D`'s text, a "Water" `Renderer`'s surface; and a `ProceduralSky`'s sky and
/// sunlight. The view is `Camera::Main` of the scene, or the origin looking along +z.
///
/// Each frame: `Sync` after the engine's frame, then `Draw` with the context current. The GL context must
/// be current when the view is made and when it is destroyed (it releases its GL objects there).
class OsgSceneView {
public:
    /// A view of `width` x `height` pixels.
    OsgSceneView(int width, int height);
    ~OsgSceneView();
    OsgSceneView(const OsgSceneView&) = delete;
    OsgSceneView& operator=(const OsgSceneView&) = delete;

    /// New drawable size in pixels (the aspect follows).
    void Resize(int width, int height);
    /// Mirrors the engine's active scene: builds the graph when the active scene changes (or on first
    /// call), then updates transforms, active flags, materials, texts, animators and the sky. The engine and
    /// its scene are only read, and only during the call.
    void Sync(const Engine& engine);
    /// Draws into the current context's default framebuffer. Other GL code may draw between two calls (the 2D
    /// GUI): the view resets the GL state it relies on first and leaves no program or buffer bound after.
    void Draw();

    /// Wall-clock seconds spent in the last Sync and the last Draw (Draw waits for the drawing to finish).
    double lastSyncSeconds() const;
    double lastDrawSeconds() const;

    /// How many times the graph was built for a newly active scene.
    int sceneBuilds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora
