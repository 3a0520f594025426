// The rider's dashboard as the window shows it at 1280 x 720: where it is, what it is made of, and that it
// stays with the bike when the head turns.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/osg/OsgSceneView.h"
#include "platform/render/Camera.h"
#include "platform/sdl/DesktopFace.h"
#include "ride/RideDashboard.h"
#include "support/DisplayGuard.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

constexpr int Width = 1280;
constexpr int Height = 720;

// Pixels of `with` that differ from `without`, and the box around them.
struct Difference {
    int count = 0, white = 0, green = 0, orange = 0;
    int left = Width, top = Height, right = -1, bottom = -1;
    int whiteTop = Height, whiteBottom = -1;
    double centreX = 0, centreY = 0;
};

Difference Compare(const WindowPixels& with, const WindowPixels& without, int left = 0, int right = Width) {
    Difference d;
    for (int y = 0; y < with.height; ++y)
        for (int x = left; x < right; ++x) {
            const auto* a = with.At(x, y);
            const auto* b = without.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 60) continue;
            ++d.count;
            d.centreX += x;
            d.centreY += y;
            d.left = std::min(d.left, x), d.right = std::max(d.right, x);
            d.top = std::min(d.top, y), d.bottom = std::max(d.bottom, y);
            if (a[0] > 200 && a[1] > 200 && a[2] > 200) ++d.white;
            if (a[1] > 90 && a[1] > a[0] * 1.6 && a[1] > a[2] * 1.3) ++d.green;
            if (a[0] > 170 && a[1] > 70 && a[1] < 170 && a[2] < 80) ++d.orange;
        }
    if (d.count > 0) d.centreX /= d.count, d.centreY /= d.count;
    return d;
}

class DashboardWindow {
public:
    DashboardWindow() {
        AudioOutput::SetHeadless(true);
        f.engine->AddService(std::make_unique<PhysicsWorld>());
        f.engine->SetRandomSeed(3);
        DesktopFaceOptions options;
        options.window = {"test", Width, Height, false, false};
        face = std::make_unique<DesktopFace>(*f.engine, f.clock, options);
        std::vector<SceneOverride> overrides = {
            SceneOverride::Parse("GameManager.GameManager.RandomStartTime=false"),
            SceneOverride::Parse("GameManager.GameManager.startTime=12"),
            SceneOverride::Parse("BestLap.BestLapGhost.folder=" + std::string(VELMORA_TEST_BINARY_DIR) + "/no-laps"),
            SceneOverride::Parse("BestLap.BestLapGhost.storeLaps=false")};
        f.engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f.registry, overrides));
        for (int i = 0; i < 72 * 3; ++i) face->runner().Step();
        dashboard = f.engine->activeScene()->FindComponent<RideDashboard>();
    }
    WindowPixels Picture() {
        face->view().Sync(*f.engine);
        face->view().Draw();
        WindowPixels pixels = face->window().ReadPixels();
        face->window().Swap();
        return pixels;
    }
    // The picture with the dashboard, and without it (moved far under the ground).
    std::pair<WindowPixels, WindowPixels> WithAndWithout() {
        Transform& t = dashboard->transform();
        const Vector3 at = t.localPosition();
        std::pair<WindowPixels, WindowPixels> pictures{Picture(), {}};
        t.SetLocalPosition(at + Vector3(0, -500, 0));
        pictures.second = Picture();
        t.SetLocalPosition(at);
        return pictures;
    }

    test::EngineFixture f;
    std::unique_ptr<DesktopFace> face;
    RideDashboard* dashboard = nullptr;
};

TEST(DashboardPicture, BelowTheLineOfSightWithFiguresProfileAndMarkerReadableAt720p) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    DashboardWindow ride;
    ASSERT_NE(ride.dashboard, nullptr);
    const auto [with, without] = ride.WithAndWithout();
    const Difference d = Compare(with, without);
    ASSERT_GT(d.count, 20000) << "the dashboard is in view";
    // In the lower half, clear of the bottom edge (the bars and hands), across the middle of the view.
    EXPECT_GT(d.centreY, Height * 0.55);
    EXPECT_LT(d.bottom, Height - 60);
    EXPECT_NEAR(d.centreX, Width / 2.0, Width * 0.05);
    EXPECT_GT(d.right - d.left, Width / 4);
    // Light figures on the dark plate, the green profile and the orange marker.
    EXPECT_GT(d.white, 400);
    EXPECT_GT(d.green, 1500);
    EXPECT_GT(d.orange, 60);
    // The speed, the largest figure, in the plate's left third: at least 24 pixels high.
    const Difference speed = Compare(with, without, d.left, d.left + (d.right - d.left) / 3);
    int top = Height, bottom = -1;
    for (int y = speed.top; y <= speed.bottom; ++y)
        for (int x = speed.left; x <= speed.right; ++x) {
            const auto* p = with.At(x, y);
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_GE(bottom - top, 24) << "speed figure height in pixels";
}

TEST(DashboardPicture, StaysWithTheBikeWhenTheHeadTurns) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    DashboardWindow ride;
    const auto [ahead, aheadWithout] = ride.WithAndWithout();
    const Difference before = Compare(ahead, aheadWithout);
    // The head turns 25 degrees to the right: the dashboard moves to the left of the view.
    Transform& head = Camera::Main(*ride.f.engine->activeScene())->transform();
    head.SetLocalEulerAngles(head.localEulerAngles() + Vector3(0, 25, 0));
    const auto [turned, turnedWithout] = ride.WithAndWithout();
    const Difference after = Compare(turned, turnedWithout);
    ASSERT_GT(after.count, 1000);
    EXPECT_LT(after.centreX, before.centreX - Width * 0.15);
}

}  // namespace
}  // namespace velmora
