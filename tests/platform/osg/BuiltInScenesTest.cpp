#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "OsgTestSupport.h"
#include "country/CountryDetection.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/render/Camera.h"
#include "platform/render/ProceduralSky.h"
#include "platform/vr/HeadlessVrRuntime.h"

namespace velmora::test {
namespace {

// The built-in scenes as the window shows them. With VELMORA_SHOTS_DIR set the pictures are also kept, at a
// size worth looking at.
class BuiltInScenesTest : public OsgViewFixture {
protected:
    std::pair<int, int> WindowSize() const override {
        const char* shots = std::getenv("VELMORA_SHOTS_DIR");
        return shots && *shots ? std::pair<int, int>(1280, 720) : std::pair<int, int>(Width, Height);
    }
    void LoadBuiltIn(const std::string& name, std::vector<SceneOverride> overrides = {}) {
        AudioOutput::SetHeadless(true);
        f.engine->AddService(std::make_unique<PhysicsWorld>());
        f.engine->AddService(std::make_unique<HeadlessVrRuntime>());
        f.engine->SetRandomSeed(5);
        f.engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath(name), f.registry, std::move(overrides)));
        f.Frame();
    }
    int width() const { return window->width(); }
    int height() const { return window->height(); }
};

bool Skyish(const std::uint8_t* p) { return p[2] > 120 && p[2] >= p[0] && p[2] >= p[1]; }
bool Grassish(const std::uint8_t* p) { return p[1] > p[0] && p[1] > p[2] && p[1] > 40; }
bool Asphalt(const std::uint8_t* p) {
    const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
    return high - low < 14 && high > 25 && high < 110;
}
bool Whitish(const std::uint8_t* p) { return p[0] > 170 && p[1] > 170 && p[2] > 170; }

TEST_F(BuiltInScenesTest, StartUpSceneShowsBothBarsBelowBothPictures) {
    LoadBuiltIn("Scenes/TestScene");
    // Well before the loader's first look at the ride's load (0.5 s), so the start-up scene is still shown.
    f.RunFor(0.25);
    ASSERT_EQ(f.engine->scenes().activeSceneName(), "TestScene");
    WindowPixels pixels = Render();
    Keep(pixels, "startup");
    auto green = [](const std::uint8_t* p) { return p[1] > 120 && p[1] > p[0] + 60 && p[1] > p[2] + 60; };
    auto orange = [](const std::uint8_t* p) { return p[0] > 150 && p[1] > 60 && p[1] < p[0] - 40 && p[2] < 60; };
    PixelSpot progress = FindPixels(pixels, green), frame = FindPixels(pixels, orange);
    ASSERT_GT(progress.count, 20);
    ASSERT_GT(frame.count, 20);
    EXPECT_LT(progress.x, width() / 2.0);
    EXPECT_GT(frame.x, width() / 2.0);
    // Both pictures stand above the bars: something other than the background fills the middle above them.
    const std::uint8_t* background = pixels.At(2, 2);
    auto picture = [&](const std::uint8_t* p) {
        return std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) > 60 &&
               !green(p) && !orange(p);
    };
    PixelSpot pictures = FindPixels(pixels, picture, width() / 4, 0, width() * 3 / 4, static_cast<int>(progress.y));
    EXPECT_GT(pictures.count, width() * height() / 200);
    EXPECT_LT(pictures.y, progress.y);
}

TEST_F(BuiltInScenesTest, RideSceneFromTheRidersHeadShowsSkyRoadAndLand) {
    LoadBuiltIn("Scenes/main_sceneWrk");
    // A few seconds of riding: the bike is under way and the panels have their first texts.
    f.RunFor(3.0);
    WindowPixels pixels = Render();
    Keep(pixels, "ride");
    const int w = width(), h = height();
    // Tiles out of view are culled and distant ones drawn coarse: far less than the whole grid (131,072
    // terrain triangles) goes to OpenGL.
    const OsgSceneView::DrawnCounts drawn = view->CountLastDrawn();
    EXPECT_GT(drawn.terrainTriangles, 1000u);
    EXPECT_LT(drawn.terrainTriangles, 131072u / 4);
    // With the scenery (trees counted per copy) a view draws about 50,000-60,000 triangles, depending on the
    // travel direction; the terrain alone was 131,000 before it was tiled.
    EXPECT_LT(drawn.triangles, 80000u);
    const PixelSpot sky = FindPixels(pixels, Skyish, 0, 0, w, h / 4);
    EXPECT_GT(sky.count, w * h / 4 / 2) << "the top quarter is mostly sky";
    const PixelSpot road = FindPixels(pixels, Asphalt, w / 3, h * 3 / 4, w * 2 / 3, h);
    const PixelSpot land = FindPixels(pixels, Grassish, 0, h / 2, w, h);
    EXPECT_GT(road.count, w * h / 100) << "road ahead, low in the picture";
    EXPECT_GT(land.count, w * h / 100) << "grass beside the road";
    // White strokes of the panel texts: bright pixels with a darker pixel a little to the side.
    int strokes = 0;
    for (int y = h / 8; y < h * 3 / 4; ++y)
        for (int x = 3; x < w - 3; ++x)
            if (Whitish(pixels.At(x, y)) && (!Whitish(pixels.At(x - 3, y)) || !Whitish(pixels.At(x + 3, y))) &&
                std::min({pixels.At(x - 3, y)[0], pixels.At(x + 3, y)[0]}) < pixels.At(x, y)[0] - 40)
                ++strokes;
    EXPECT_GT(strokes, 20) << "panel texts in front of the rider";
    // The rider's own forearms reaching for the bars, low in the picture on both sides.
    auto skin = [](const std::uint8_t* p) { return p[0] > 150 && p[0] > p[1] + 15 && p[1] > p[2] && p[2] > 60; };
    EXPECT_GT(FindPixels(pixels, skin, 0, h * 3 / 4, w / 2, h).count, w * h / 1000) << "the rider's left arm";
    EXPECT_GT(FindPixels(pixels, skin, w / 2, h * 3 / 4, w, h).count, w * h / 1000) << "the rider's right arm";

    // The same view at night: the sky and the lit land go dark.
    auto* procedural = f.scene().FindComponent<ProceduralSky>();
    const float day = procedural->GetTime();
    procedural->SetTime(std::floor(day) + 0.02f);
    f.Frame();
    WindowPixels night = Render();
    Keep(night, "ride-night");
    auto brightness = [&](const WindowPixels& p, int top, int bottom) {
        double sum = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < w; ++x) sum += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
        return sum / (w * (bottom - top));
    };
    EXPECT_LT(brightness(night, 0, h / 4), brightness(pixels, 0, h / 4) / 3) << "night sky";
    // The ground away from the road is dark; the road itself is lit (see the next test).
    auto side = [&](const WindowPixels& p) {
        double sum = 0;
        for (int y = h / 2; y < h * 3 / 5; ++y)
            for (int x = 0; x < w / 8; ++x) sum += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
        return sum / ((w / 8) * (h * 3 / 5 - h / 2));
    };
    EXPECT_LT(side(night), side(pixels) / 2) << "unlit ground";
    procedural->SetTime(day);

    // Turning the head toward the lake: water between the shore and the far side.
    Transform& head = f.scene().Find("RiderHead")->transform();
    head.LookAt(Vector3(0, 5, 0));
    f.Frame();
    WindowPixels lake = Render();
    Keep(lake, "ride-lake");
    auto water = [](const std::uint8_t* p) { return p[2] > 80 && p[2] > p[0] + 40 && p[2] > p[1] + 10; };
    EXPECT_GT(FindPixels(lake, water, 0, h / 3, w, h * 2 / 3).count, w * h / 200) << "the lake";

    // From behind and above the bike: its red frame and the rider's blue shirt.
    const Transform& bike = f.scene().Find("Bike")->transform();
    head.SetPosition(bike.position() - bike.forward() * 2.5f + bike.right() * 0.8f + Vector3(0, 1.8f, 0));
    head.LookAt(bike.position() + Vector3(0, 0.7f, 0));
    f.Frame();
    WindowPixels chase = Render();
    Keep(chase, "ride-bike");
    auto shirt = [](const std::uint8_t* p) { return p[2] > 90 && p[2] > p[0] + 50 && p[2] > p[1] + 20; };
    EXPECT_GT(FindPixels(chase, Reddish, w / 4, h / 4, w * 3 / 4, h).count, w * h / 2000) << "the bicycle";
    EXPECT_GT(FindPixels(chase, shirt, w / 4, 0, w * 3 / 4, h).count, w * h / 200) << "the rider";

    // Near the boat on the lake.
    const Transform& boat = f.scene().Find("Lake Boat")->transform();
    head.SetPosition(boat.position() + Vector3(9, 4, -9));
    head.LookAt(boat.position());
    f.Frame();
    WindowPixels boatView = Render();
    Keep(boatView, "ride-boat");
    EXPECT_GT(FindPixels(boatView, Whitish, w / 4, h / 4, w * 3 / 4, h * 3 / 4).count, w * h / 400) << "the boat";
}

// The world along the road, from the rider's head at noon and at midnight.
TEST_F(BuiltInScenesTest, RideShowsTreesAndRoadLinesByDayAndALitRoadAtNight) {
    LoadBuiltIn("Scenes/main_sceneWrk", {SceneOverride::Parse("GameManager.GameManager.startTime=12")});
    f.RunFor(2.0);
    const int w = width(), h = height();
    WindowPixels day = Render();
    Keep(day, "world-day");
    // Road lines: white paint on the road ahead, on both sides of the dashboard and above the handlebars.
    auto paint = [](const std::uint8_t* p) {
        return p[0] > 170 && p[1] > 170 && p[2] > 160 && std::abs(p[0] - p[2]) < 40;
    };
    const PixelSpot left = FindPixels(day, paint, w / 8, h / 2, w * 34 / 100, h * 17 / 20);
    const PixelSpot right = FindPixels(day, paint, w * 66 / 100, h / 2, w * 7 / 8, h * 17 / 20);
    EXPECT_GT(left.count, w * h / 1000) << "the left edge line";
    EXPECT_GT(right.count, w * h / 1000) << "the right edge line";
    // Trees and bushes: what changes when they are taken away is green or brown, not sky.
    GameObject* plants = f.scene().Find("Plants");
    ASSERT_NE(plants, nullptr);
    plants->SetActive(false);
    f.Frame();
    WindowPixels bare = Render();
    plants->SetActive(true);
    int changed = 0, leafy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t *a = day.At(x, y), *b = bare.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 30) continue;
            ++changed;
            if (a[1] >= a[2] && a[0] < 200) ++leafy;
        }
    EXPECT_GT(changed, w * h / 300) << "trees and bushes in view";
    EXPECT_GT(leafy, changed * 3 / 4) << "of leaf and bark colours";

    // At midnight the road ahead is lit, not near black, while the land beside it is dark.
    auto* procedural = f.scene().FindComponent<ProceduralSky>();
    procedural->SetTime(std::floor(procedural->GetTime()) + 0.0f);
    f.Frame();
    WindowPixels night = Render();
    Keep(night, "world-night");
    auto mean = [&](const WindowPixels& p, int x0, int y0, int x1, int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += (p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2]) / 3.0;
        return sum / ((x1 - x0) * (y1 - y0));
    };
    // Between the panels and the dashboard.
    const double road = mean(night, w * 2 / 5, h * 12 / 25, w * 3 / 5, h * 29 / 50);
    const double land = mean(night, 0, h / 2, w / 8, h * 3 / 5);
    EXPECT_GT(road, 45.0) << "the road ahead at night";
    EXPECT_GT(road, land * 2.5) << "brighter than the land beside it";
    EXPECT_LT(mean(night, 0, 0, w, h / 8), 40.0) << "under a night sky";
}

TEST_F(BuiltInScenesTest, CountrySceneShowsTheGlobeWithItsPin) {
    LoadBuiltIn("Scenes/country");
    WindowPixels pixels = Render();
    Keep(pixels, "country");
    const int w = width(), h = height();
    // The pin in front of the globe's middle, the globe's oceans and land around it.
    PixelSpot pin = FindPixels(pixels, Reddish, w / 3, h / 3, w * 2 / 3, h * 2 / 3);
    EXPECT_GT(pin.count, 4);
    EXPECT_NEAR(pin.x, w / 2.0, w / 10.0);
    auto ocean = [](const std::uint8_t* p) { return p[2] > 70 && p[2] > p[0] + 40; };
    EXPECT_GT(FindPixels(pixels, ocean, w / 4, 0, w * 3 / 4, h).count, w * h / 20);
    EXPECT_GT(FindPixels(pixels, Greenish, w / 4, 0, w * 3 / 4, h).count +
                  FindPixels(
                      pixels, [](const std::uint8_t* p) { return p[1] > 60 && p[1] > p[2] && p[0] > p[2]; }, w / 4, 0,
                      w * 3 / 4, h)
                      .count,
              w * h / 200)
        << "land";
}

// The located place is turned to the viewer: in the middle under the pin, north up and east to the right. Each
// case names a country and a point some degrees from it, north (up on the screen), south, west or east, that is
// land or sea on the earth.
struct GlobeLook {
    const char* code;
    float northDegrees;  // toward the point: up on the screen (negative: down)
    float eastDegrees;   // right on the screen (negative: left)
    bool land;
};

TEST_F(BuiltInScenesTest, TheCountryScreenTurnsTheLocatedPlaceToTheViewerNorthUp) {
    LoadBuiltIn("Scenes/country");
    Scene& scene = f.scene();
    auto* detection = scene.Find("Screen")->GetComponent<CountryDetection>();
    const Camera* camera = Camera::Main(scene);
    ASSERT_NE(camera, nullptr);
    // The globe's outline on the screen: radius 1 seen from the camera's distance.
    const float distance = camera->transform().localPosition().Magnitude();
    const float half = std::tan(camera->fieldOfView * 0.5f * 3.14159265f / 180.0f);
    const float edge = 0.5f * height() * (1.0f / std::sqrt(distance * distance - 1.0f)) / half;
    // A point `degrees` from the middle of the view lies this far from the centre of the screen.
    auto offset = [&](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return edge * std::sin(a) / (distance - std::cos(a)) * std::sqrt(distance * distance - 1.0f);
    };
    auto sea = [](const std::uint8_t* p) { return p[2] > p[0] + 30 && p[2] > p[1] + 15; };
    for (const GlobeLook& look : {GlobeLook{"IN", 20, 0, true}, GlobeLook{"IN", -20, 0, false},
                                  GlobeLook{"BR", 0, -15, true}, GlobeLook{"BR", 0, 25, false}}) {
        SCOPED_TRACE(std::string(look.code) + " north " + std::to_string(look.northDegrees) + " east " +
                     std::to_string(look.eastDegrees));
        TaskHandle lookup = detection->StartTask(detection->Locate(look.code));
        f.RunFor(5.0);  // the locator turns there smoothly
        ASSERT_TRUE(lookup.Done());
        WindowPixels pixels = Render();
        Keep(pixels, std::string("country-") + look.code);
        const int cx = width() / 2, cy = height() / 2;
        PixelSpot pin = FindPixels(pixels, Reddish, cx - 10, cy - 10, cx + 10, cy + 10);
        EXPECT_GT(pin.count, 4) << "the pin in the middle";
        const float along = look.northDegrees != 0.0f ? look.northDegrees : look.eastDegrees;
        const float shift = (along < 0 ? -1.0f : 1.0f) * offset(std::fabs(along));
        const int x = look.northDegrees != 0.0f ? cx : cx + static_cast<int>(std::lround(shift));
        const int y = look.northDegrees != 0.0f ? cy - static_cast<int>(std::lround(shift)) : cy;
        int seaPixels = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) seaPixels += sea(pixels.At(x + dx, y + dy)) ? 1 : 0;
        if (look.land)
            EXPECT_LE(seaPixels, 2) << "land expected at (" << x << ", " << y << ")";
        else
            EXPECT_GE(seaPixels, 7) << "sea expected at (" << x << ", " << y << ")";
    }
}

}  // namespace
}  // namespace velmora::test
