#include "country/LoadingIndicator.h"

#include "country/ScreenCtrl.h"
#include "platform/engine/Engine.h"
#include "platform/gui/Gui.h"

namespace velmora {

void LoadingIndicator::Show() {
    offset_ = {0.0f, 0.0f};
    on = true;
}

void LoadingIndicator::Show(Vector2 pos) {
    offset_ = pos;
    on = true;
}

void LoadingIndicator::Hide() { on = false; }

void LoadingIndicator::OnStart() {
    ScreenCtrl* screen = ScreenCtrl::instance();
    if (!loadingIndicatorTex || !screen) return;
    // The rectangle keeps the scene image's size, so the density's image is drawn at that size times the scale.
    texRect_.width = static_cast<float>(loadingIndicatorTex->width);
    texRect_.height = static_cast<float>(loadingIndicatorTex->height);
    loadingIndicatorTex = LoadTexture(screen->ResourcePath() + loadingIndicatorTex->name);
}

void LoadingIndicator::OnGui() {
    if (!on) return;
    ScreenCtrl* screen = ScreenCtrl::instance();
    Gui* gui = GuiOf(engine());
    if (!screen || !gui) return;
    // The angle follows the clock rather than adding up, so it is the same in every pass of a frame.
    quat_ = Quaternion::AngleAxis(engine().time().time() * speedFactor, Vector3::Forward());
    Vector3 halfScreen{static_cast<float>(screen->ScreenWidth()) * 0.5f,
                       static_cast<float>(screen->ScreenHeight()) * 0.5f, 0.0f};
    Vector3 position =
        (screen->matrixCenter - halfScreen) + Vector3{offset_.x, offset_.y, 0.0f} * screen->ScaleFactor();
    matrix_ = Matrix4x4::TRS(position, quat_, Vector3::One());
    gui->SetMatrix(matrix_);
    if (loadingIndicatorTex) gui->DrawTexture(screen->ScaledRectCenter(texRect_), *loadingIndicatorTex);
}

}  // namespace velmora
