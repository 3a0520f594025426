#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Rect.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace velmora {

class Screen;

/// Makes the country screens' 2D GUI independent of the screen's density and size: picks a density level once
/// (scale factor and resource folder), keeps the GUI matrix (rotation, centre, scale) that the screens install,
/// and turns rectangles in unscaled units anchored at a screen corner or the centre into GUI coordinates.
/// One per scene; reached through `instance()`.
class ScreenCtrl : public Component {
public:
    /// Density threshold of each level, dots per inch; ascending.
    std::vector<float> dpi{0.0f, 210.0f};
    /// Reference screen width of each level, pixels (informative).
    std::vector<int> screenWidth{480, 960};
    /// Resource folder of each level, with its trailing slash.
    std::vector<std::string> resourcePath{"100percent/", "200percent/"};
    /// GUI scale of each level.
    std::vector<float> scaleFactor{1.0f, 2.0f};
    /// The chosen level (an index into the arrays above).
    int currentLevel = 0;
    /// Keep `matrixCenter` at the screen centre plus `matrixCenterOffset`.
    bool centerMatrixOnScreen = true;
    /// The GUI transform: screen point = matrix x GUI point.
    Matrix4x4 matrix = Matrix4x4::Identity();
    /// Rotation of the GUI about the viewing axis, degrees.
    float matrixAngle = 0.0f;
    /// Screen position of the GUI origin, pixels.
    Vector3 matrixCenter{0.0f, 0.0f, 0.0f};
    /// Offset of `matrixCenter` from the screen centre, pixels.
    Vector3 matrixCenterOffset{0.0f, 0.0f, 0.0f};
    /// Scale part of `matrix`.
    Vector3 matrixScale{1.0f, 1.0f, 1.0f};
    /// Draw the one-line density report at the bottom right.
    bool showDebugInfo = false;

    ~ScreenCtrl() override;

    /// The remembered instance, else the first created `ScreenCtrl` of the loaded scenes (then remembered);
    /// null when there is none.
    static ScreenCtrl* instance();

    /// Entry `currentLevel` of `scaleFactor`.
    float ScaleFactor() const;
    /// Entry `currentLevel` of `resourcePath` ("100percent/" or "200percent/").
    const std::string& ResourcePath() const;

    // Rectangles in GUI coordinates for drawing under `matrix`; sizes are the given ones times ScaleFactor.
    /// Relative to the GUI origin.
    Rect ScaledRect(const Rect& rect) const;
    Rect ScaledRect(float x, float y, float width, float height) const { return ScaledRect(Rect(x, y, width, height)); }
    /// x, y: distances from the top-left screen corner.
    Rect ScaledRectTopLeft(const Rect& rect) const;
    Rect ScaledRectTopLeft(float xDistanceFromCorner, float yDistanceFromCorner, float width, float height) const {
        return ScaledRectTopLeft(Rect(xDistanceFromCorner, yDistanceFromCorner, width, height));
    }
    /// x: distance of the right edge from the screen's right edge; y from the top.
    Rect ScaledRectTopRight(const Rect& rect) const;
    Rect ScaledRectTopRight(float xDistanceFromCorner, float yDistanceFromCorner, float width, float height) const {
        return ScaledRectTopRight(Rect(xDistanceFromCorner, yDistanceFromCorner, width, height));
    }
    /// x from the left; y: distance of the bottom edge from the screen's bottom.
    Rect ScaledRectBottomLeft(const Rect& rect) const;
    Rect ScaledRectBottomLeft(float xDistanceFromCorner, float yDistanceFromCorner, float width, float height) const {
        return ScaledRectBottomLeft(Rect(xDistanceFromCorner, yDistanceFromCorner, width, height));
    }
    /// Distances of the right and bottom edges from the screen's right and bottom edges.
    Rect ScaledRectBottomRight(const Rect& rect) const;
    Rect ScaledRectBottomRight(float xDistanceFromCorner, float yDistanceFromCorner, float width, float height) const {
        return ScaledRectBottomRight(Rect(xDistanceFromCorner, yDistanceFromCorner, width, height));
    }
    /// Centred on the screen centre; x, y shift the rectangle's centre.
    Rect ScaledRectCenter(const Rect& rect) const;
    Rect ScaledRectCenter(float xDistanceFromCorner, float yDistanceFromCorner, float width, float height) const {
        return ScaledRectCenter(Rect(xDistanceFromCorner, yDistanceFromCorner, width, height));
    }
    /// The whole screen in GUI coordinates: (-c.x, -c.y, W, H).
    Rect FullScreenRect() const;
    Vector2 ScaledVector2(float x, float y) const { return ScaledVector2(Vector2(x, y)); }
    Vector2 ScaledVector2(Vector2 baseVector2) const { return baseVector2 * ScaleFactor(); }
    /// A screen position with its origin at the bottom-left corner (pointer, touch) in GUI coordinates.
    Vector2 AlignInput(Vector2 input) const;
    /// Re-centres the matrix after a change of screen size or of `matrixCenterOffset`.
    void CheckScreenDimensions();

    /// Screen size in pixels (0 when the engine has no screen).
    int ScreenWidth() const;
    int ScreenHeight() const;

    /// Rounds to the nearest integer, halves to the even neighbour (540.5 -> 540, 541.5 -> 542).
    static float Round(float value);

    void OnCreate() override;
    void OnUpdate() override;
    void OnGui() override;
    void OnDestroy() override;

private:
    const Screen* screen() const;
    void Forget();

    float prevMatrixAngle_ = -1.0f;
    Vector3 prevMatrixCenter_{0.0f, 0.0f, 0.0f};
    Vector3 prevMatrixCenterOffset_{0.0f, 0.0f, 0.0f};
    Vector3 prevMatrixScale_{0.0f, 0.0f, 0.0f};
    Quaternion quat_ = Quaternion::Identity();
    int savedScreenWidth_ = 0;
    int savedScreenHeight_ = 0;
    bool listed_ = false;

    static ScreenCtrl* s_Instance;
};

}  // namespace velmora
