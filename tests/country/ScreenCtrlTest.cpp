/*
 * Checks how ScreenCtrl turns screen size and density into a level, a scale factor and a matrix
 * centred on the screen, and where its rectangles land. Except for the rounding test, each test
 * builds a CountryRig from width, height and dpi, adds the component and runs a frame before
 * reading results. Rectangles come back relative to the matrix centre, so their corners go through
 * the matrix before they are compared with screen positions. At 300 dpi the factor is 2.
 */
#include <gtest/gtest.h>

#include "CountryTestRig.h"

namespace velmora {
namespace {

using test::CountryRig;

// Sets the scene's level before the first frame, so that frame decides whether it stays or is
// replaced. The controller lives in the rig's scene, so the rig must outlive the reference.
ScreenCtrl& ControllerScene(CountryRig& rig, int sceneLevel = 0) {
    auto& controller = rig.f.EmptyScene().CreateObject("Screen").AddComponent<ScreenCtrl>();
    controller.currentLevel = sceneLevel;
    rig.f.Frame();
    return controller;
}

TEST(ScreenCtrlTest, TheLastThresholdStrictlyExceededPicksTheLevel) {
    struct Case {
        float dpi;
        int sceneLevel;
        int level;
    };
    // 0 and 1 mean "not reported": the scene's level stays.
    for (const Case& c : {Case{210.0f, 1, 0}, Case{210.5f, 0, 1}, Case{160.0f, 1, 0}, Case{480.0f, 0, 1},
                          Case{0.0f, 1, 1}, Case{1.0f, 1, 1}, Case{1.5f, 1, 0}}) {
        // Densities above 1 start from the level they must leave, so a level that never changed
        // would fail: 210 goes from 1 to 0, 210.5 from 0 to 1.
        CountryRig rig(1080, 1920, c.dpi);
        ScreenCtrl& controller = ControllerScene(rig, c.sceneLevel);
        EXPECT_EQ(controller.currentLevel, c.level) << c.dpi;
        EXPECT_EQ(controller.ResourcePath(), c.level == 0 ? "100percent/" : "200percent/") << c.dpi;
        EXPECT_EQ(controller.ScaleFactor(), c.level == 0 ? 1.0f : 2.0f) << c.dpi;
    }
}

TEST(ScreenCtrlTest, TopLeftRectangleLandsAtTheCornerOnATallScreen) {
    CountryRig rig(1080, 1920, 300.0f);
    ScreenCtrl& controller = ControllerScene(rig);
    EXPECT_EQ(controller.matrixCenter, Vector3(540.0f, 960.0f, 0.0f));
    Rect rect = controller.ScaledRectTopLeft(10, 10, 56, 42);
    // Factor 2 makes 10, 10, 56, 42 into 20, 20, 112, 84; taking off the centre 540, 960 gives the
    // corner -520, -940, and the matrix adds the centre back.
    EXPECT_EQ(rect, Rect(20 - 540, 20 - 960, 112, 84));
    Vector3 corner = controller.matrix.MultiplyPoint3x4({rect.x, rect.y, 0.0f});
    EXPECT_EQ(corner, Vector3(20.0f, 20.0f, 0.0f));
    EXPECT_EQ(ScreenCtrl::instance(), &controller);
}

TEST(ScreenCtrlTest, AnchoredRectanglesLandAtTheirAnchorsWhateverTheCentre) {
    CountryRig rig(1081, 701, 300.0f);
    ScreenCtrl& controller = ControllerScene(rig);
    controller.matrixCenterOffset = {37.0f, -12.0f, 0.0f};
    // ControllerScene has already run a frame, so the new offset needs another one to reach the
    // centre and the matrix.
    rig.f.Frame();
    auto onScreen = [&](const Rect& r) {
        Vector3 p = controller.matrix.MultiplyPoint3x4({r.x, r.y, 0.0f});
        return Vector2(p.x, p.y);
    };
    // The margin runs to the rectangle's far edge: (5 + 10) * 2 = 30 from the right, and below (6
    // + 20) * 2 = 52 from the bottom.
    EXPECT_EQ(onScreen(controller.ScaledRectTopRight(5, 6, 10, 20)), Vector2(1081 - 30, 12));
    EXPECT_EQ(onScreen(controller.ScaledRectBottomLeft(5, 6, 10, 20)), Vector2(10, 701 - 52));
    EXPECT_EQ(onScreen(controller.ScaledRectBottomRight(5, 6, 10, 20)), Vector2(1081 - 30, 701 - 52));
    // Centre: Round(540.5) = 540 and Round(350.5) = 350, halves to even; Round(5) and Round(10) of the half size.
    EXPECT_EQ(onScreen(controller.ScaledRectCenter(0, 0, 10, 20)), Vector2(540 - 10, 350 - 20));
    Rect full = controller.FullScreenRect();
    EXPECT_EQ(onScreen(full), Vector2(0, 0));
    EXPECT_EQ(full.Size(), Vector2(1081, 701));
}

TEST(ScreenCtrlTest, RoundTakesHalvesToTheEvenNeighbour) {
    struct Case {
        float value, rounded;
    };
    for (const Case& c : {Case{540.5f, 540}, Case{541.5f, 542}, Case{0.5f, 0}, Case{1.5f, 2}, Case{-0.5f, 0},
                          Case{-1.5f, -2}, Case{2.4f, 2}, Case{2.6f, 3}, Case{-2.6f, -3}, Case{28.0f, 28}})
        EXPECT_EQ(ScreenCtrl::Round(c.value), c.rounded) << c.value;
}

TEST(ScreenCtrlTest, TheCentreFollowsTheOffsetAndTheScreenSize) {
    CountryRig rig(1081, 1920, 0.0f);
    ScreenCtrl& controller = ControllerScene(rig);
    EXPECT_EQ(controller.matrixCenter, Vector3(540.0f, 960.0f, 0.0f));
    controller.matrixCenterOffset = {5.0f, 7.0f, 0.0f};
    rig.f.Frame();
    EXPECT_EQ(controller.matrixCenter, Vector3(545.0f, 967.0f, 0.0f));
    EXPECT_EQ(controller.matrix.GetPosition(), Vector3(545.0f, 967.0f, 0.0f));
    rig.screen->SetSize(800, 600);
    rig.f.Frame();
    // The offset survives the resize: 800 / 2 + 5 and 600 / 2 + 7.
    EXPECT_EQ(controller.matrixCenter, Vector3(405.0f, 307.0f, 0.0f));
}

TEST(ScreenCtrlTest, TheMatrixIsBuiltInTheFirstFrameAndRebuiltOnlyOnChange) {
    CountryRig rig(200, 100, 0.0f);
    auto& controller = rig.f.EmptyScene().CreateObject("Screen").AddComponent<ScreenCtrl>();
    controller.matrixScale = {1.0f, 1.0f, 1.0f};
    rig.f.Frame();
    EXPECT_EQ(controller.matrix, Matrix4x4::TRS({100, 50, 0}, Quaternion::Identity(), Vector3::One()));
    // A matrix changed from outside stays while angle, centre and scale are unchanged.
    controller.matrix = Matrix4x4::Identity();
    rig.f.Frame();
    EXPECT_EQ(controller.matrix, Matrix4x4::Identity());
    controller.matrixAngle = 90.0f;
    rig.f.Frame();
    // A quarter turn takes (10, 0) to (0, 10), and the centre (100, 50) moves it to (100, 60); the
    // tolerance covers the inexact cosine of 90 degrees.
    Vector3 turned = controller.matrix.MultiplyPoint3x4({10, 0, 0});
    EXPECT_NEAR(turned.x, 100.0f, 1e-4f);
    EXPECT_NEAR(turned.y, 60.0f, 1e-4f);
}

TEST(ScreenCtrlTest, TheDensityReportSitsAtTheBottomRight) {
    CountryRig rig(1080, 1920, 300.0f);
    auto& controller = rig.f.EmptyScene().CreateObject("Screen").AddComponent<ScreenCtrl>();
    controller.showDebugInfo = true;
    rig.f.Frame();
    auto labels = rig.gui.RepaintCalls(GuiDrawKind::Label);
    ASSERT_EQ(labels.size(), 1u);
    // Only the start and the end of the text are fixed; whatever stands between the 3 and the 00
    // is left open.
    EXPECT_EQ(labels[0].text.substr(0, 15), "1080x1920px @ 3");
    EXPECT_EQ(labels[0].text.substr(labels[0].text.size() - 6), "00 dpi");
    EXPECT_EQ(labels[0].corners[2], Vector2(1080 - 10, 1920 - 10));
    EXPECT_EQ(labels[0].screenBounds.Size(), Vector2(400, 80));
}

}  // namespace
}  // namespace velmora
