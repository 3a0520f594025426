/*
 * Picks a density level at creation, then on each update recentres and rebuilds the GUI matrix if
 * one of its inputs changed. The rectangle helpers multiply by the level's scale; the anchored
 * ones also subtract `matrixCenter`, which cancels the matrix's translation so that the result
 * lands at the wanted screen edge. They therefore rely on the centre being up to date for the
 * current screen size. Other components reach the controller through a remembered pointer, backed
 * by a list in creation order.
 */
#include "country/ScreenCtrl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/gui/Gui.h"
#include "platform/render/Screen.h"
#include "platform/time/Culture.h"
#include "platform/time/DecimalDigits.h"

namespace velmora {

ScreenCtrl* ScreenCtrl::s_Instance = nullptr;

namespace {

// Created controllers of the scenes the engine runs, oldest first. Touched only on the main thread: a
// controller joins when it is created (never while a scene is still being built on the loading thread).
std::vector<ScreenCtrl*>& CreatedControllers() {
    static std::vector<ScreenCtrl*> controllers;
    return controllers;
}

// The density as the report shows it: the custom format "0.00", which reads a float to 7 significant digits and
// then rounds to 2 decimals, halves away from zero, with the culture's decimal separator.
std::string FormatTwoDecimals(float value, const Culture& culture) {
    // Infinity and NaN have no decimal digits to round, so the culture formats them.
    if (!std::isfinite(value)) return culture.FormatFloat(value);
    DecimalDigits number = DecimalDigits::Rounded(value, 7);
    // `scale` is the count of digits before the decimal point, so this cuts two places after it.
    number.RoundAt(number.scale + 2);
    // Positions outside the stored digits read as zero: 96.5 has digits 965 and scale 2, and gives
    // 96.50. For 0.05 the scale is -1, so position -1 supplies the zero before the 5.
    const auto digitAt = [&number](int i) {
        return i >= 0 && i < static_cast<int>(number.digits.size()) ? number.digits[static_cast<std::size_t>(i)] : '0';
    };
    std::string text = number.negative ? culture.NegativeSign() : std::string();
    if (number.scale <= 0) text.push_back('0');
    for (int i = 0; i < number.scale; ++i) text.push_back(digitAt(i));
    text.append(culture.DecimalSeparator());
    for (int i = number.scale; i < number.scale + 2; ++i) text.push_back(digitAt(i));
    return text;
}

}  // namespace

ScreenCtrl::~ScreenCtrl() { Forget(); }

// Runs from both `OnDestroy` and the destructor; `listed_` makes the second call harmless. Without
// it the static pointer or the list could keep a dangling address.
void ScreenCtrl::Forget() {
    if (s_Instance == this) s_Instance = nullptr;
    if (listed_) {
        auto& controllers = CreatedControllers();
        controllers.erase(std::remove(controllers.begin(), controllers.end(), this), controllers.end());
        listed_ = false;
    }
}

ScreenCtrl* ScreenCtrl::instance() {
    // Once the remembered controller is gone, the next call falls back to the oldest one still
    // listed.
    if (s_Instance) return s_Instance;
    auto& controllers = CreatedControllers();
    if (!controllers.empty()) s_Instance = controllers.front();
    return s_Instance;
}

// `at` throws when `currentLevel` has no entry; a negative level becomes a huge index and throws
// too.
float ScreenCtrl::ScaleFactor() const { return scaleFactor.at(static_cast<std::size_t>(currentLevel)); }

const std::string& ScreenCtrl::ResourcePath() const { return resourcePath.at(static_cast<std::size_t>(currentLevel)); }

const Screen* ScreenCtrl::screen() const {
    Engine* running = scene().engine();
    return running ? running->GetService<Screen>() : nullptr;
}

int ScreenCtrl::ScreenWidth() const {
    const Screen* current = screen();
    return current ? current->width() : 0;
}

int ScreenCtrl::ScreenHeight() const {
    const Screen* current = screen();
    return current ? current->height() : 0;
}

float ScreenCtrl::Round(float value) {
    // Independent of the floating-point rounding mode: round half up, then step back from odd on an exact half.
    float floor = std::floor(value);
    float difference = value - floor;
    if (difference < 0.5f) return floor;
    if (difference > 0.5f) return floor + 1.0f;
    // Only exact halves get here. `fmod` keeps the sign, so -1 also counts as odd: -0.5 goes up to
    // 0, while -1.5 stays at its floor, -2.
    return std::fmod(floor, 2.0f) == 0.0f ? floor : floor + 1.0f;
}

Rect ScreenCtrl::ScaledRect(const Rect& rect) const {
    float s = ScaleFactor();
    return {rect.x * s, rect.y * s, rect.width * s, rect.height * s};
}

Rect ScreenCtrl::ScaledRectTopLeft(const Rect& rect) const {
    float s = ScaleFactor();
    return {rect.x * s - matrixCenter.x, rect.y * s - matrixCenter.y, rect.width * s, rect.height * s};
}

Rect ScreenCtrl::ScaledRectTopRight(const Rect& rect) const {
    float s = ScaleFactor();
    auto w = static_cast<float>(ScreenWidth());
    // With a 960 pixel screen, centre 480, scale 2, x 5 and width 200, the left edge is 960 - 480
    // - 410 = 70. The right edge is then 470, or 950 on screen: 10 pixels, the scaled 5, from the
    // border.
    return {w - matrixCenter.x - (rect.x + rect.width) * s, rect.y * s - matrixCenter.y, rect.width * s,
            rect.height * s};
}

Rect ScreenCtrl::ScaledRectBottomLeft(const Rect& rect) const {
    float s = ScaleFactor();
    auto h = static_cast<float>(ScreenHeight());
    return {rect.x * s - matrixCenter.x, h - matrixCenter.y - (rect.y + rect.height) * s, rect.width * s,
            rect.height * s};
}

Rect ScreenCtrl::ScaledRectBottomRight(const Rect& rect) const {
    float s = ScaleFactor();
    auto w = static_cast<float>(ScreenWidth());
    auto h = static_cast<float>(ScreenHeight());
    return {w - matrixCenter.x - (rect.x + rect.width) * s, h - matrixCenter.y - (rect.y + rect.height) * s,
            rect.width * s, rect.height * s};
}

Rect ScreenCtrl::ScaledRectCenter(const Rect& rect) const {
    float s = ScaleFactor();
    auto w = static_cast<float>(ScreenWidth());
    auto h = static_cast<float>(ScreenHeight());
    // Half the size is taken off before scaling: a 32 unit wide image at x 0 and scale 2 starts 32
    // pixels left of the centre and is 64 wide.
    return {Round(w * 0.5f) - matrixCenter.x + (rect.x - Round(rect.width * 0.5f)) * s,
            Round(h * 0.5f) - matrixCenter.y + (rect.y - Round(rect.height * 0.5f)) * s, rect.width * s,
            rect.height * s};
}

Rect ScreenCtrl::FullScreenRect() const {
    return {-matrixCenter.x, -matrixCenter.y, static_cast<float>(ScreenWidth()), static_cast<float>(ScreenHeight())};
}

Vector2 ScreenCtrl::AlignInput(Vector2 input) const {
    // Input counts y upward from the bottom while the GUI counts downward, so y is flipped before
    // the inverse matrix is applied.
    Vector3 local = matrix.Inverse().MultiplyPoint3x4({input.x, static_cast<float>(ScreenHeight()) - input.y, 0.0f});
    return {local.x, local.y};
}

void ScreenCtrl::CheckScreenDimensions() {
    int w = ScreenWidth();
    int h = ScreenHeight();
    // The centre is recomputed only on a change, so a `matrixCenter` set by hand lasts until the
    // size or offset next changes.
    if (w != savedScreenWidth_ || h != savedScreenHeight_ || !(matrixCenterOffset == prevMatrixCenterOffset_)) {
        if (centerMatrixOnScreen) {
            matrixCenter.x = Round(static_cast<float>(w) * 0.5f) + matrixCenterOffset.x;
            matrixCenter.y = Round(static_cast<float>(h) * 0.5f) + matrixCenterOffset.y;
        }
        savedScreenWidth_ = w;
        savedScreenHeight_ = h;
        prevMatrixCenterOffset_ = matrixCenterOffset;
    }
}

// Thresholds must ascend because the last one exceeded wins: with the defaults, 326 dpi gives
// level 1, while exactly 210 stays at level 0.
void ScreenCtrl::OnCreate() {
    if (!listed_) {
        CreatedControllers().push_back(this);
        listed_ = true;
    }
    const Screen* current = screen();
    float density = current ? current->dpi() : 0.0f;
    // A screen that reports no density keeps the level from the scene.
    if (density > 1.0f)
        for (std::size_t i = 0; i < dpi.size(); ++i)
            if (density > dpi[i]) currentLevel = static_cast<int>(i);
}

void ScreenCtrl::OnUpdate() {
    // Must come first, since it may move `matrixCenter`, which is compared below.
    CheckScreenDimensions();
    bool angleChanged = matrixAngle != prevMatrixAngle_;
    if (angleChanged) quat_ = Quaternion::AngleAxis(matrixAngle, Vector3::Forward());
    // The remembered scale starts at zero, so the first update builds the matrix for any nonzero
    // scale.
    if (angleChanged || !(matrixCenter == prevMatrixCenter_) || !(matrixScale == prevMatrixScale_)) {
        matrix = Matrix4x4::TRS(matrixCenter, quat_, matrixScale);
        prevMatrixAngle_ = matrixAngle;
        prevMatrixCenter_ = matrixCenter;
        prevMatrixScale_ = matrixScale;
    }
}

void ScreenCtrl::OnGui() {
    if (!showDebugInfo) return;
    Gui* gui = GuiOf(engine());
    if (!gui) return;
    // The label's rectangle is in GUI coordinates and is only placed correctly under this matrix.
    gui->SetMatrix(matrix);
    const Screen* current = screen();
    float density = current ? current->dpi() : 0.0f;
    std::string text = std::to_string(ScreenWidth()) + "x" + std::to_string(ScreenHeight()) + "px @ " +
                       FormatTwoDecimals(density, Culture::Current()) + " dpi";
    gui->Label(ScaledRectBottomRight(5.0f, 5.0f, 200.0f, 40.0f), text);
}

void ScreenCtrl::OnDestroy() { Forget(); }

}  // namespace velmora
