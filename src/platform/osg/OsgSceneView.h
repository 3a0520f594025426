#pragma once

#include <cstdint>
#include <memory>

#include "platform/faces/FaceOptions.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace velmora {

class Engine;

/// One eye of a headset: where it sits relative to the main camera and what it sees. Angles are radians from
/// the eye's forward axis, left and down negative, and need not be symmetric (OpenXR's field of view).
struct EyeView {
    /// Position and rotation in the main camera's own frame (engine space: x right, y up, z forward).
    Vector3 position;
    Quaternion rotation = Quaternion::Identity();
    float angleLeft = -0.785398f;
    float angleRight = 0.785398f;
    float angleUp = 0.785398f;
    float angleDown = -0.785398f;
};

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
    /// The smallest render scale (SetRenderScale).
    static constexpr float MinRenderScale = velmora::MinRenderScale;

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

    /// Draws the scene as of the last Sync from one eye into a colour texture of `width` x `height` pixels (a
    /// GL_TEXTURE_2D name), with `depthTexture` as its depth buffer, or a depth buffer of the view's own when it
    /// is 0. The textures stay the caller's; the context's default framebuffer is bound again after. The render
    /// scale does not apply (the headset's runtime asks for its own image size).
    void DrawEye(const EyeView& eye, unsigned colorTexture, unsigned depthTexture, int width, int height);
    /// Copies the picture of the last DrawEye into the current context's default framebuffer of `width` x
    /// `height` pixels, scaled to fill it and cropped to keep its shape (the window's mirror of a headset eye).
    void MirrorLastEye(int width, int height);

    /// Draws the scene at `scale` (0.5 to 1, clamped) of the window's size in each direction and stretches the
    /// picture over the window, for machines that cannot fill every pixel at the frame rate. 1 draws straight
    /// into the window.
    void SetRenderScale(float scale);
    float renderScale() const;

    /// Wall-clock seconds spent in the last Sync and the last Draw. Draw only hands the work to OpenGL; the
    /// drawing may finish later (at the latest when the window swaps).
    double lastSyncSeconds() const;
    double lastDrawSeconds() const;

    /// What the last Draw handed to OpenGL (after culling and levels of detail).
    struct DrawnCounts {
        std::uint64_t drawables = 0;
        std::uint64_t triangles = 0;
        /// Of those, the terrain's.
        std::uint64_t terrainTriangles = 0;
    };
    /// Counts the last Draw's work; walks what was drawn, so it is for measurements, not every frame.
    DrawnCounts CountLastDrawn() const;

    /// How many times the graph was built for a newly active scene.
    int sceneBuilds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora
