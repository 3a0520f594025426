#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Rect.h"
#include "platform/math/Vector2.h"
#include "platform/render/Texture.h"

namespace velmora {

/// A spinning image drawn in the 2D GUI while something loads.
class LoadingIndicator : public Component {
public:
    /// Whether the spinner is drawn.
    bool on = false;
    /// Spin speed, degrees per second.
    float speedFactor = 200.0f;
    /// The image; replaced at scene start by the one of the current density folder.
    std::shared_ptr<const Texture> loadingIndicatorTex;

    /// Shows the spinner at the GUI origin.
    void Show();
    /// Shows the spinner with its centre at `pos` (unscaled units; see OnGui).
    void Show(Vector2 pos);
    void Hide();

    /// The unscaled image rectangle (relative to the screen centre, and its size) and the spinner's position.
    const Rect& texRect() const { return texRect_; }
    Vector2 offset() const { return offset_; }

    void OnStart() override;
    void OnGui() override;

private:
    Quaternion quat_ = Quaternion::Identity();
    Matrix4x4 matrix_ = Matrix4x4::Identity();
    Rect texRect_{0.0f, 0.0f, 32.0f, 32.0f};
    Vector2 offset_{0.0f, 0.0f};
};

}  // namespace velmora
