// The headset face in the test process: the ride scene in the tests' OpenXR runtime, loaded by the system's
// loader. Each test scripts the headset (head poses, controller inputs, focus) and looks at what the ride and the
// runtime saw.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/mpv/MusicPlayer.h"
#include "platform/render/Camera.h"
#include "platform/render/Model.h"
#include "platform/render/TextMesh3D.h"
#include "platform/xr/XrFace.h"
#include "platform/xr/XrVrRuntime.h"
#include "ride/GameManager.h"
#include "support/DisplayGuard.h"
#include "support/EngineFixture.h"
#include "support/XrTestRuntime.h"

namespace velmora {
namespace {

using nlohmann::json;

constexpr double Rate = 30.0;

// The ride scene in the test headset, at noon.
class HeadsetRide {
public:
    HeadsetRide(const std::string& name, json script) : runtime(name, std::move(script)) {
        runtime.script()["frameRate"] = Rate;
        if (!runtime.script().contains("width")) runtime.script()["width"] = 96;
        if (!runtime.script().contains("height")) runtime.script()["height"] = 80;
        runtime.Install();
        AudioOutput::SetHeadless(true);
        f.engine->AddService(std::make_unique<PhysicsWorld>());
        f.engine->SetRandomSeed(3);
        face = std::make_unique<XrFace>(*f.engine, f.clock, std::make_unique<XrHeadset>(),
                                        GlWindowOptions{"test", 160, 120, false, false});
        std::vector<SceneOverride> overrides = {SceneOverride::Parse("GameManager.GameManager.RandomStartTime=false"),
                                                SceneOverride::Parse("GameManager.GameManager.startTime=12")};
        f.engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f.registry, overrides));
    }

    // Runs headset frames until the runtime's clock reads `seconds` (or the ride ends).
    void RunUntil(double seconds) {
        for (int i = 0; i < 100000 && !f.engine->quitRequested(); ++i) {
            if (face->runner().headsetSeconds() >= seconds - 1e-6) return;
            face->runner().Step();
        }
    }

    Scene& scene() { return *f.engine->activeScene(); }
    GameManager& manager() { return *scene().FindComponent<GameManager>(); }
    Transform& head() { return Camera::Main(scene())->transform(); }
    Transform& bike() { return scene().Find("Bike")->transform(); }

    test::XrTestRuntime runtime;
    test::EngineFixture f;
    std::unique_ptr<XrFace> face;
};

// Degrees between two directions on the floor (the heading), signed.
float HeadingDegrees(Vector3 from, Vector3 to) {
    from.y = to.y = 0.0f;
    from = from.Normalized();
    to = to.Normalized();
    const float cross = from.z * to.x - from.x * to.z;
    return std::atan2(cross, Vector3::Dot(from, to)) * 57.29578f;
}

// Where a colour is across an eye's picture: the mean column of the pixels where `is` holds, and their count.
template <class Is>
double ColumnOf(const test::XrPicture& p, Is is, int* count) {
    double sum = 0;
    *count = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (is(p.At(x, y))) {
                sum += x + 0.5;
                ++*count;
            }
    return *count ? sum / *count : 0.0;
}

TEST(XrFace, EachEyeSeesFromItsOwnPlaceThroughItsOwnFieldOfView) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    constexpr int Width = 240;
    HeadsetRide ride("eyes", {{"width", Width}, {"height", 180}, {"captures", {1.05}}});
    ride.RunUntil(1.0);
    // Two marks on the rider, straight ahead of the eyes: a red one 1 m away (a little above the line of sight)
    // and a green one 150 m away.
    Transform& rider = *ride.head().parent();
    const Vector3 eyes(0.0f, 0.75f, 0.1f);
    auto mark = [&](const char* name, Vector3 offset, float size, Color color) {
        GameObject& object = ride.scene().CreateObject(name);
        object.transform().SetParent(&rider, false);
        object.transform().SetLocalPosition(eyes + offset);
        Model& model = object.AddComponent<Model>();
        model.shape = "Box";
        model.size = {size, size, size};
        model.color = color;
    };
    // Only the marks count: the world's trees, hills and landmarks are taken out of the view.
    for (const char* scenery : {"Plants", "Lamps", "Hills", "Pier", "Farm", "Tower"})
        if (GameObject* object = ride.scene().Find(scenery)) object->SetActive(false);
    mark("Near", {0.0f, 0.3f, 1.0f}, 0.08f, Color(1, 0, 0));
    mark("Far", {0.0f, 0.0f, 150.0f}, 12.0f, Color(0, 1, 0));
    ride.RunUntil(1.2);

    auto red = [](const std::uint8_t* c) { return c[0] > 90 && c[0] > 2 * c[1] && c[0] > 2 * c[2]; };
    auto green = [](const std::uint8_t* c) { return c[1] > 90 && c[1] > 2 * c[0] && c[1] > 2 * c[2]; };
    double column[2][2];  // [eye][near, far]
    int eye = 0;
    for (const char* name : {"left", "right"}) {
        const test::XrPicture picture = ride.runtime.Picture(name, 1.05);
        ASSERT_EQ(picture.width, Width) << name;
        int nearCount = 0, farCount = 0;
        column[eye][0] = ColumnOf(picture, red, &nearCount);
        column[eye][1] = ColumnOf(picture, green, &farCount);
        ASSERT_GT(nearCount, 10) << name;
        ASSERT_GT(farCount, 10) << name;
        ++eye;
    }
    // A point far straight ahead lies where each eye's own frustum puts it: the left eye sees 50 degrees to its
    // left and 40 to its right, the right eye the other way round.
    const double tan40 = std::tan(40.0 * M_PI / 180.0), tan50 = std::tan(50.0 * M_PI / 180.0);
    EXPECT_NEAR(column[0][1], Width * tan50 / (tan40 + tan50), 2.0);
    EXPECT_NEAR(column[1][1], Width * tan40 / (tan40 + tan50), 2.0);
    // The near mark is further apart between the eyes than the far one, by the eyes' 6.4 cm at 1 m.
    const double parallax = (column[0][0] - column[1][0]) - (column[0][1] - column[1][1]);
    const double expected = Width * 0.064 / (tan40 + tan50);
    EXPECT_NEAR(parallax, expected, expected * 0.35);

    // The window mirrors the left eye (same shape here, so only scaled): the far mark sits where the left eye
    // has it, not where the right one does.
    GlWindow& window = ride.face->window();
    ride.face->view().MirrorLastEye(window.width(), window.height());
    const WindowPixels mirror = window.ReadPixels();
    double sum = 0;
    int count = 0;
    for (int y = 0; y < mirror.height; ++y)
        for (int x = 0; x < mirror.width; ++x)
            if (green(mirror.At(x, y))) {
                sum += x + 0.5;
                ++count;
            }
    ASSERT_GT(count, 5);
    EXPECT_NEAR(sum / count, column[0][1] * mirror.width / Width, 2.0);
}

TEST(XrFace, LosingFocusPausesTheRideTimerAndTheMusicAndFocusBackContinuesBoth) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    HeadsetRide ride("focus", {{"states", {{{"at", 2.0}, {"state", "visible"}}, {{"at", 5.0}, {"state", "focused"}}}}});
    ride.RunUntil(1.9);
    const double timerBefore = ride.manager().timeTimer.TotalSeconds();
    ASSERT_GT(timerBefore, 1.5);
    ASSERT_TRUE(ride.manager().djPlayer->IsPlaying());
    const std::uint64_t framesBefore = ride.f.engine->time().frameCount();

    ride.RunUntil(4.5);
    EXPECT_TRUE(ride.face->runner().paused());
    EXPECT_TRUE(ride.manager().djPlayer->IsPaused()) << "the music pauses with the application";
    EXPECT_LE(ride.f.engine->time().frameCount(), framesBefore + 4) << "no engine frames while the rider is away";
    // The headset is still shown meanwhile: the runtime got frames with both eyes all along.
    int shownWhileAway = 0;
    for (const auto& frame : ride.runtime.Frames())
        if (frame["t"].get<double>() > 2.2 && frame["t"].get<double>() < 4.5 && frame["views"].size() == 2)
            ++shownWhileAway;
    EXPECT_GT(shownWhileAway, 50);

    ride.RunUntil(6.0);
    EXPECT_FALSE(ride.face->runner().paused());
    EXPECT_FALSE(ride.manager().djPlayer->IsPaused());
    EXPECT_TRUE(ride.manager().djPlayer->IsPlaying()) << "the music goes on";
    // The ride timer left out the three seconds away: about 1.9 s before plus 1 s after.
    const double timerAfter = ride.manager().timeTimer.TotalSeconds();
    EXPECT_NEAR(timerAfter, timerBefore + 1.0, 0.2);
    // Game time went on through the pause, as on the other faces.
    EXPECT_NEAR(ride.f.engine->time().timeAsDouble(), 6.0, 0.1);
}

TEST(XrFace, TheHeadTurnsTheViewAndRecentringPutsItBackOnTheBikesHeading) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    // The rider sits turned 40 degrees and a little aside when the ride starts; at 2 s turns 30 degrees more; at
    // 3 s clicks the right stick.
    HeadsetRide ride("recentre",
                     {{"head",
                       {{{"at", 0.0}, {"position", {0.3, 0.1, -0.2}}, {"yaw", 40.0}},
                        {{"at", 2.0}, {"position", {0.3, 0.1, -0.2}}, {"yaw", 70.0}}}},
                      {"inputs", {{{"at", 3.0}, {"hold", 0.1}, {"path", "/user/hand/right/input/thumbstick/click"}}}}});
    struct Look {
        float heading;  // of the view against the bike's, degrees (positive to the right)
        float offset;   // of the view from the rider's eye point, metres
    };
    auto look = [&] {
        Transform& head = ride.head();
        const Vector3 eyePoint = head.parent()->TransformPoint(Vector3(0.0f, 0.75f, 0.1f));
        return Look{HeadingDegrees(ride.bike().forward(), head.forward()),
                    Vector3::Distance(head.position(), eyePoint)};
    };
    ride.RunUntil(1.5);
    const Look started = look();
    ride.RunUntil(2.5);
    const Look turned = look();
    ride.RunUntil(3.5);
    const Look recentred = look();

    // The ride manager recentres as the scene starts: the rider's pose then is the bike's.
    EXPECT_NEAR(started.heading, 0.0f, 1.0f);
    EXPECT_LT(started.offset, 0.01f);
    // Turning the head left (OpenXR's positive yaw) turns the view left of the bike's heading.
    EXPECT_NEAR(turned.heading, -30.0f, 1.5f);
    EXPECT_LT(turned.offset, 0.01f);
    EXPECT_NEAR(recentred.heading, 0.0f, 1.0f);
    EXPECT_EQ(ride.face->vr().recenterCount(), 2);
    // The local space was made again at the rider's head for each recentre.
    int rebased = 0;
    for (const auto& line : ride.runtime.Log())
        if (line.value("call", "") == "xrCreateReferenceSpace" && line["type"] == 2 &&
            std::fabs(line["position"][0].get<double>() - 0.3) < 1e-4)
            ++rebased;
    EXPECT_EQ(rebased, 2);
}

TEST(XrFace, TheViewAndTheControllersFollowTheBikesHeadingButNotItsTilt) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    HeadsetRide ride("comfort", {});
    ride.RunUntil(3.0);
    // The road climbs or falls here: the bike (and the rider on it) lean with it.
    const Vector3 bikeUp = ride.bike().up();
    ASSERT_LT(bikeUp.y, 0.9999f) << "the bike does not tilt on this stretch";
    const Transform& head = ride.head();
    // A head held level gives a level view: the horizon stays level in the headset.
    EXPECT_GT(head.up().y, 0.99999f);
    EXPECT_NEAR(head.forward().y, 0.0f, 1e-4f);
    EXPECT_NEAR(HeadingDegrees(ride.bike().forward(), head.forward()), 0.0f, 0.5f);

    // The controllers are placed the same way: the runtime holds the right one 20 cm right of the head, 30 cm
    // below it and 35 cm ahead, the left one mirrored.
    const VrRuntime& vr = ride.face->vr();
    Vector3 right, left;
    Quaternion rotation;
    ASSERT_TRUE(vr.GetControllerPose(1, right, rotation));
    ASSERT_TRUE(vr.GetControllerPose(0, left, rotation));
    EXPECT_FALSE(vr.GetControllerPose(2, left, rotation));
    const Vector3 fromHead = right - head.position();
    EXPECT_NEAR(Vector3::Dot(fromHead, head.right()), 0.2f, 0.01f);
    EXPECT_NEAR(fromHead.y, -0.3f, 0.01f);
    EXPECT_NEAR(Vector3::Dot(fromHead, head.forward()), 0.35f, 0.01f);
    EXPECT_NEAR(Vector3::Dot(left - head.position(), head.right()), -0.2f, 0.01f);
}

TEST(XrFace, BackOpensTheQuitPanelInFrontOfTheRiderAndBackAgainClosesIt) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    HeadsetRide ride("dialog", {{"inputs",
                                 {{{"at", 2.0}, {"hold", 0.1}, {"path", "/user/hand/left/input/menu/click"}},
                                  {{"at", 3.0}, {"hold", 0.1}, {"path", "/user/hand/left/input/menu/click"}}}}});
    ride.RunUntil(2.5);
    ASSERT_TRUE(ride.face->vr().quitDialogOpen());
    EXPECT_TRUE(ride.face->runner().paused());
    GameObject* panel = ride.scene().Find("QuitDialog");
    ASSERT_NE(panel, nullptr);
    const Transform& head = ride.head();
    const Vector3 toPanel = panel->transform().position() - head.position();
    EXPECT_NEAR(toPanel.Magnitude(), XrVrRuntime::DialogDistance, 0.01f);
    EXPECT_NEAR(HeadingDegrees(head.forward(), toPanel), 0.0f, 1.0f) << "straight ahead";
    auto* question = ride.scene().Find("QuitDialogQuestion")->GetComponent<TextMesh3D>();
    EXPECT_EQ(question->text, "Quit the ride?");

    ride.RunUntil(3.5);
    EXPECT_FALSE(ride.face->vr().quitDialogOpen()) << "Back answers no";
    EXPECT_FALSE(ride.face->runner().paused());
    EXPECT_FALSE(ride.face->vr().quitConfirmed());
    EXPECT_FALSE(ride.f.engine->quitRequested());
    EXPECT_FALSE(ride.runtime.Called("xrRequestExitSession"));
}

}  // namespace
}  // namespace velmora
