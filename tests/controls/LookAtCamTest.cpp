/*
 * Runs LookAtCam on a label and checks its rotation after frames have run. The fixture builds a
 * tagged main camera and a label at (1, 2, 3); the tests move cameras or change the tag, then
 * compare the label's axes with the expected direction.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "controls/LookAtCam.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

class LookAtCamTest : public testing::Test {
protected:
    LookAtCamTest() {
        Scene& scene = f.EmptyScene();
        camera = &scene.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<Camera>();
        label = &scene.CreateObject("Label");
        label->transform().SetPosition({1.0f, 2.0f, 3.0f});
        look = &label->AddComponent<LookAtCam>();
    }
    test::EngineFixture f;
    GameObject* camera = nullptr;
    GameObject* label = nullptr;
    LookAtCam* look = nullptr;
};

TEST_F(LookAtCamTest, FollowsTheCameraAsItCirclesWithUpAsCloseToVAsPossible) {
    for (Vector3 up : {Vector3::Up(), Vector3(0.3f, 1.0f, 0.2f).Normalized()}) {
        look->v = up;
        for (int step = 0; step < 24; ++step) {
            // Steps 0 to 23 reach 5.98 rad, just short of a full turn. The orbit is centred on the
            // label with radius 5 and height within 1.5, so the view direction stays well away
            // from v, where the up axis would be undefined.
            const float angle = step * 0.26f;
            camera->transform().SetPosition(
                {1.0f + 5.0f * std::cos(angle), 2.0f + 1.5f * std::sin(angle * 2.0f), 3.0f + 5.0f * std::sin(angle)});
            f.Frame();
            const Transform& t = label->transform();
            const Vector3 toCamera = (camera->transform().position() - t.position()).Normalized();
            EXPECT_GT(Vector3::Dot(t.forward(), toCamera), 0.99999f) << "step " << step;
            // Up lies in the plane of forward and v, on v's side: right is square to v.
            EXPECT_NEAR(Vector3::Dot(t.right(), up), 0.0f, 1e-5f) << "step " << step;
            EXPECT_GT(Vector3::Dot(t.up(), up), 0.0f) << "step " << step;
        }
    }
}

TEST_F(LookAtCamTest, WithoutAMainCameraTheLabelStaysAsItIs) {
    f.Frame();
    const Quaternion facing = label->transform().rotation();
    camera->SetTag("Untagged");
    // Following the camera to this place would turn the label, so an unchanged rotation shows that
    // no main camera was found.
    camera->transform().SetPosition({-20.0f, 0.0f, 0.0f});
    f.Frames(3);
    const Quaternion after = label->transform().rotation();
    EXPECT_FLOAT_EQ(after.x, facing.x);
    EXPECT_FLOAT_EQ(after.y, facing.y);
    EXPECT_FLOAT_EQ(after.z, facing.z);
    EXPECT_FLOAT_EQ(after.w, facing.w);
}

TEST_F(LookAtCamTest, UsesTheTaggedCameraNotAnyCamera) {
    f.Frame();
    GameObject& second = f.scene().CreateObject("Second");
    second.AddComponent<Camera>();
    second.transform().SetPosition({1.0f, 2.0f, -10.0f});
    // The tagged camera sits on the label's +z side (13 against 3) and the untagged one on its -z
    // side, so the sign of forward tells which was used.
    camera->transform().SetPosition({1.0f, 2.0f, 13.0f});
    f.Frames(2);
    EXPECT_GT(Vector3::Dot(label->transform().forward(), Vector3::Forward()), 0.99999f);
}

}  // namespace
}  // namespace velmora
