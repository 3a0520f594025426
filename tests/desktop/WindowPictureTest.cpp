// Pictures of the window as a user sees them: the ride scene drawn on OpenSceneGraph, read back from the
// window. Each test looks for what a broken renderer would get wrong, not for a whole picture.

#include <gtest/gtest.h>

#include <cmath>

#include "bicycle/GearShift.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/osg/OsgSceneView.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Model.h"
#include "platform/render/ProceduralSky.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh3D.h"
#include "platform/sdl/DesktopFace.h"
#include "support/DisplayGuard.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

constexpr int Width = 320;
constexpr int Height = 180;

struct Rgb {
    double r = 0, g = 0, b = 0;
    double sum() const { return r + g + b; }
};

Rgb Mean(const WindowPixels& pixels, int x0, int y0, int x1, int y1) {
    Rgb mean;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto* p = pixels.At(x, y);
            mean.r += p[0];
            mean.g += p[1];
            mean.b += p[2];
            ++n;
        }
    mean.r /= n;
    mean.g /= n;
    mean.b /= n;
    return mean;
}

double Distance(const Rgb& a, const Rgb& b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// The ride scene in a small window, the sky starting at `startHour`.
class RideWindow {
public:
    explicit RideWindow(float startHour) {
        AudioOutput::SetHeadless(true);
        f.engine->AddService(std::make_unique<PhysicsWorld>());
        f.engine->SetRandomSeed(3);
        DesktopFaceOptions options;
        options.window = {"test", Width, Height, false, false};
        face = std::make_unique<DesktopFace>(*f.engine, f.clock, options);
        std::vector<SceneOverride> overrides = {
            SceneOverride::Parse("GameManager.GameManager.RandomStartTime=false"),
            SceneOverride::Parse("GameManager.GameManager.startTime=" + std::to_string(startHour)),
            // No laps of other rides: the ghost stays hidden unless a test shows it.
            SceneOverride::Parse("BestLap.BestLapGhost.folder=" + std::string(VELMORA_TEST_BINARY_DIR) + "/no-laps"),
            SceneOverride::Parse("BestLap.BestLapGhost.storeLaps=false")};
        f.engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f.registry, overrides));
        for (int i = 0; i < 5; ++i) face->runner().Step();
    }

    Scene& scene() { return *f.engine->activeScene(); }
    Transform& head() { return Camera::Main(scene())->transform(); }

    // Draws the scene as it stands and reads the picture back.
    WindowPixels Picture() {
        face->view().Sync(*f.engine);
        face->view().Draw();
        WindowPixels pixels = face->window().ReadPixels();
        face->window().Swap();
        return pixels;
    }

    // Puts the viewer at `position` looking along `forward` (parent-free, in world space).
    void Look(Vector3 position, Vector3 forward) {
        Transform& camera = head();
        camera.SetParent(nullptr, false);
        camera.SetPosition(position);
        camera.SetRotation(
            Quaternion::LookRotation(forward, std::fabs(forward.y) > 0.9f ? Vector3(0, 0, 1) : Vector3::Up()));
    }

    Vector3 LakePoint() { return scene().Find("BoatWP0")->transform().position(); }

    test::EngineFixture f;
    std::unique_ptr<DesktopFace> face;
};

TEST(WindowPicture, WaterAndSkyFollowTheTimeOfDaySlots) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    struct Shot {
        Rgb water, sky;
        Color horizon, zenith;
    };
    auto shoot = [](float hour) {
        RideWindow ride(hour);
        Shot shot;
        auto* water = ride.scene().Find("Water")->GetComponent<Renderer>();
        shot.horizon = *water->material().GetColor("_HorizonColor");
        shot.zenith = ride.scene().FindComponent<ProceduralSky>()->ZenithColor();
        // Straight down onto the lake: the whole middle of the picture is water.
        Vector3 lake = ride.LakePoint();
        ride.Look(Vector3(lake.x, 40.0f, lake.z), Vector3(0, -1, 0));
        WindowPixels down = ride.Picture();
        shot.water = Mean(down, Width / 2 - 20, Height / 2 - 20, Width / 2 + 20, Height / 2 + 20);
        // Straight up: sky only.
        ride.Look(Vector3(lake.x, 40.0f, lake.z), Vector3(0, 1, 0));
        WindowPixels up = ride.Picture();
        shot.sky = Mean(up, Width / 2 - 20, Height / 2 - 20, Width / 2 + 20, Height / 2 + 20);
        return shot;
    };
    Shot noon = shoot(12.0f);
    Shot night = shoot(23.0f);

    // The two slots differ, and the picture follows them: the brighter slot gives the brighter water.
    const double noonHorizon = noon.horizon.r + noon.horizon.g + noon.horizon.b;
    const double nightHorizon = night.horizon.r + night.horizon.g + night.horizon.b;
    ASSERT_NE(noonHorizon, nightHorizon);
    EXPECT_GT(Distance(noon.water, night.water), 10.0);
    EXPECT_EQ(noonHorizon > nightHorizon, noon.water.sum() > night.water.sum());
    // Water is blue-ish at any hour, not the terrain's green or a missing texture's white or black.
    EXPECT_GT(noon.water.b, noon.water.r);
    EXPECT_LT(noon.water.sum(), 3 * 250.0);

    // The sky overhead is the sky's zenith colour of each hour, near enough (a dome shades it).
    const Rgb noonZenith{noon.zenith.r * 255.0, noon.zenith.g * 255.0, noon.zenith.b * 255.0};
    const Rgb nightZenith{night.zenith.r * 255.0, night.zenith.g * 255.0, night.zenith.b * 255.0};
    EXPECT_LT(Distance(noon.sky, noonZenith), Distance(noon.sky, nightZenith));
    EXPECT_LT(Distance(night.sky, nightZenith), Distance(night.sky, noonZenith));
    EXPECT_GT(noon.sky.sum(), night.sky.sum() + 60.0);
}

TEST(WindowPicture, APanelShowsItsTextAsPainted) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    RideWindow ride(12.0f);
    // Ride on until the panels have been painted.
    for (int i = 0; i < 200 && ride.f.engine->time().timeAsDouble() < 2.5; ++i) ride.face->runner().Step();
    auto* panel = ride.scene().FindWithTag("Timer")->GetComponent<TextMesh3D>();
    ASSERT_FALSE(panel->text.empty());
    Transform& t = panel->transform();
    // From in front of the panel (the side its text faces, as the rider sees it).
    const Vector3 facing = Vector3(0, 0, 0) - t.forward();
    auto look = [&] {
        ride.Look(t.position() + facing * (panel->characterSize * 4.5f), t.forward());
        return ride.Picture();
    };
    const WindowPixels painted = look();
    panel->SetText("");
    const WindowPixels empty = look();
    panel->SetText("88888888888888888888");
    const WindowPixels longer = look();
    // Pixels the text changed, and how many of those are of the text's colour.
    const Color c = panel->color;
    auto changed = [&](const WindowPixels& with, int* ofTextColour) {
        int count = 0;
        *ofTextColour = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const auto* a = with.At(x, y);
                const auto* b = empty.At(x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 60) continue;
                ++count;
                if (std::abs(a[0] - c.r * 255) < 70 && std::abs(a[1] - c.g * 255) < 70 &&
                    std::abs(a[2] - c.b * 255) < 70)
                    ++*ofTextColour;
            }
        return count;
    };
    int paintedColoured = 0, longerColoured = 0;
    const int paintedChanged = changed(painted, &paintedColoured);
    const int longerChanged = changed(longer, &longerColoured);
    EXPECT_GT(paintedChanged, 30) << "the panel's text \"" << panel->text << "\" is drawn";
    EXPECT_GT(paintedColoured, paintedChanged / 3) << "in the panel's colour";
    EXPECT_GT(longerChanged, paintedChanged) << "more text, more pixels";
}

TEST(WindowPicture, TheRideFromTheRidersHeadIsNotBlank) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    RideWindow ride(12.0f);
    WindowPixels pixels = ride.Picture();
    // Sky above, ground below: the top and bottom halves differ, and the picture has detail.
    Rgb top = Mean(pixels, 0, 0, Width, Height / 4);
    Rgb bottom = Mean(pixels, 0, Height * 3 / 4, Width, Height);
    EXPECT_GT(Distance(top, bottom), 20.0);
    EXPECT_GT(top.b, top.r) << "a daytime sky is blue";
    double variance = 0;
    const Rgb mean = Mean(pixels, 0, 0, Width, Height);
    for (int y = 0; y < Height; y += 2)
        for (int x = 0; x < Width; x += 2) {
            const auto* p = pixels.At(x, y);
            variance += (p[0] - mean.r) * (p[0] - mean.r) + (p[1] - mean.g) * (p[1] - mean.g);
        }
    EXPECT_GT(variance / (Width * Height / 4), 50.0);
}

// Pixels that differ clearly between two pictures, and how many of those are near `colour`.
struct Changed {
    int count = 0;
    int ofColour = 0;
};
Changed ChangedPixels(const WindowPixels& with, const WindowPixels& without, const Color& colour) {
    Changed changed;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
            const auto* a = with.At(x, y);
            const auto* b = without.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 60) continue;
            ++changed.count;
            if (std::abs(a[0] - colour.r * 255) < 70 && std::abs(a[1] - colour.g * 255) < 70 &&
                std::abs(a[2] - colour.b * 255) < 70)
                ++changed.ofColour;
        }
    return changed;
}

TEST(WindowPicture, TheLevelLabelBesideThePanelsShowsAGearChangeAtOnce) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    RideWindow ride(12.0f);
    auto* label = ride.scene().FindWithTag("Level")->GetComponent<TextMesh3D>();
    auto* gears = ride.scene().Find("Bike")->GetComponent<GearShift>();
    ASSERT_NE(gears, nullptr);
    ASSERT_EQ(label->text, "Level 5\n25 km/h");
    const std::string text = label->text;
    auto withAndWithout = [&] {
        std::pair<WindowPixels, WindowPixels> pictures{ride.Picture(), {}};
        label->SetText("");
        pictures.second = ride.Picture();
        label->SetText(text);
        return pictures;
    };
    // From the rider's own head: the label is in view.
    const auto [head, headWithout] = withAndWithout();
    EXPECT_GT(ChangedPixels(head, headWithout, label->color).count, 15) << "the label is where the rider looks";

    // Close up, from the side it faces: drawn in its own colour, and the next picture after a change differs.
    Transform& t = label->transform();
    ride.Look(t.position() - t.forward() * (label->characterSize * 6.0f), t.forward());
    const auto [level5, without] = withAndWithout();
    const Changed shown = ChangedPixels(level5, without, label->color);
    EXPECT_GT(shown.count, 100);
    EXPECT_GT(shown.ofColour, shown.count / 3) << "in its own colour";
    ASSERT_TRUE(gears->Shift(3));
    EXPECT_EQ(label->text, "Level 8\n40 km/h");
    EXPECT_GT(ChangedPixels(ride.Picture(), level5, label->color).count, 20) << "the new level is drawn";
}

TEST(WindowPicture, TheGhostBikeIsTheBikesModelSeeThroughAndInItsOwnColour) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    RideWindow ride(12.0f);
    GameObject* ghost = ride.scene().Find("GhostBike");
    ASSERT_NE(ghost, nullptr);
    EXPECT_FALSE(ghost->activeSelf()) << "hidden without a best lap";
    std::vector<Model*> models;
    for (Transform* child : ghost->transform().children())
        if (auto* model = child->gameObject().GetComponent<Model>()) models.push_back(model);
    ASSERT_EQ(models.size(), 2u) << "a rider and a bicycle";
    // Six metres ahead of the rider, a little to the left, as the ghost rides when it leads.
    const Transform& bike = ride.scene().Find("Bike")->transform();
    ghost->transform().SetPosition(bike.position() + bike.forward() * 6.0f - bike.right() * 1.0f);
    ghost->transform().SetRotation(bike.rotation());
    const WindowPixels without = ride.Picture();
    ghost->SetActive(true);
    const WindowPixels seeThrough = ride.Picture();
    for (Model* model : models) model->opacity = 1.0f;
    const WindowPixels solid = ride.Picture();

    // Where the ghost changed the picture: how many pixels, how far from what was behind, and how many lean to
    // the ghost's colour (red and blue well over green), which nothing else in the ride has.
    struct Seen {
        int changed = 0;
        int tinted = 0;
        double difference = 0.0;
    };
    auto seen = [&](const WindowPixels& with) {
        Seen s;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const auto* a = with.At(x, y);
                const auto* b = without.At(x, y);
                const int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                if (d < 30) continue;
                ++s.changed;
                s.difference += d;
                if (a[0] > a[1] + 30 && a[2] > a[1] + 30) ++s.tinted;
            }
        return s;
    };
    const Seen translucent = seen(seeThrough), opaque = seen(solid);
    EXPECT_GT(translucent.changed, 80) << "the ghost is drawn ahead of the rider";
    EXPECT_GT(translucent.tinted, translucent.changed / 3) << "in its own colour";
    int tintedBefore = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (without.At(x, y)[0] > without.At(x, y)[1] + 30 && without.At(x, y)[2] > without.At(x, y)[1] + 30)
                ++tintedBefore;
    EXPECT_LT(tintedBefore, 10) << "the colour is the ghost's alone";
    // See-through: the road shows through it, so it differs less from the picture without it than a solid one.
    EXPECT_LT(translucent.difference / translucent.changed, 0.85 * opaque.difference / opaque.changed);
}

TEST(WindowPicture, StartUpSceneShowsItsPicturesAndGrowingBars) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    AudioOutput::SetHeadless(true);
    test::EngineFixture f;
    f.engine->AddService(std::make_unique<PhysicsWorld>());
    DesktopFaceOptions options;
    options.window = {"test", Width, Height, false, false};
    DesktopFace face(*f.engine, f.clock, options);
    // A ride that never arrives keeps the start-up scene up for as long as the test looks at it.
    f.engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath("Scenes/TestScene"), f.registry,
                                                  {SceneOverride::Parse("Loader.TestScene.scenePath=Scenes/no_ride")}));
    auto picture = [&] {
        face.view().Sync(*f.engine);
        face.view().Draw();
        WindowPixels pixels = face.window().ReadPixels();
        face.window().Swap();
        return pixels;
    };
    // The two bars: a green one and an orange one.
    auto count = [](const WindowPixels& pixels, bool green) {
        int n = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const int r = pixels.At(x, y)[0], g = pixels.At(x, y)[1], b = pixels.At(x, y)[2];
                if (green ? (g > 110 && g > r + 60 && g > b + 50) : (r > 170 && g > 70 && g < 170 && b < 70)) ++n;
            }
        return n;
    };
    // Long frames: ten seconds of the bars' forty in a few frames.
    f.engine->RunFrame(0.02);
    WindowPixels early = picture();
    for (int i = 0; i < 5; ++i) f.engine->RunFrame(2.0);
    ASSERT_EQ(f.engine->activeScene()->name(), "TestScene");
    WindowPixels late = picture();
    EXPECT_GT(count(early, true), 10) << "the bars are drawn";
    EXPECT_GT(count(early, false), 10);
    EXPECT_GT(count(late, true), count(early, true) * 2) << "and grow";
    EXPECT_GT(count(late, false), count(early, false) * 2);
    // The pictures above the bars: the bike and the text are white on the dark background.
    int white = 0;
    for (int y = 0; y < Height / 2; ++y)
        for (int x = 0; x < Width; ++x)
            if (early.At(x, y)[0] > 220 && early.At(x, y)[1] > 220 && early.At(x, y)[2] > 220) ++white;
    EXPECT_GT(white, 50);
}

}  // namespace
}  // namespace velmora
