/*
 * Checks the physics service through rays and trigger zones, on scenes built in code or from JSON.
 * Most tests place colliders, run a frame, then compare a Raycast result with a surface worked out
 * by hand, while later edits to transforms or shapes are often cast against without another frame.
 * Trigger tests move objects, let fixed steps run and count the entries that recorder components
 * collected. The last test casts the same vertical rays by two methods on one world and requires
 * identical answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/bullet/BoxCollider.h"
#include "platform/bullet/MeshCollider.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/bullet/TerrainCollider.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// The default closeness for positions, normals and distances. Tests that need a finer or coarser
// one pass their own.
constexpr float Tolerance = 1e-4f;

void ExpectNear(Vector3 expected, Vector3 actual, float tolerance = Tolerance) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// A headless engine with the physics service and an empty scene to build in.
struct PhysicsScene {
    // The service is added before the scene is made, so colliders find a world as soon as they are
    // created. This relies on f, world and scene being declared in that order, because members are
    // initialised in declaration order.
    PhysicsScene() : world(f.engine->AddService(std::make_unique<PhysicsWorld>())), scene(f.EmptyScene()) {}

    // The position is the centre of the box, so a top face lies at y plus half the height. Size
    // and trigger state are written after the component is added, before the caller runs a frame.
    GameObject& Box(const char* name, Vector3 position, Vector3 size = {1, 1, 1}, bool trigger = false) {
        GameObject& object = scene.CreateObject(name);
        object.transform().SetPosition(position);
        auto& box = object.AddComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = trigger;
        return object;
    }

    test::EngineFixture f;
    PhysicsWorld& world;
    Scene& scene;
};

// Records the colliders reported as entering.
class EnterRecorder : public Component {
public:
    // Keeps bare pointers in order of arrival. After an object has been destroyed its entry may
    // only be counted, not followed.
    void OnTriggerEnter(Component& other) override { entered.push_back(&other); }
    std::vector<Component*> entered;
};

// The box is 2 high around the origin, so its top is at 1 and a ray from 5 travels 4. The sideways
// offset shows that the hit point keeps the ray's own x and z.
TEST(PhysicsRaycast, HitsTheTopOfABoxWithPointNormalDistanceAndCollider) {
    PhysicsScene p;
    GameObject& ground = p.Box("Ground", {0, 0, 0}, {4, 2, 4});
    p.f.Frame();

    auto hit = p.world.Raycast({0.5f, 5, -0.5f}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    ExpectNear({0.5f, 1, -0.5f}, hit->point);
    ExpectNear(Vector3::Up(), hit->normal);
    EXPECT_NEAR(4.0f, hit->distance, Tolerance);
    EXPECT_EQ(ground.GetComponent<BoxCollider>(), hit->collider);
}

// The top face is at -0.5 + 0.5 = 0. The tolerance is ten times finer than the default, since an
// error that grows with the box's size would show on a face 2000 long.
TEST(PhysicsRaycast, HitsALargeBoxExactlyAnywhereOnItsFace) {
    PhysicsScene p;
    GameObject& slab = p.Box("Slab", {0, -0.5f, 0}, {200, 1, 2000});
    slab.transform().SetLocalEulerAngles({0, 0, 0});
    p.f.Frame();
    for (int i = 0; i < 200; ++i) {
        // Walks diagonally over the slab from (-90, -900) to about (89, 911), inside its edges at
        // 100 and 1000, with the starting height rising from 1 to nearly 2.
        Vector3 origin{-90.0f + 0.9f * i, 1.0f + 0.005f * i, -900.0f + 9.1f * i};
        auto hit = p.world.Raycast(origin, Vector3::Down());
        ASSERT_TRUE(hit.has_value()) << origin;
        EXPECT_NEAR(0.0f, hit->point.y, 1e-5f) << origin;
        ExpectNear(Vector3::Up(), hit->normal, 1e-5f);
    }
}

// One row of the table below: the pose, the collider's own centre and size, the ray, then the
// expected hit. The name becomes part of the test's name, so it must be unique and hold no spaces.
struct BoxCase {
    const char* name;
    Vector3 position, eulerDegrees, scale, center, size;
    Vector3 rayOrigin, rayDirection;
    Vector3 point, normal;
};

class PhysicsBoxPose : public testing::TestWithParam<BoxCase> {};

TEST_P(PhysicsBoxPose, RayMeetsTheBoxWhereItsTransformAndShapePutIt) {
    const BoxCase& c = GetParam();
    PhysicsScene p;
    GameObject& object = p.Box("Box", c.position, c.size);
    // Rotation, scale and centre are all set before the first frame, so this covers building a
    // shape in its final pose. Changes made afterwards have a test of their own.
    object.transform().SetLocalEulerAngles(c.eulerDegrees);
    object.transform().SetLocalScale(c.scale);
    object.GetComponent<BoxCollider>()->center = c.center;
    p.f.Frame();

    auto hit = p.world.Raycast(c.rayOrigin, c.rayDirection);
    ASSERT_TRUE(hit.has_value());
    ExpectNear(c.point, hit->point);
    ExpectNear(c.normal, hit->normal);
    // Distance is in world units whatever the length of the direction. In the LongDirection row
    // the ray starts at z = -7 and hits at -1, so 6 is expected even though the direction is 50
    // long.
    EXPECT_NEAR(Vector3::Distance(c.rayOrigin, c.point), hit->distance, Tolerance);
}

// The rows have no field names, so the values must follow the order in BoxCase: position, angles,
// scale, centre, size, ray origin, ray direction, point, normal. Turned expects x = 3, half of the
// 6 long side; Mirrored expects x = -1, half of the width 2 that a scale of -2 gives.
INSTANTIATE_TEST_SUITE_P(Cases, PhysicsBoxPose,
                         testing::Values(
                             // Scale stretches the box and its centre offset: top at (1 + 0.5) * 3.
                             BoxCase{"ScaledWithCenter",
                                     {10, 0, 0},
                                     {0, 0, 0},
                                     {1, 3, 1},
                                     {0, 1, 0},
                                     {1, 1, 1},
                                     {10, 20, 0},
                                     {0, -1, 0},
                                     {10, 4.5f, 0},
                                     {0, 1, 0}},
                             // A box turned 90 degrees about y shows its long z side toward +x.
                             BoxCase{"Turned",
                                     {0, 0, 0},
                                     {0, 90, 0},
                                     {1, 1, 1},
                                     {0, 0, 0},
                                     {1, 1, 6},
                                     {10, 0, 0},
                                     {-1, 0, 0},
                                     {3, 0, 0},
                                     {1, 0, 0}},
                             // A negative scale mirrors the box; its extent stays the same.
                             BoxCase{"Mirrored",
                                     {0, 2, 0},
                                     {0, 0, 0},
                                     {-2, 1, 1},
                                     {0, 0, 0},
                                     {1, 1, 1},
                                     {-10, 2, 0},
                                     {1, 0, 0},
                                     {-1, 2, 0},
                                     {-1, 0, 0}},
                             // A direction that is not unit length is normalised.
                             BoxCase{"LongDirection",
                                     {0, 0, 0},
                                     {0, 0, 0},
                                     {1, 1, 1},
                                     {0, 0, 0},
                                     {2, 2, 2},
                                     {0, 0, -7},
                                     {0, 0, 50},
                                     {0, 0, -1},
                                     {0, 0, -1}}),
                         [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST(PhysicsRaycast, HitsATiltedScaledTriangleMesh) {
    PhysicsScene p;
    GameObject& road = p.scene.CreateObject("Road");
    road.transform().SetPosition({0, 1, 0});
    // An even scale makes the ramp larger but leaves its slope at 0.5, so only the object's height
    // of 1 has to be added to the surface formula.
    road.transform().SetLocalScale({2, 2, 2});
    // A square ramp rising 0.5 over 1 along +x, local space.
    road.AddComponent<MeshCollider>().SetMesh({{-1, -0.5f, -1}, {1, 0.5f, -1}, {1, 0.5f, 1}, {-1, -0.5f, 1}},
                                              {0, 1, 2, 0, 2, 3});
    p.f.Frame();

    // World surface: y = 1 + 0.5 * x.
    auto hit = p.world.Raycast({1, 10, 0.5f}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    ExpectNear({1, 1.5f, 0.5f}, hit->point);
    // A surface rising 0.5 per unit of x has the normal (-0.5, 1, 0) before normalising. The same
    // plane seen from below gives the opposite sign.
    ExpectNear(Vector3(-0.5f, 1, 0).Normalized(), hit->normal);
    EXPECT_EQ(road.GetComponent<MeshCollider>(), hit->collider);

    // Triangles are solid from below as well; the normal faces the ray.
    auto below = p.world.Raycast({-1, -5, 0}, Vector3::Up());
    ASSERT_TRUE(below.has_value());
    ExpectNear({-1, 0.5f, 0}, below->point);
    ExpectNear(Vector3(0.5f, -1, 0).Normalized(), below->normal);
}

TEST(PhysicsRaycast, HeightFieldSamplesSitAtTheirGridPlacesFromTheObjectOrigin) {
    PhysicsScene p;
    GameObject& terrain = p.scene.CreateObject("Terrain");
    terrain.transform().SetPosition({100, 5, 200});
    auto& collider = terrain.AddComponent<TerrainCollider>();
    // 4 columns along x, 3 rows along z, every height different: heights[z * 4 + x] = x + 10 z.
    std::vector<float> heights;
    // z is the outer loop because the grid is read row by row, with x running fastest. Swapped
    // loops would still supply 12 values but put them in the wrong places.
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 4; ++x) heights.push_back(static_cast<float>(x + 10 * z));
    // The last argument is the cell size: 2 along x and 3 along z. The first sample sits on the
    // object's origin, not the middle of the grid, so the last one is at (106, 206) with height 5
    // + 3 + 20 = 28.
    collider.SetHeights(4, 3, heights, {2, 3});
    p.f.Frame();

    for (int z = 0; z < 3; ++z) {
        for (int x = 0; x < 4; ++x) {
            // Nudged inward: a ray exactly along the grid's outer edge may pass it by.
            float inwardX = x == 0 ? 1e-4f : (x == 3 ? -1e-4f : 0.0f);
            float inwardZ = z == 0 ? 1e-4f : (z == 2 ? -1e-4f : 0.0f);
            Vector3 above{100 + 2.0f * x + inwardX, 100, 200 + 3.0f * z + inwardZ};
            auto hit = p.world.Raycast(above, Vector3::Down());
            ASSERT_TRUE(hit.has_value()) << "sample " << x << ", " << z;
            // The nudge changes the height by at most about 0.0004 on these slopes, which the
            // tolerance of 0.001 absorbs.
            EXPECT_NEAR(5 + x + 10 * z, hit->point.y, 1e-3f) << "sample " << x << ", " << z;
        }
    }
    // Inside a cell of this planar grid the surface rises 0.5 per unit of x and 10/3 per unit of z.
    auto middle = p.world.Raycast({101, 100, 201.5f}, Vector3::Down());
    ASSERT_TRUE(middle.has_value());
    // Half a cell along each axis: 0.5 * 1 from x and 0.5 * 10 from z, on top of the object's
    // height of 5.
    EXPECT_NEAR(5 + 0.5f + 5, middle->point.y, 1e-3f);
    ExpectNear(Vector3(-0.5f, 1, -10.0f / 3.0f).Normalized(), middle->normal, 1e-3f);
    // Outside the grid there is nothing.
    EXPECT_FALSE(p.world.Raycast({99, 100, 201}, Vector3::Down()).has_value());
}

// Covers rays that geometry rules out as well as inputs that describe no ray. Zero directions,
// zero lengths and NaN values must come back as a plain miss.
TEST(PhysicsRaycast, MissesWhenNothingLiesAlongTheRayWithinReach) {
    PhysicsScene p;
    p.Box("Box", {0, 0, 0}, {2, 2, 2});
    p.f.Frame();

    EXPECT_FALSE(p.world.Raycast({0, 5, 0}, Vector3::Up()).has_value()) << "pointing away";
    EXPECT_FALSE(p.world.Raycast({5, 5, 0}, Vector3::Down()).has_value()) << "passing beside";
    // The top face is 4 below the start, so limits of 3.9 and 4.1 lie just either side of it.
    EXPECT_FALSE(p.world.Raycast({0, 5, 0}, Vector3::Down(), 3.9f).has_value()) << "too short";
    EXPECT_TRUE(p.world.Raycast({0, 5, 0}, Vector3::Down(), 4.1f).has_value());
    EXPECT_FALSE(p.world.Raycast({0, 5, 0}, Vector3::Zero()).has_value()) << "no direction";
    EXPECT_FALSE(p.world.Raycast({0, 5, 0}, Vector3::Down(), 0.0f).has_value()) << "no length";
    EXPECT_FALSE(p.world.Raycast({0, NAN, 0}, Vector3::Down()).has_value()) << "no origin";
    EXPECT_FALSE(p.world.Raycast({0, 5, 0}, {0, NAN, 0}).has_value()) << "no direction";
    // A ray starting inside the box does not report it: only surfaces the ray enters count.
    EXPECT_FALSE(p.world.Raycast({0, -5, 0}, Vector3::Down()).has_value());
}

// At x = 3 the ray passes beside Near, which reaches only 0.5, and lands on Far, which reaches 5.
// The top of Far is at -50000 + 1.
TEST(PhysicsRaycast, FarAwayTargetsAreFoundAlongAnUnlimitedRay) {
    PhysicsScene p;
    p.Box("Near", {0, 0, 0}, {1, 1, 1});
    p.Box("Far", {0, -50000, 0}, {10, 2, 10});
    p.f.Frame();

    auto hit = p.world.Raycast({3, 0, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    // Neighbouring float values are about 0.004 apart at this size, so the usual tolerance would
    // be finer than the numbers themselves.
    EXPECT_NEAR(-49999.0f, hit->point.y, 0.05f);
    EXPECT_NEAR(49999.0f, hit->distance, 0.05f);
}

// Three boxes stand in one column, so the first one hit tells which layers the mask let through.
TEST(PhysicsRaycast, LayerMaskAndIgnoreRaycastLayerChooseWhatTheRaySees) {
    PhysicsScene p;
    GameObject& bike = p.Box("Bike", {0, 2, 0}, {1, 1, 1});
    bike.SetLayer(Layers::IgnoreRaycast);
    GameObject& marker = p.Box("Marker", {0, 0, 0}, {1, 1, 1});
    marker.SetLayer(8);
    GameObject& ground = p.Box("Ground", {0, -2, 0}, {1, 1, 1});
    p.f.Frame();

    auto defaultMask = p.world.Raycast({0, 10, 0}, Vector3::Down());
    ASSERT_TRUE(defaultMask.has_value());
    EXPECT_EQ(&marker, &defaultMask->collider->gameObject()) << "the bike on IgnoreRaycast is skipped";

    // Clearing bit 8 removes the marker, and the ray goes on to the ground. The bike is still
    // skipped because the default mask leaves its layer out.
    auto withoutLayer8 =
        p.world.Raycast({0, 10, 0}, Vector3::Down(), 100.0f, PhysicsWorld::DefaultRaycastLayers & ~(1u << 8));
    ASSERT_TRUE(withoutLayer8.has_value());
    EXPECT_EQ(&ground, &withoutLayer8->collider->gameObject());

    // Naming the layer outright makes the bike visible again, so its exclusion comes from the
    // default mask and not from the layer itself.
    auto onlyIgnored = p.world.Raycast({0, 10, 0}, Vector3::Down(), 100.0f, 1u << Layers::IgnoreRaycast);
    ASSERT_TRUE(onlyIgnored.has_value());
    EXPECT_EQ(&bike, &onlyIgnored->collider->gameObject());

    EXPECT_FALSE(p.world.Raycast({0, 10, 0}, Vector3::Down(), 100.0f, 0u).has_value());
}

// The zone hangs above the ground in the path of the ray, so whichever is hit shows whether
// triggers count. They do by default, and the switch applies from the next cast.
TEST(PhysicsRaycast, TriggersAreHitOnlyWhileQueriesHitTriggers) {
    PhysicsScene p;
    p.Box("Zone", {0, 2, 0}, {1, 1, 1}, true);
    GameObject& ground = p.Box("Ground", {0, 0, 0}, {1, 1, 1});
    p.f.Frame();

    EXPECT_TRUE(p.world.queriesHitTriggers());
    auto hit = p.world.Raycast({0, 10, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    EXPECT_TRUE(hit->collider->isTrigger);

    p.world.SetQueriesHitTriggers(false);
    hit = p.world.Raycast({0, 10, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(&ground, &hit->collider->gameObject());
}

TEST(PhysicsRaycast, DisabledInactiveAndDestroyedCollidersAreNotHit) {
    PhysicsScene p;
    GameObject& top = p.Box("Top", {0, 3, 0});
    GameObject& middle = p.Box("Middle", {0, 0, 0});
    GameObject& bottom = p.Box("Bottom", {0, -3, 0});
    p.f.Frame();
    ASSERT_EQ(3, p.world.colliderCount());

    // The cast follows with no frame in between, so both kinds of switching off must work at once.
    // Only the lowest box is left to hit.
    top.GetComponent<BoxCollider>()->SetEnabled(false);
    middle.SetActive(false);
    auto hit = p.world.Raycast({0, 10, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(&bottom, &hit->collider->gameObject());

    p.scene.Destroy(bottom);
    p.f.Frame();
    // The count drops by the destroyed box alone. The disabled collider and the one on an inactive
    // object still belong to the world, though no ray meets them.
    EXPECT_EQ(2, p.world.colliderCount());
    EXPECT_FALSE(p.world.Raycast({0, 10, 0}, Vector3::Down()).has_value());
}

// Between these changes no frame runs, so each cast must pick up the current transforms by itself.
// Code that moves an object and then casts relies on this.
TEST(PhysicsColliders, FollowTheirObjectsWhenMovedTurnedScaledOrReparented) {
    PhysicsScene p;
    GameObject& box = p.Box("Box", {0, 0, 0}, {2, 2, 2});
    p.f.Frame();
    ASSERT_TRUE(p.world.Raycast({0, 5, 0}, Vector3::Down()).has_value());

    box.transform().SetPosition({20, 0, 0});
    EXPECT_FALSE(p.world.Raycast({0, 5, 0}, Vector3::Down()).has_value()) << "moved away, no frame in between";
    auto hit = p.world.Raycast({20, 5, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(1.0f, hit->point.y, Tolerance);

    box.transform().SetLocalScale({1, 4, 1});
    hit = p.world.Raycast({20, 5, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    // The height becomes 2 * 4 = 8, so the top is 4 above the centre.
    EXPECT_NEAR(4.0f, hit->point.y, Tolerance);

    box.transform().SetLocalEulerAngles({0, 0, 90});  // the tall side now lies along x
    hit = p.world.Raycast({30, 0, 0}, Vector3::Left());
    ASSERT_TRUE(hit.has_value());
    // The side of length 8 now runs along x, giving 20 + 4 as the face that the ray from the right
    // meets.
    EXPECT_NEAR(24.0f, hit->point.x, Tolerance);

    GameObject& carrier = p.scene.CreateObject("Carrier");
    carrier.transform().SetPosition({0, 100, 0});
    // The local position, rotation and scale are all overwritten right after this, so the box sits
    // exactly on its carrier and its top is at 100 + 1.
    box.transform().SetParent(&carrier.transform(), false);
    box.transform().SetLocalPosition({0, 0, 0});
    box.transform().SetLocalRotation(Quaternion::Identity());
    box.transform().SetLocalScale({1, 1, 1});
    hit = p.world.Raycast({0, 200, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(101.0f, hit->point.y, Tolerance);
    // Only the parent moves. The box must follow although its own local values stay the same,
    // giving 50 + 1.
    carrier.transform().SetPosition({0, 50, 0});
    hit = p.world.Raycast({0, 200, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(51.0f, hit->point.y, Tolerance);
}

TEST(PhysicsColliders, BoxSizeChangesAndNewMeshesTakeEffect) {
    PhysicsScene p;
    GameObject& box = p.Box("Box", {0, 0, 0}, {2, 2, 2});
    GameObject& road = p.scene.CreateObject("Road");
    road.transform().SetPosition({10, 0, 0});
    auto& mesh = road.AddComponent<MeshCollider>();
    p.f.Frame();
    // A mesh collider with no triangles is not an error that stops anything: it has no shape,
    // writes a warning and can be given a mesh later.
    EXPECT_FALSE(mesh.hasShape());
    EXPECT_TRUE(p.f.LogContains("MeshCollider on \"Road\": the mesh has no triangles"));

    // The field is written directly, with no call to announce it, and the very next cast must see
    // the new half height of 3.
    box.GetComponent<BoxCollider>()->size = {2, 6, 2};
    auto hit = p.world.Raycast({0, 5, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(3.0f, hit->point.y, Tolerance);

    mesh.SetMesh({{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}}, {0, 1, 2});
    EXPECT_TRUE(mesh.hasShape());
    hit = p.world.Raycast({10, 5, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(0.0f, hit->point.y, Tolerance);

    // A second mesh replaces the first. If the old triangle had stayed as well, the new one at
    // height 2 would still be hit first, so this checks that the new one arrived.
    mesh.SetMesh({{-1, 2, -1}, {1, 2, -1}, {0, 2, 1}}, {0, 1, 2});
    hit = p.world.Raycast({10, 5, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(2.0f, hit->point.y, Tolerance);
}

// A shape prepared in the background before the collider enters its world is the one it gets, unless the
// lists changed meanwhile; a bad mesh is refused as usual, and a collider dropped while preparing is fine.
TEST(PhysicsColliders, AShapePreparedAheadIsUsedOnlyForTheListsItWasPreparedFrom) {
    // Each case differs only in what happens around the preparation. The optional height is the
    // surface expected in the end, and an empty one means that the collider must have no shape to
    // hit.
    struct Case {
        const char* name;
        float preparedHeight;
        int change;  // 0 none, 1 the public lists, 2 SetMesh, 3 a bad index
        std::optional<float> hitAt;
    };
    const Case cases[] = {{"as prepared", 1.0f, 0, 1.0f},
                          {"lists changed", 1.0f, 1, 3.0f},
                          {"new mesh set", 1.0f, 2, 4.0f},
                          {"bad mesh", 1.0f, 3, std::nullopt}};
    for (const Case& c : cases) {
        PhysicsScene p;
        GameObject& road = p.scene.CreateObject("Road");
        auto& mesh = road.AddComponent<MeshCollider>();
        // A level triangle that covers the column at the origin, so the height of a hit tells
        // which list of vertices the shape was built from.
        auto flat = [](float y) { return std::vector<Vector3>{{-5, y, -5}, {5, y, -5}, {0, y, 5}}; };
        mesh.SetMesh(flat(c.preparedHeight), {0, 1, 2});
        // The bad index goes in before the preparation starts, so the background work itself gets
        // the faulty list. With 3 vertices the highest valid index is 2.
        if (c.change == 3) mesh.triangles = {0, 1, 7};
        mesh.PrepareShapeInBackground();
        // These two changes come after the preparation has started and before the frame, so the
        // prepared shape at height 1 is out of date. Using it anyway would give a hit at 1 instead
        // of 3 or 4.
        if (c.change == 1) mesh.vertices = flat(3.0f);
        if (c.change == 2) mesh.SetMesh(flat(4.0f), {0, 1, 2});
        // One more collider, dropped while its shape is still being prepared.
        GameObject& dropped = p.scene.CreateObject("Dropped");
        auto& other = dropped.AddComponent<MeshCollider>();
        other.SetMesh(flat(9.0f), {0, 1, 2});
        other.PrepareShapeInBackground();
        // Destroyed before any frame has run. Its triangle at height 9 lies over the road, so if
        // it had stayed in the world the ray below would meet it first.
        p.scene.Destroy(dropped);
        p.f.Frame();
        const auto hit = p.world.Raycast({0, 20, 0}, Vector3::Down());
        ASSERT_EQ(hit.has_value(), c.hitAt.has_value()) << c.name;
        if (hit) {
            EXPECT_NEAR(*c.hitAt, hit->point.y, Tolerance) << c.name;
        }
        // Compares both ways: the warning must appear for the bad mesh and must not appear in the
        // other cases.
        EXPECT_EQ(c.change == 3, p.f.LogContains("MeshCollider on \"Road\": triangle index 7")) << c.name;
    }
}

// Each refusal is checked right after the call, without a frame. The colliders are used again
// afterwards, so one bad input must not spoil the next.
TEST(PhysicsColliders, BadMeshOrGridDataLeavesTheColliderEmptyWithAWarning) {
    PhysicsScene p;
    auto& mesh = p.scene.CreateObject("Mesh").AddComponent<MeshCollider>();
    auto& terrain = p.scene.CreateObject("Terrain").AddComponent<TerrainCollider>();
    p.f.Frame();

    // Three vertices allow indices 0 to 2, so 3 is the first one out of range.
    mesh.SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3});
    EXPECT_FALSE(mesh.hasShape());
    EXPECT_TRUE(p.f.LogContains("triangle index 3 is outside the 3 vertices"));
    mesh.SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1});
    EXPECT_FALSE(mesh.hasShape());
    EXPECT_TRUE(p.f.LogContains("not a multiple of 3"));

    // A 3 x 3 grid needs 9 heights and gets 4. The count is checked against the sizes before a
    // shape is made.
    terrain.SetHeights(3, 3, {0, 0, 0, 0}, {1, 1});
    EXPECT_FALSE(terrain.hasShape());
    EXPECT_TRUE(p.f.LogContains("the height grid has 4 samples, not 3 x 3"));
    terrain.SetHeights(2, 2, {0, 0, NAN, 0}, {1, 1});
    EXPECT_FALSE(terrain.hasShape());
    EXPECT_TRUE(p.f.LogContains("not a finite number"));
    // Good data after two refusals gives the terrain a shape again.
    terrain.SetHeights(2, 2, {0, 0, 0, 0}, {1, 1});
    EXPECT_TRUE(terrain.hasShape());
}

// The fixture is used directly here because PhysicsScene would add the service. Colliders in a
// program without physics must pass through frames without a world or a shape.
TEST(PhysicsColliders, WithoutAWorldServiceCollidersDoNothing) {
    test::EngineFixture f;
    Scene& scene = f.EmptyScene();
    auto& box = scene.CreateObject("Box").AddComponent<BoxCollider>();
    f.Frames(3);
    EXPECT_EQ(nullptr, box.world());
    EXPECT_FALSE(box.hasShape());
}

// The centre at 1 plus half of the height 2 puts the top at 2. The trigger is hit because queries
// include triggers by default.
TEST(PhysicsColliders, SceneFilesConfigureBoxColliders) {
    test::EngineFixture f;
    PhysicsWorld& world = f.engine->AddService(std::make_unique<PhysicsWorld>());
    f.LoadJson(R"({"objects": [{"name": "Zone", "position": [0, 0, 0], "components": [
        {"type": "BoxCollider", "center": [0, 1, 0], "size": [2, 2, 2], "isTrigger": true}]}]})");
    f.Frame();
    auto hit = world.Raycast({0, 10, 0}, Vector3::Down());
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(2.0f, hit->point.y, Tolerance);
    EXPECT_TRUE(hit->collider->isTrigger);
}

// Trigger zones.

struct TriggerScene : PhysicsScene {
    // The zone reaches 1 from the origin in each direction. The bike has a half width of 0.25
    // along x and starts 10 away, so nothing overlaps until a test moves it.
    TriggerScene()
        : zone(Box("Zone", {0, 0, 0}, {2, 2, 2}, true)),
          bike(Box("Bike", {10, 0, 0}, {0.5f, 1, 1.5f})),
          zoneLog(zone.AddComponent<EnterRecorder>()),
          bikeLog(bike.AddComponent<EnterRecorder>()) {
        // This layer hides the bike from rays with the default mask, yet the trigger tests still
        // expect its entries. Layers that rays skip must not be skipped for overlaps.
        bike.SetLayer(Layers::IgnoreRaycast);
    }
    BoxCollider* zoneCollider() { return zone.GetComponent<BoxCollider>(); }
    BoxCollider* bikeCollider() { return bike.GetComponent<BoxCollider>(); }

    GameObject& zone;
    GameObject& bike;
    EnterRecorder& zoneLog;
    EnterRecorder& bikeLog;
};

TEST(PhysicsTriggers, EnteringReportsOnceToBothSidesStayingDoesNotRepeatReEnteringDoes) {
    TriggerScene t;
    // A tenth of a second holds several fixed steps of 0.02 s, so an overlap has time to be found
    // and a wrongly repeated report has time to show up.
    t.f.RunFor(0.1);
    EXPECT_TRUE(t.zoneLog.entered.empty());

    t.bike.transform().SetPosition({0.5f, 0, 0});
    t.f.RunFor(0.1);
    ASSERT_EQ(1u, t.zoneLog.entered.size());
    EXPECT_EQ(t.bikeCollider(), t.zoneLog.entered[0]);
    ASSERT_EQ(1u, t.bikeLog.entered.size());
    EXPECT_EQ(t.zoneCollider(), t.bikeLog.entered[0]);

    // Moving about inside the zone is staying inside.
    for (float x : {-0.5f, 0.0f, 0.9f}) {
        // Even at x = 0.9 the bike spans 0.65 to 1.15 and still reaches into the zone, which ends
        // at 1.
        t.bike.transform().SetPosition({x, 0.2f, 0});
        t.f.RunFor(0.1);
    }
    EXPECT_EQ(1u, t.zoneLog.entered.size());
    EXPECT_EQ(1u, t.bikeLog.entered.size());

    t.bike.transform().SetPosition({-10, 0, 0});
    t.f.RunFor(0.1);
    EXPECT_EQ(1u, t.zoneLog.entered.size());
    // Leaving removes the pair without a new entry. The pair has to go, or the return below would
    // count as staying and report nothing.
    EXPECT_EQ(0, t.world.overlapCount());

    t.bike.transform().SetPosition({-1.1f, 0, 0});  // just touching through its half width of 0.25
    t.f.RunFor(0.1);
    // At x = -1.1 the bike's near side is at -0.85, so it overlaps by 0.15. Both sides receive the
    // second entry.
    EXPECT_EQ(2u, t.zoneLog.entered.size());
    EXPECT_EQ(2u, t.bikeLog.entered.size());
}

// The two places lie 0.05 outside and 0.05 inside the edge. A collision margin added to the boxes
// would make the first one count as well.
TEST(PhysicsTriggers, AStepOverTheEdgeCountsAndAGapDoesNot) {
    TriggerScene t;
    t.bike.transform().SetPosition({1.3f, 0, 0});  // bike spans 1.05..1.55, zone ends at 1
    t.f.RunFor(0.1);
    EXPECT_TRUE(t.zoneLog.entered.empty());
    t.bike.transform().SetPosition({1.2f, 0, 0});  // spans 0.95..1.45
    t.f.RunFor(0.1);
    EXPECT_EQ(1u, t.zoneLog.entered.size());
}

TEST(PhysicsTriggers, EntryIsDeliveredAfterTheFixedStepInWhichTheOverlapBegins) {
    TriggerScene t;
    t.f.Frame();
    // The move happens between frames and reports nothing itself. Two frames last about 0.028 s,
    // longer than one fixed step, and the single entry must be there by then.
    t.bike.transform().SetPosition({0, 0, 0});
    // Frames of 1/72 s: the fixed steps fall at 0.02 s intervals, so within two frames one has run.
    t.f.Frames(2);
    EXPECT_EQ(1u, t.zoneLog.entered.size());
}

// Meshes and terrains are surfaces without thickness, so the zone is placed to cut through them.
// The slab is there to show that solid colliders overlapping each other form no pair.
TEST(PhysicsTriggers, ATriggerPlacedOnAMeshOrTerrainEntersThemOnceAndPlainCollidersNeverPair) {
    PhysicsScene p;
    GameObject& road = p.scene.CreateObject("Road");
    road.AddComponent<MeshCollider>().SetMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 1, 2, 0, 2, 3});
    GameObject& terrain = p.scene.CreateObject("Terrain");
    terrain.transform().SetPosition({20, 0, 0});
    terrain.AddComponent<TerrainCollider>().SetHeights(2, 2, {0, 0, 0, 0}, {10, 10});
    // A plain box lying on both the road and the terrain: no pair between plain colliders.
    p.Box("Slab", {10, 0, 0}, {30, 1, 4});
    auto& roadLog = road.AddComponent<EnterRecorder>();
    auto& terrainLog = terrain.AddComponent<EnterRecorder>();
    p.f.RunFor(0.1);
    // The slab spans x from -5 to 25 and y from -0.5 to 0.5, so it really does cut both surfaces
    // while the count stays at zero.
    EXPECT_EQ(0, p.world.overlapCount());
    EXPECT_TRUE(roadLog.entered.empty());

    GameObject& zone = p.Box("Zone", {0, 0.2f, 0}, {1, 1, 1}, true);
    auto& zoneLog = zone.AddComponent<EnterRecorder>();
    p.f.RunFor(0.1);
    // The zone reaches from -0.3 to 0.7 in height and so crosses the road at 0. The road has two
    // triangles, but the entry is reported once for each collider, not for each triangle.
    ASSERT_EQ(1u, roadLog.entered.size());
    EXPECT_EQ(zone.GetComponent<BoxCollider>(), roadLog.entered[0]);

    // Over the terrain, which covers x from 20 to 30 and z from 0 to 10. At z = 5 the zone is
    // clear of the slab, which ends at 2, so only the terrain is new.
    zone.transform().SetPosition({25, 0.2f, 5});
    p.f.RunFor(0.1);
    ASSERT_EQ(1u, terrainLog.entered.size());
    // The zone met the road and the slab at its first place, the terrain at its second.
    EXPECT_EQ(3u, zoneLog.entered.size());
}

// The zone's log must still hold just the first entry: the end of an overlap is silent, and the
// destroyed collider must not be reported again.
TEST(PhysicsTriggers, DestroyingAnObjectInsideEndsItsOverlapWithoutAReport) {
    TriggerScene t;
    t.bike.transform().SetPosition({0, 0, 0});
    t.f.RunFor(0.1);
    ASSERT_EQ(1, t.world.overlapCount());
    t.scene.Destroy(t.bike);
    t.f.RunFor(0.1);
    EXPECT_EQ(0, t.world.overlapCount());
    EXPECT_EQ(1u, t.zoneLog.entered.size());
}

// The bike never moves. Switching its collider off ends the pair, so switching it on in the same
// place counts as a new entry and makes two.
TEST(PhysicsTriggers, DisablingAColliderEndsItsOverlapAndEnablingItEntersAgain) {
    TriggerScene t;
    t.bike.transform().SetPosition({0, 0, 0});
    t.f.RunFor(0.1);
    t.bikeCollider()->SetEnabled(false);
    t.f.RunFor(0.1);
    EXPECT_EQ(0, t.world.overlapCount());
    t.bikeCollider()->SetEnabled(true);
    t.f.RunFor(0.1);
    EXPECT_EQ(2u, t.zoneLog.entered.size());
}

// A winding ribbon of a road over a height field, in pieces placed as a scene places them: one at the origin,
// one moved (still unturned), one turned and one scaled (these two take the general path inside).
TEST(PhysicsRaycast, RaysStraightDownFindTheSameHitsByColumnAsThroughBulletsTree) {
    // Casts each vertical ray twice through the same world, with the column method off and then
    // on, and demands equal results. The scene is built to be awkward for it: a closed ribbon that
    // bends and banks, pieces in four kinds of pose, and two grids with different cells.
    PhysicsScene p;
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    constexpr int Samples = 240;
    // Walks once around a ring in steps of 1.5 degrees. The radius swings between 48 and 72 and
    // the height between -1 and 5, so neighbouring triangles differ in slope and direction.
    for (int k = 0; k < Samples; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / Samples;
        const float radius = 60.0f + 12.0f * std::sin(3.0f * a);
        const Vector3 centre{radius * std::cos(a), 2.0f + 3.0f * std::sin(2.0f * a), radius * std::sin(a)};
        const Vector3 across{std::cos(a), 0.05f * std::sin(5.0f * a), std::sin(a)};
        // Each step adds the inner edge first and the outer edge second, 3 either side of the
        // centre. The inner vertex of step k is therefore number 2k and the outer one 2k + 1,
        // which the index loop depends on.
        vertices.push_back(centre - across * 3.0f);
        vertices.push_back(centre + across * 3.0f);
    }
    for (int k = 0; k < Samples; ++k) {
        // The remainder joins the last step to the first: for k = 239 the indices are a = 478, b =
        // 479, c = 0 and d = 1, so the ring has no gap.
        const int a = 2 * k, b = a + 1, c = 2 * ((k + 1) % Samples), d = c + 1;
        triangles.insert(triangles.end(), {a, c, b, b, c, d});
    }
    struct Piece {
        Vector3 position;
        Vector3 eulerDegrees;
        Vector3 scale;
    };
    const Piece pieces[] = {{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
                            {{400.25f, 1.5f, -300.75f}, {0, 0, 0}, {1, 1, 1}},
                            {{-400, 0, 300}, {0, 30, 0}, {1, 1, 1}},
                            {{-400, 0, -300}, {0, 0, 0}, {1.5f, 1, 1.5f}}};
    for (const Piece& piece : pieces) {
        GameObject& road = p.scene.CreateObject("Road");
        road.transform().SetPosition(piece.position);
        road.transform().SetRotation(
            Quaternion::Euler(piece.eulerDegrees.x, piece.eulerDegrees.y, piece.eulerDegrees.z));
        road.transform().SetLocalScale(piece.scale);
        road.AddComponent<MeshCollider>().SetMesh(vertices, triangles);
    }
    GameObject& terrain = p.scene.CreateObject("Terrain");
    terrain.transform().SetPosition({-600, -4, -600});
    std::vector<float> heights;
    // 65 samples with cells of 20 cover 1280 units, from -600 to 680. The rays below start from
    // -700 to 700 and so run past the grid on every side.
    for (int z = 0; z < 65; ++z)
        for (int x = 0; x < 65; ++x) heights.push_back(std::sin(0.3f * x) * std::cos(0.2f * z) * 3.0f);
    terrain.AddComponent<TerrainCollider>().SetHeights(65, 65, heights, {20, 20});
    // A second, uneven grid (other cell sizes along x and z) that rises through a road in places, so that
    // land above the road is met first and land just below it is not skipped wrongly.
    GameObject& hills = p.scene.CreateObject("Hills");
    // The grid covers x from 300 to 510 and z from -420 to -212, which takes in the whole of the
    // moved road piece.
    hills.transform().SetPosition({300, 1, -420});
    std::vector<float> hillHeights;
    for (int z = 0; z < 17; ++z)
        for (int x = 0; x < 31; ++x) hillHeights.push_back(4.0f * std::sin(0.5f * x) + 0.5f * z - 3.0f);
    hills.AddComponent<TerrainCollider>().SetHeights(31, 17, hillHeights, {7, 13});
    p.Box("Box", {0.5f, 1, 60.25f}, {1, 1.2f, 2});
    p.f.Frame();

    // Where the rays start: on a grid over everything, over every road vertex and the middle of every edge
    // (where two triangles meet and the edge tolerance decides), each for every piece.
    std::vector<Vector3> starts;
    // About 130,000 starts. The steps of 3.7 and 4.1 do not divide the cell sizes, so the rays
    // fall at many different places within the cells.
    for (float x = -700; x <= 700; x += 3.7f)
        for (float z = -700; z <= 700; z += 4.1f) starts.push_back({x, 40, z});
    for (const Piece& piece : pieces) {
        const Quaternion turn = Quaternion::Euler(piece.eulerDegrees.x, piece.eulerDegrees.y, piece.eulerDegrees.z);
        // Scales, turns and then moves a local point, the same order in which the road objects
        // place their vertices. Any other order would send the rays beside the vertices and edges
        // they are aimed at.
        auto place = [&](Vector3 local) { return piece.position + turn * Vector3::Scale(local, piece.scale); };
        for (std::size_t t = 0; t < triangles.size(); t += 3)
            for (int k = 0; k < 3; ++k) {
                // Pairs each corner with the next one; for k = 2 the remainder leads back to
                // corner 0, which gives the third edge. Corners shared by several triangles are
                // added again, which only repeats a ray.
                const Vector3 a = place(vertices[triangles[t + k]]), b = place(vertices[triangles[t + (k + 1) % 3]]);
                starts.push_back({a.x, 40, a.z});
                starts.push_back({0.5f * (a.x + b.x), 40, 0.5f * (a.z + b.z)});
            }
    }
    // Counts the rays for which both methods found a hit. Each start gives two rays, so the check
    // at the end asks for more than half of them to hit, and the test cannot pass on agreeing
    // misses alone.
    int hits = 0;
    for (const Vector3& start : starts) {
        for (Vector3 direction : {Vector3::Down(), Vector3::Up()}) {
            // Upward rays start at -40, below the lowest terrain at -4 - 3 = -7, so they meet the
            // undersides of the surfaces.
            const Vector3 from = direction.y > 0 ? Vector3{start.x, -40, start.z} : start;
            // The switch stays on the world between casts, so it is set before each of the two.
            // The order of the pair does not matter as long as nothing moves in between.
            p.world.SetColumnRays(false);
            const auto tree = p.world.Raycast(from, direction);
            p.world.SetColumnRays(true);
            const auto column = p.world.Raycast(from, direction);
            // Stops the test at the first disagreement about whether there is a hit, since the
            // fields compared below exist only when both found one.
            ASSERT_EQ(tree.has_value(), column.has_value()) << from.x << ", " << from.z;
            if (!tree) continue;
            ++hits;
            // Bit for bit: the same triangle test decided both.
            EXPECT_EQ(tree->point.y, column->point.y) << from.x << ", " << from.z;
            EXPECT_EQ(tree->normal.x, column->normal.x) << from.x << ", " << from.z;
            EXPECT_EQ(tree->normal.y, column->normal.y) << from.x << ", " << from.z;
            EXPECT_EQ(tree->normal.z, column->normal.z) << from.x << ", " << from.z;
            EXPECT_EQ(tree->distance, column->distance) << from.x << ", " << from.z;
            // Where land, road and box lie over each other, the same height is not enough: both
            // methods must also name the same collider.
            EXPECT_EQ(tree->collider, column->collider) << from.x << ", " << from.z;
        }
    }
    // Most rays meet the terrain or a road; the ones over the grid's edge meet nothing.
    EXPECT_GT(hits, static_cast<int>(starts.size()));
}

}  // namespace
}  // namespace velmora
