/*
 * Renders small JSON scenes through the engine and the scene view, then judges the picture by its
 * pixels. The helpers at the top build scene JSON; RenderScene loads it, runs a frame and draws.
 * Tests then edit live objects, call f.Frame() and then Render(), and search the new picture by
 * colour with FindPixels. The tests on the fixture use a 320 by 180 window and check placement,
 * text, sprites, sky, water, foreign GL state, resizing and render scale. The last one opens its
 * own window and inspects the processor affinity of the process's threads.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <osg/GLExtensions>
#include <osg/GraphicsContext>
#include <osg/Image>
#include <osgDB/ReadFile>
#include <string>

#include "OsgTestSupport.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/render/Cubemap.h"
#include "platform/render/Model.h"
#include "platform/render/ProceduralSky.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh3D.h"

namespace velmora::test {
namespace {

using nlohmann::json;

// The alpha is written as a fixed 1, so boxes are opaque whatever the alpha of the Color passed
// in. The innermost extra braces make "components" an array holding one object.
json Box(const std::string& name, Vector3 position, Color color, Vector3 size = {1, 1, 1}) {
    return {{"name", name},
            {"position", {position.x, position.y, position.z}},
            {"components",
             {{{"type", "Model"},
               {"shape", "Box"},
               {"color", {color.r, color.g, color.b, 1}},
               {"size", {size.x, size.y, size.z}}}}}};
}

std::string SceneOf(const json& objects) { return json{{"objects", objects}}.dump(); }

// Rotation is in degrees: {45, 0, 0} pitches the view down, {-90, 0, 0} looks straight up and {0,
// 90, 0} turns it toward +x. Geometry must lie between 0.1 and 500 units away to be drawn.
json MainCamera(Vector3 position, Vector3 rotation, float fieldOfView = 60.0f) {
    return {{"name", "Camera"},
            {"tag", "MainCamera"},
            {"position", {position.x, position.y, position.z}},
            {"rotation", {rotation.x, rotation.y, rotation.z}},
            {"components", {{{"type", "Camera"}, {"fieldOfView", fieldOfView}, {"nearClip", 0.1}, {"farClip", 500}}}}};
}

class OsgSceneViewTest : public OsgViewFixture {};

// Where a box appears for a camera: engine +x is to the right of a camera looking along +z, +y is up; a camera
// turned to look along +x has -z on its right. A mirrored mapping puts them on the other side.
struct PlacementCase {
    const char* name;
    json camera;  // null: the default view at the origin looking along +z
    Vector3 box;
    int expectSide;      // -1 left, +1 right, 0 centred (columns)
    int expectVertical;  // -1 above, +1 below, 0 centred (rows)
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name and not as a dump of its bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class PlacementTest : public OsgViewFixture, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, BoxAppearsWhereTheEngineAxesSay) {
    const PlacementCase& c = GetParam();
    // json::array makes the outer list an array even with one element, which plain braces would
    // leave to the library's guess between object and array.
    json objects = json::array({Box("Red", c.box, {1, 0, 0})});
    // A nullptr given as the camera in the case table becomes a JSON null, so no camera object is
    // added and the view falls back to its default.
    if (!c.camera.is_null()) objects.push_back(c.camera);
    WindowPixels pixels = RenderScene(SceneOf(objects));
    PixelSpot red = FindPixels(pixels, Reddish);
    // FindPixels leaves the mean position at 0, 0 when nothing matches, which would read as "left
    // and above". Stopping here keeps a missing box from passing as a placed one.
    ASSERT_GT(red.count, 50) << c.name;
    const double cx = Width / 2.0, cy = Height / 2.0;
    // Offsets within 20 pixels of the centre count as centred. With cx = 160, a mean column of 175
    // gives 0, 181 gives +1 and 139 gives -1.
    auto side = [](double offset) { return offset > 20 ? 1 : (offset < -20 ? -1 : 0); };
    EXPECT_EQ(side(red.x - cx), c.expectSide) << c.name << " column " << red.x;
    EXPECT_EQ(side(red.y - cy), c.expectVertical) << c.name << " row " << red.y;
}

// In the pitched case the camera is 5 up and looks down at 45 degrees, so its centre ray meets y =
// 0 at z = 5, where the box stands. Tests are named by index because GoogleTest allows only
// letters, digits and underscores in a parameter name, while the case names hold spaces and signs.
// Inserting a case therefore renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Mapping, PlacementTest,
    ::testing::Values(
        PlacementCase{"ahead", nullptr, {0, 0, 8}, 0, 0}, PlacementCase{"right", nullptr, {2.5f, 0, 8}, 1, 0},
        PlacementCase{"left", nullptr, {-2.5f, 0, 8}, -1, 0}, PlacementCase{"up", nullptr, {0, 2, 8}, 0, -1},
        PlacementCase{"down", nullptr, {0, -2, 8}, 0, 1},
        PlacementCase{"camera looking along +x: -z is right", MainCamera({0, 0, 0}, {0, 90, 0}), {8, 0, -2.5f}, 1, 0},
        PlacementCase{"camera looking along +x: +z is left", MainCamera({0, 0, 0}, {0, 90, 0}), {8, 0, 2.5f}, -1, 0},
        PlacementCase{
            "camera pitched down sees the floor ahead centred", MainCamera({0, 5, 0}, {45, 0, 0}), {0, 0, 5}, 0, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(OsgSceneViewTest, BoxesKeepTheirColoursAndTheBackgroundStaysClear) {
    WindowPixels pixels =
        RenderScene(SceneOf(json::array({Box("Red", {-2.5f, 0, 8}, {1, 0, 0}), Box("Green", {0, 0, 8}, {0, 1, 0}),
                                         Box("Blue", {2.5f, 0, 8}, {0, 0, 1})})));
    Keep(pixels, "boxes");
    PixelSpot red = FindPixels(pixels, Reddish), green = FindPixels(pixels, Greenish),
              blue = FindPixels(pixels, Bluish);
    // The counts are asserted before the columns are compared: an absent red box would have x = 0
    // and satisfy red.x < green.x.
    ASSERT_GT(red.count, 50);
    ASSERT_GT(green.count, 50);
    ASSERT_GT(blue.count, 50);
    EXPECT_LT(red.x, green.x);
    EXPECT_LT(green.x, blue.x);
    // Green is the middle box on the view axis, so the centre pixel must be its colour.
    EXPECT_TRUE(Greenish(pixels.At(Width / 2, Height / 2)));
    // Nothing drawn in the corners.
    EXPECT_FALSE(Reddish(pixels.At(2, 2)) || Greenish(pixels.At(2, 2)) || Bluish(pixels.At(2, 2)));
}

TEST_F(OsgSceneViewTest, ModelSizeAndObjectScaleBothStretchTheBox) {
    // Two wide flat bars: one by its size, one by its object's scale.
    json bySize = Box("BySize", {0, 1, 8}, {1, 0, 0}, {4, 0.3f, 1});
    // The default size {1, 1, 1} stays in place, so the stretching of this bar comes from the
    // object's scale alone.
    json byScale = Box("ByScale", {0, -1, 8}, {0, 1, 0});
    byScale["scale"] = {4, 0.3, 1};
    WindowPixels pixels = RenderScene(SceneOf(json::array({bySize, byScale})));
    for (auto match : {Reddish, Greenish}) {
        PixelSpot spot = FindPixels(pixels, match);
        // Without this check an absent bar would pass below: no match leaves left = 320, right =
        // -1, top = 180, bottom = -1, and -321 is greater than 5 * -181.
        ASSERT_GT(spot.count, 50);
        // A 4 by 0.3 face is about 13 times as wide as it is tall. The bars sit above and below
        // eye level, so a strip of their underside or top shows too and lowers that ratio; 5
        // leaves room for it.
        EXPECT_GT(spot.right - spot.left, 5 * (spot.bottom - spot.top));
    }
}

TEST_F(OsgSceneViewTest, InactiveObjectsAndChildrenOfInactiveParentsDisappear) {
    json parent = {{"name", "Parent"}, {"position", {0, 0, 8}}};
    // The child's position is relative to its parent, so it appears 8 units ahead only if the
    // parent's transform is applied.
    json child = Box("Child", {0, 0, 0}, {1, 0, 0});
    child["parent"] = "Parent";
    json other = Box("Other", {2.5f, 0, 8}, {0, 1, 0});
    ASSERT_GT(FindPixels(RenderScene(SceneOf(json::array({parent, child, other}))), Reddish).count, 50);

    // Only the parent is switched off; the red child keeps its own active flag. The green box is
    // the control that shows the rest of the scene is still drawn.
    f.scene().Find("Parent")->SetActive(false);
    f.Frame();
    WindowPixels hidden = Render();
    EXPECT_EQ(FindPixels(hidden, Reddish).count, 0);
    EXPECT_GT(FindPixels(hidden, Greenish).count, 50);

    // Swapping the two states shows that hiding can be undone and that a root object can be hidden
    // by its own flag.
    f.scene().Find("Parent")->SetActive(true);
    f.scene().Find("Other")->SetActive(false);
    f.Frame();
    WindowPixels back = Render();
    EXPECT_GT(FindPixels(back, Reddish).count, 50);
    EXPECT_EQ(FindPixels(back, Greenish).count, 0);
}

TEST_F(OsgSceneViewTest, MovingAnObjectMovesItsDrawing) {
    WindowPixels before = RenderScene(SceneOf(json::array({Box("Red", {-2.5f, 0, 8}, {1, 0, 0})})));
    // The scene is not reloaded: the moved transform has to reach the existing drawing through the
    // next Sync.
    f.scene().Find("Red")->transform().SetPosition({2.5f, 0, 8});
    f.Frame();
    WindowPixels after = Render();
    EXPECT_LT(FindPixels(before, Reddish).x, Width / 2.0);
    EXPECT_GT(FindPixels(after, Reddish).x, Width / 2.0);
}

TEST_F(OsgSceneViewTest, ANewActiveSceneReplacesTheWholeGraph) {
    RenderScene(SceneOf(json::array({Box("Red", {0, 0, 8}, {1, 0, 0})})));
    // The counter is compared with its value after the first scene, so the test does not depend on
    // how many builds the setup took.
    const int builds = view->sceneBuilds();
    WindowPixels second = RenderScene(SceneOf(json::array({Box("Green", {2.5f, 0, 8}, {0, 1, 0})})));
    EXPECT_EQ(view->sceneBuilds(), builds + 1);
    EXPECT_EQ(FindPixels(second, Reddish).count, 0);
    EXPECT_GT(FindPixels(second, Greenish).count, 50);
    // Objects added to a running scene appear without a rebuild; destroyed ones go.
    Scene& scene = f.scene();
    // Blue is added on the left and green is destroyed in the same frame, so one Sync has to
    // handle an arrival and a departure together while the build counter stays put.
    GameObject& added = scene.CreateObject("Added");
    added.transform().SetPosition({-2.5f, 0, 8});
    auto& model = added.AddComponent<Model>();
    model.shape = "Box";
    model.color = {0, 0, 1};
    scene.Destroy(*scene.Find("Green"));
    f.Frame();
    WindowPixels third = Render();
    EXPECT_EQ(view->sceneBuilds(), builds + 1);
    EXPECT_GT(FindPixels(third, Bluish).count, 50);
    EXPECT_EQ(FindPixels(third, Greenish).count, 0);
}

// ---- text ----

json Text(const std::string& text, Color color, float size = 0.5f) {
    // The fixed name "Panel" is what tests use to find the component again. At z = 4 the text is
    // nearer than the boxes at z = 8.
    return {{"name", "Panel"},
            {"position", {0, 0, 4}},
            {"components",
             {{{"type", "TextMesh3D"},
               {"text", text},
               {"characterSize", size},
               {"color", {color.r, color.g, color.b, 1}}}}}};
}

// Red and green must both be strong and blue below half of red: {200, 190, 40} matches since 40 <
// 100, while white fails on blue and pure green fails on red.
bool Yellowish(const std::uint8_t* p) { return p[0] > 120 && p[1] > 120 && p[2] < p[0] / 2; }

TEST_F(OsgSceneViewTest, TextIsDrawnInItsColourAndReadsLeftToRight) {
    // A tall first letter (Cyrillic) and low dots after it: the letter's pixels sit left of the dots.
    WindowPixels pixels = RenderScene(SceneOf(json::array({Text("Ш.....", {1, 1, 0})})));
    Keep(pixels, "text");
    PixelSpot all = FindPixels(pixels, Yellowish);
    ASSERT_GT(all.count, 40);
    // The text has to be centred roughly on its object: the mean column may be off by 80 pixels
    // and the mean row by 45.
    EXPECT_NEAR(all.x, Width / 2.0, Width / 4.0);
    EXPECT_NEAR(all.y, Height / 2.0, Height / 4.0);
    // The upper half of the text's height holds only the letter: it lies in the left part of the line.
    PixelSpot letter = FindPixels(pixels, Yellowish, 0, all.top, Width, (all.top + all.bottom) / 2);
    ASSERT_GT(letter.count, 10);
    // Mirrored text would put the tall letter at the right end of the line, far beyond 35 percent
    // of its width.
    EXPECT_LT(letter.x, all.left + (all.right - all.left) * 0.35);
}

TEST_F(OsgSceneViewTest, TextChangesWithTheComponent) {
    WindowPixels shortText = RenderScene(SceneOf(json::array({Text("I", {1, 1, 0})})));
    // The pointer is used across several frames, which works because the same scene stays loaded
    // for the rest of the test.
    auto* text = f.scene().Find("Panel")->GetComponent<TextMesh3D>();
    text->SetText("IIIIIIIIII");
    f.Frame();
    WindowPixels longText = Render();
    // Ten equal letters should cover about ten times the pixels of one; the factor 4 allows for
    // blended edge pixels that miss the colour test.
    EXPECT_GT(FindPixels(longText, Yellowish).count, 4 * FindPixels(shortText, Yellowish).count);
    // The colour is written straight to the field with no setter call, so the view has to notice
    // the change by itself on the next Sync.
    text->color = {0, 1, 0, 1};
    f.Frame();
    WindowPixels green = Render();
    EXPECT_EQ(FindPixels(green, Yellowish).count, 0);
    EXPECT_GT(FindPixels(green, Greenish).count, 20);
}

// Coverage of a picture on a coarse grid: the share of cells' pixels that `covered` says are drawn.
template <class Covered>
std::vector<double> Coverage(int width, int height, Covered covered, int columns, int rows) {
    std::vector<double> cells(static_cast<std::size_t>(columns * rows), 0.0);
    // Integer arithmetic assigns a pixel to its cell: with width 100 and 6 columns, x = 50 gives
    // 300 / 100 = 3 and x = 99 gives 594 / 100 = 5, the last column. As x < width and y < height,
    // the index stays within the grid.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (covered(x, y))
                cells[static_cast<std::size_t>((y * rows / height) * columns + x * columns / width)] += 1.0;
    // Dividing by the average number of pixels per cell makes pictures of different sizes
    // comparable. When the size does not divide evenly a full cell can exceed 1: a 10 by 4 picture
    // on 6 by 4 cells averages 1.67 pixels, and a cell holding 2 scores 1.2.
    for (double& cell : cells) cell /= static_cast<double>(width) * height / (columns * rows);
    return cells;
}

// Sum of absolute differences, 0 for equal grids. Both vectors must come from the same grid size,
// since b is indexed by the length of a.
double Difference(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum;
}

TEST_F(OsgSceneViewTest, SpriteShowsItsPictureUprightAndTheRightWayRound) {
    // The bike picture (white strokes on transparent) over most of the view, seen from its -z side.
    osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(ResourcePath("startup/bike.png").string());
    // The alpha is read below as the fourth byte of a pixel, which holds only for a four-channel
    // layout.
    ASSERT_TRUE(image && image->getPixelFormat() == GL_RGBA);
    // The object's x scale is multiplied by this ratio so that the picture is not squeezed into a
    // square.
    const float aspect = static_cast<float>(image->s()) / static_cast<float>(image->t());
    json sprite = {{"name", "Picture"},
                   {"position", {0, 0, 2}},
                   {"scale", {1.6f * aspect, 1.6f, 1}},
                   {"components", {{{"type", "Sprite"}, {"texture", "startup/bike.png"}}}}};
    WindowPixels pixels = RenderScene(SceneOf(json::array({sprite})));
    auto bright = [&](int x, int y) {
        const std::uint8_t* p = pixels.At(x, y);
        return p[0] > 170 && p[1] > 170 && p[2] > 170;
    };
    // The box starts inside out, so the first bright pixel sets all four edges. If none is found,
    // right - left is -321 and the assertions below stop the test before Coverage divides by a
    // meaningless size.
    int left = Width, right = -1, top = Height, bottom = -1;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (bright(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GT(right - left, 40);
    ASSERT_GT(bottom - top, 20);

    // The picture's own strokes in the same box (rows from the top, whatever order the image keeps them in).
    const int w = image->s(), h = image->t();
    // For a bottom-left origin the stored rows run upward, so the row is turned over: with h =
    // 100, row 0 from the top is stored row 99.
    auto opaque = [&](int x, int yFromTop) {
        const int row = image->getOrigin() == osg::Image::BOTTOM_LEFT ? h - 1 - yFromTop : yFromTop;
        return image->data(x, row)[3] > 128;
    };
    int imageLeft = w, imageRight = -1, imageTop = h, imageBottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque(x, y)) {
                imageLeft = std::min(imageLeft, x), imageRight = std::max(imageRight, x);
                imageTop = std::min(imageTop, y), imageBottom = std::max(imageBottom, y);
            }
    // The edges are inclusive, hence the + 1: strokes from column 3 to column 7 are 5 columns
    // wide.
    const int iw = imageRight - imageLeft + 1, ih = imageBottom - imageTop + 1;
    // A coarse grid absorbs the differences in resolution, filtering and stroke width between the
    // window and the source image, and still tells left from right and top from bottom.
    constexpr int Columns = 6, Rows = 4;
    auto drawn = Coverage(
        right - left + 1, bottom - top + 1, [&](int x, int y) { return bright(left + x, top + y); }, Columns, Rows);
    auto upright = Coverage(
        iw, ih, [&](int x, int y) { return opaque(imageLeft + x, imageTop + y); }, Columns, Rows);
    // The same stroke box read from its right edge leftwards, which is what a horizontally
    // reversed sprite would show.
    auto mirrored = Coverage(
        iw, ih, [&](int x, int y) { return opaque(imageRight - x, imageTop + y); }, Columns, Rows);
    auto flipped = Coverage(
        iw, ih, [&](int x, int y) { return opaque(imageLeft + x, imageBottom - y); }, Columns, Rows);
    // The drawing only has to be closer to the upright picture than to either reversed one, so no
    // absolute tolerance has to be tuned.
    EXPECT_LT(Difference(drawn, upright), Difference(drawn, mirrored));
    EXPECT_LT(Difference(drawn, upright), Difference(drawn, flipped));
}

// ---- sky ----

struct Rgb {
    double r, g, b;
};
// Bytes are scaled to 0..1 to match the range of the engine's Color values they are compared with.
Rgb At(const WindowPixels& p, int x, int y) {
    return {p.At(x, y)[0] / 255.0, p.At(x, y)[1] / 255.0, p.At(x, y)[2] / 255.0};
}
void ExpectColorNear(const Rgb& seen, const Color& expected, double tolerance, const char* what) {
    EXPECT_NEAR(seen.r, expected.r, tolerance) << what;
    EXPECT_NEAR(seen.g, expected.g, tolerance) << what;
    EXPECT_NEAR(seen.b, expected.b, tolerance) << what;
}

TEST_F(OsgSceneViewTest, SkyShowsTheHorizonAndZenithColoursOfItsTime) {
    json sky = {{"name", "Sky"}, {"components", {{{"type", "ProceduralSky"}, {"time", 0.5}}}}};
    // Looking north along the horizon (the noon sun stands in the south) and straight up.
    json level = MainCamera({0, 0, 0}, {0, 0, 0});
    RenderScene(SceneOf(json::array({sky, level})));
    Rgb noonHorizon{}, noonZenith{}, nightHorizon{}, nightZenith{};
    Color expectedNoonHorizon, expectedNoonZenith, expectedNightHorizon, expectedNightZenith;
    // One scene serves both times, so the night pass also shows that SetTime takes effect on a sky
    // already drawn. Comparing time with 0.5f below is exact because the loop runs over that very
    // literal.
    for (float time : {0.5f, 0.0f}) {
        auto* procedural = f.scene().Find("Sky")->GetComponent<ProceduralSky>();
        procedural->SetTime(time);
        Transform& camera = f.scene().Find("Camera")->transform();
        camera.SetLocalEulerAngles({0, 0, 0});
        f.Frame();
        WindowPixels horizon = Render();
        camera.SetLocalEulerAngles({-90, 0, 0});
        f.Frame();
        WindowPixels zenith = Render();
        (time == 0.5f ? noonHorizon : nightHorizon) = At(horizon, Width / 2, Height / 2);
        (time == 0.5f ? noonZenith : nightZenith) = At(zenith, Width / 2, Height / 2);
        (time == 0.5f ? expectedNoonHorizon : expectedNightHorizon) = procedural->HorizonColor();
        (time == 0.5f ? expectedNoonZenith : expectedNightZenith) = procedural->ZenithColor();
    }
    // The tolerance of 0.06 is about 15 of 255 byte levels.
    ExpectColorNear(noonHorizon, expectedNoonHorizon, 0.06, "noon horizon");
    ExpectColorNear(noonZenith, expectedNoonZenith, 0.06, "noon zenith");
    ExpectColorNear(nightHorizon, expectedNightHorizon, 0.06, "night horizon");
    ExpectColorNear(nightZenith, expectedNightZenith, 0.06, "night zenith");
    EXPECT_GT(noonHorizon.r + noonHorizon.g + noonHorizon.b, 3 * (nightHorizon.r + nightHorizon.g + nightHorizon.b));
}

TEST_F(OsgSceneViewTest, TheSunLightsModelsByDayAndHardlyAtNight) {
    json sky = {{"name", "Sky"}, {"components", {{{"type", "ProceduralSky"}, {"time", 0.5}}}}};
    // The floor is white, so the colour of its pixel shows the light falling on it. Its top is at
    // y = -0.95, and a view pitched down 30 degrees meets it about 1.6 units ahead, well within
    // its 20 unit extent.
    json floor = Box("Floor", {0, -1, 6}, {1, 1, 1}, {20, 0.1f, 20});
    RenderScene(SceneOf(json::array({sky, floor, MainCamera({0, 0, 0}, {30, 0, 0})})));
    f.Frame();
    WindowPixels dayPixels = Render();
    Keep(dayPixels, "lit-floor");
    Rgb day = At(dayPixels, Width / 2, Height / 2);
    f.scene().Find("Sky")->GetComponent<ProceduralSky>()->SetTime(0.0f);
    f.Frame();
    Rgb night = At(Render(), Width / 2, Height / 2);
    // The gap between 0.5 and 0.3 keeps a light that ignores the time of day from passing both
    // checks.
    EXPECT_GT(day.g, 0.5);
    EXPECT_LT(night.g, 0.3);
}

// ---- water ----

json WaterScene() {
    // The camera is 2 units above the water and looks down 20 degrees, so the centre of the view
    // and what lies below it fall on the plane.
    return json::array({{{"name", "Water"},
                         {"position", {0, -1, 0}},
                         {"components",
                          {{{"type", "Renderer"}, {"shader", "Water"}},
                           {{"type", "Model"}, {"shape", "Plane"}, {"size", {200, 1, 200}}}}}},
                        MainCamera({0, 1, 0}, {20, 0, 0})});
}

TEST_F(OsgSceneViewTest, WaterFollowsItsHorizonColourAndCubemap) {
    RenderScene(SceneOf(WaterScene()));
    Material& material = f.scene().Find("Water")->GetComponent<Renderer>()->material();
    auto cubeA = LoadCubemap("water/cube_00");
    auto cubeB = LoadCubemap("water/cube_10");
    ASSERT_TRUE(cubeA && cubeB);
    // Both material values are set before the frame runs, so a single draw shows them together.
    // The sample lies three quarters down the window, on the near water. The cube is taken by
    // value, so the caller's pointer stays valid for later calls.
    auto renderWith = [&](Color horizon, std::shared_ptr<const Cubemap> cube) {
        material.SetColor("_HorizonColor", horizon);
        material.SetTexture("_Cube", std::move(cube));
        f.Frame();
        return At(Render(), Width / 2, Height * 3 / 4);
    };
    Rgb redHorizon = renderWith({1, 0, 0}, cubeA);
    Rgb blueHorizon = renderWith({0, 0, 1}, cubeA);
    // The cubemap is the same in both pictures, so the difference can only come from the horizon
    // colour.
    EXPECT_GT(redHorizon.r - blueHorizon.r, 0.2);
    EXPECT_GT(blueHorizon.b - redHorizon.b, 0.2);

    // From here the horizon is a neutral grey and stays fixed, leaving the cubemap as the only
    // thing that changes.
    Rgb firstCube = renderWith({0.5f, 0.5f, 0.5f}, cubeA);
    Rgb otherCube = renderWith({0.5f, 0.5f, 0.5f}, cubeB);
    EXPECT_GT(
        std::abs(firstCube.r - otherCube.r) + std::abs(firstCube.g - otherCube.g) + std::abs(firstCube.b - otherCube.b),
        0.08);
    // Back to the first material: the same picture as before (the cache gives the same cube).
    Rgb again = renderWith({0.5f, 0.5f, 0.5f}, cubeA);
    EXPECT_NEAR(again.r, firstCube.r, 0.02);
    EXPECT_NEAR(again.b, firstCube.b, 0.02);
}

// ---- other GL code between frames ----

TEST_F(OsgSceneViewTest, ForeignGlStateBetweenFramesDoesNotSpoilTheNextFrame) {
    json objects = json::array({Box("Red", {-2.5f, 0, 8}, {1, 0, 0}),
                                Text("Ш.....", {1, 1, 0}),
                                {{"name", "Sky"}, {"components", {{{"type", "ProceduralSky"}, {"time", 0.5}}}}}});
    WindowPixels clean = RenderScene(SceneOf(objects));
    Render();

    // What a 2D GUI pass might leave behind: its program, buffers, texture unit, blending, scissor, viewport.
    osg::GLExtensions* gl = osg::GLExtensions::Get(0, true);
    ASSERT_NE(gl, nullptr);
    GLuint program = gl->glCreateProgram();
    // Solid blue: whatever is still drawn with this program loses its red or yellow and fails the
    // pixel counts below.
    const char* source = "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }";
    GLuint shader = gl->glCreateShader(GL_FRAGMENT_SHADER);
    gl->glShaderSource(shader, 1, &source, nullptr);
    gl->glCompileShader(shader);
    gl->glAttachShader(program, shader);
    gl->glLinkProgram(program);
    gl->glUseProgram(program);
    GLuint buffers[2];
    gl->glGenBuffers(2, buffers);
    // With a buffer bound, GL reads vertex and index pointers as offsets into it, so a draw that
    // relies on client memory would go wrong.
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    // Texture binds made without selecting a unit first would now land on unit 3.
    gl->glActiveTexture(GL_TEXTURE3);
    // The scissor limits glClear as well as drawing, so a frame that leaves it on changes only a
    // 10 by 10 corner.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 10, 10);
    glEnable(GL_BLEND);
    // This blend discards the new colour and keeps the old one, so drawing would leave no mark.
    glBlendFunc(GL_ZERO, GL_ONE);
    glViewport(0, 0, 20, 20);
    glDisable(GL_DEPTH_TEST);
    // With depth writes off, glClear leaves the depth buffer untouched too, and the previous
    // frame's depths would stay.
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    // Culling both faces drops every polygon.
    glCullFace(GL_FRONT_AND_BACK);

    WindowPixels after = Render();
    // The objects are deleted only after the picture is taken, so they really are bound while the
    // view draws.
    gl->glDeleteBuffers(2, buffers);
    gl->glDeleteProgram(program);
    gl->glDeleteShader(shader);

    PixelSpot redBefore = FindPixels(clean, Reddish), redAfter = FindPixels(after, Reddish);
    PixelSpot textBefore = FindPixels(clean, Yellowish), textAfter = FindPixels(after, Yellowish);
    // Ten percent plus 5 pixels: a box of 400 pixels may differ by 45.
    EXPECT_NEAR(redAfter.count, redBefore.count, redBefore.count / 10 + 5);
    EXPECT_NEAR(redAfter.x, redBefore.x, 2.0);
    EXPECT_NEAR(textAfter.count, textBefore.count, textBefore.count / 10 + 5);
    // The top right corner is sky, away from the red box on the left and the text in the middle.
    Rgb skyBefore = At(clean, Width - 5, 5), skyAfter = At(after, Width - 5, 5);
    EXPECT_NEAR(skyAfter.b, skyBefore.b, 0.03);
    EXPECT_NEAR(skyAfter.r, skyBefore.r, 0.03);
}

TEST_F(OsgSceneViewTest, ResizeKeepsTheAspectOfTheNewSize) {
    // A square box in the middle stays square when the view is told of a new size and draws into it.
    WindowPixels wide = RenderScene(SceneOf(json::array({Box("Red", {0, 0, 8}, {1, 0, 0})})));
    auto extent = [](const WindowPixels& p, int width, int height) {
        PixelSpot box = FindPixels(p, Reddish, 0, 0, width, height);
        return std::pair<int, int>(box.right - box.left, box.bottom - box.top);
    };
    auto [w1, h1] = extent(wide, Width, Height);
    // The box faces the camera on the view axis, so only its square front shows and width and
    // height should agree.
    EXPECT_NEAR(w1, h1, 3);
    // Half the width: drawn into the left half of the window, the box is still square.
    view->Resize(Width / 2, Height);
    glViewport(0, 0, Width, Height);
    // The whole window is cleared by hand because the view now covers only its left half; the rest
    // could otherwise still show an earlier frame.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    WindowPixels half = Render();
    auto [w2, h2] = extent(half, Width / 2, Height);
    EXPECT_NEAR(w2, h2, 3);
    // Red in the right half would mean that the view still draws at its old width.
    EXPECT_EQ(FindPixels(half, Reddish, Width / 2, 0, Width, Height).count, 0);
}

TEST_F(OsgSceneViewTest, AReducedRenderScaleFillsTheWholeWindowWithTheSamePicture) {
    json objects = json::array({Box("Red", {-1.5f, 0.5f, 8}, {1, 0, 0}),
                                Box("Blue", {2.0f, -1.0f, 8}, {0, 0, 1}),
                                {{"name", "Sky"}, {"components", {{{"type", "ProceduralSky"}, {"time", 0.5}}}}}});
    const WindowPixels full = RenderScene(SceneOf(objects));
    view->SetRenderScale(0.5f);
    EXPECT_EQ(view->renderScale(), 0.5f);
    const WindowPixels half = Render();
    // Stretched over the window, not drawn into a corner of it: the boxes stand where they stood, as large.
    for (auto match : {Reddish, Bluish}) {
        const PixelSpot a = FindPixels(full, match), b = FindPixels(half, match);
        ASSERT_GT(a.count, 100);
        // At half resolution an edge moves in steps of two window pixels, so the area may differ
        // by an eighth while the centre stays within 2 pixels.
        EXPECT_NEAR(b.count, a.count, a.count / 8);
        EXPECT_NEAR(b.x, a.x, 2.0);
        EXPECT_NEAR(b.y, a.y, 2.0);
    }
    // The sky reaches the far corner of the window.
    EXPECT_NEAR(At(half, Width - 2, 2).b, At(full, Width - 2, 2).b, 0.03);
    // Back at full size, and scales out of range are held to the range.
    view->SetRenderScale(1.0f);
    const WindowPixels again = Render();
    // Exact equality is intended: back at scale 1 the same scene must give the same count, with
    // nothing left over from the reduced size.
    EXPECT_EQ(FindPixels(again, Reddish).count, FindPixels(full, Reddish).count);
    view->SetRenderScale(0.1f);
    EXPECT_EQ(view->renderScale(), OsgSceneView::MinRenderScale);
    // NaN compares false with both bounds, so an ordinary clamp would let it through; the setter
    // has to turn it into full scale.
    view->SetRenderScale(std::nanf(""));
    EXPECT_EQ(view->renderScale(), 1.0f);
}

TEST_F(OsgSceneViewTest, SyncAndDrawReportTheirTimes) {
    RenderScene(SceneOf(json::array({Box("Red", {0, 0, 8}, {1, 0, 0})})));
    EXPECT_GT(view->lastSyncSeconds(), 0.0);
    EXPECT_GT(view->lastDrawSeconds(), 0.0);
    // Ten seconds is no speed target. It catches a value that is a clock reading and not a
    // duration.
    EXPECT_LT(view->lastSyncSeconds(), 10.0);
}

// OpenSceneGraph's single-threaded viewer binds the thread that realizes it to the first processor, and the
// threads started from it after that (the software renderer's rasterizers, the sound player's) share that one
// processor: the drawing then runs one thread at a time.
TEST(OsgSceneViewThreads, DrawingLeavesEveryThreadOnAllItsProcessors) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    // The mask is taken before the window and the view exist, since creating or first drawing them
    // is what could narrow it.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // With a single processor there is nothing to lose, and the test would pass without proving
    // anything.
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "only one processor to run on";
    EngineFixture f;
    GlWindowOptions options;
    options.title = "OsgSceneView threads";
    options.width = 160;
    options.height = 90;
    options.vsync = false;
    // Declared before the view so that it is destroyed after it, the same order as the fixture's
    // TearDown.
    GlWindow window(options);
    OsgSceneView view(window.width(), window.height());
    f.LoadJson(SceneOf(json::array({Box("Red", {0, 0, 8}, {1, 0, 0})})));
    // Several full frames let threads that start during drawing come into being before they are
    // listed.
    for (int frame = 0; frame < 3; ++frame) {
        f.Frame();
        view.Sync(*f.engine);
        view.Draw();
        window.Swap();
    }
    int threads = 0;
    // Linux lists each thread of the process here as a directory named by its thread id, including
    // threads started by libraries.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t id = static_cast<pid_t>(std::stol(task.path().filename().string()));
        cpu_set_t now;
        if (sched_getaffinity(id, sizeof now, &now) != 0) continue;  // a thread that has ended meanwhile
        ++threads;
        // No thread may lose a processor the process had. (The OpenGL driver may give its own threads the
        // processors of a whole cache, more than a restricted process had: that takes none away.)
        int lost = 0;
        // Only missing processors count: from {0, 1} to {0} loses one, from {0, 1} to {0, 1, 2, 3}
        // loses none.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before) && !CPU_ISSET(cpu, &now)) ++lost;
        EXPECT_EQ(lost, 0) << "thread " << id << " runs on " << CPU_COUNT(&now) << " processors and lost " << lost
                           << " of the process's " << CPU_COUNT(&before);
    }
    // Guards against an empty pass in which no thread's mask could be read.
    EXPECT_GE(threads, 1);
}

}  // namespace
}  // namespace velmora::test
