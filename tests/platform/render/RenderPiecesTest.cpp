/*
 * Checks the sky, material, renderer, cubemap and 3D text pieces through their public calls, with
 * no pixels drawn. The sky, material and cubemap tests work on objects they build or load
 * directly. The tests that need a scene go through EngineFixture, either from inline JSON or from
 * an empty scene, and then look components up again. Sky times are counted in days: the whole part
 * is the day and the fraction is the time of day, so 0.25 is six in the morning and 0.5 is noon.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Scene.h"
#include "platform/render/Cubemap.h"
#include "platform/render/Material.h"
#include "platform/render/ProceduralSky.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh3D.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

using test::EngineFixture;

TEST(ProceduralSkyTest, KeepsTheAbsoluteValueOfTheStoredFloatExactly) {
    ProceduralSky sky;
    // The comparisons are exact, not near: a stored time must come back bit for bit, apart from
    // its sign. For 0.0f the negated input is -0.0f, which compares equal to 0.0f.
    for (float value : {43881.33203125f, 0.0f, 1.0f, 43882.0f, 123456.7f}) {
        sky.SetTime(value);
        EXPECT_EQ(sky.GetTime(), value);
        sky.SetTime(-value);
        EXPECT_EQ(sky.GetTime(), value);
    }
}

TEST(ProceduralSkyTest, SunIsBelowTheHorizonAtNightAndHighestAtNoon) {
    ProceduralSky sky;
    float highest = -2.0f;
    double highestAt = -1.0;
    for (int minute = 0; minute < 1440; minute += 5) {
        // The sum is made in double and then narrowed. Near 43881 neighbouring floats are 1/256
        // day apart, about 5.6 minutes, so a sample can land almost 3 minutes from the minute
        // asked for.
        sky.SetTime(static_cast<float>(43881.0 + minute / 1440.0));
        const Vector3 sun = sky.SunDirection();
        EXPECT_NEAR(std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z), 1.0f, 1e-5f);
        // The ten minutes left unchecked on both sides of 6:00 and 18:00 absorb that rounding,
        // since the sun's height changes sign there.
        if (minute < 6 * 60 - 10 || minute > 18 * 60 + 10) {
            EXPECT_LT(sun.y, 0.0f) << minute;
        }
        if (minute > 6 * 60 + 10 && minute < 18 * 60 - 10) {
            EXPECT_GT(sun.y, 0.0f) << minute;
        }
        // The strict comparison keeps the first minute that reaches the maximum. Minute 720 gives
        // 43881.5, which a float holds exactly, while 715 and 725 round to other values, so the
        // peak can be compared exactly.
        if (sun.y > highest) {
            highest = sun.y;
            highestAt = minute;
        }
    }
    EXPECT_EQ(highestAt, 720.0);
    sky.SetTime(0.25f);
    EXPECT_NEAR(sky.SunDirection().x, 1.0f, 1e-5f);  // rises in the east
    sky.SetTime(-0.5f);                              // a negative time still has a time of day: noon
    EXPECT_NEAR(sky.FractionOfDay(), 0.5, 1e-9);
}

TEST(ProceduralSkyTest, SkyIsBrightAtNoonAndDarkAtMidnight) {
    ProceduralSky sky;
    auto brightness = [](const Color& c) { return c.r + c.g + c.b; };
    sky.SetTime(43881.5f);
    const float noonZenith = brightness(sky.ZenithColor());
    const float noonHorizon = brightness(sky.HorizonColor());
    sky.SetTime(43882.0f);
    EXPECT_LT(brightness(sky.ZenithColor()), noonZenith / 4);
    EXPECT_LT(brightness(sky.HorizonColor()), noonHorizon / 4);
    // The colours blend: just before and just after midnight they are nearly the same.
    sky.SetTime(0.9999f);
    // A copy is kept because the sky is moved on before the two colours are compared. The times
    // lie about 9 seconds before and after midnight, where a jump at the wrap from 1 to 0 would
    // show.
    const Color before = sky.ZenithColor();
    sky.SetTime(0.0001f);
    EXPECT_NEAR(before.b, sky.ZenithColor().b, 1e-3f);
}

TEST(ProceduralSkyTest, AdvancesOnlyWhenTheSceneSaysSo) {
    EngineFixture f;
    f.LoadJson(R"({"objects": [
        {"name": "Still", "components": [{"type": "ProceduralSky", "time": 0.25}]},
        {"name": "Moving", "components": [{"type": "ProceduralSky", "time": 0.25, "advance": true,
                                           "daysPerSecond": 0.01}]}]})");
    // Two seconds at 0.01 days per second add 0.02 to the starting 0.25, hence 0.27. The tolerance
    // of 0.001 equals a tenth of a second of running, while the sky without "advance" must not
    // move at all.
    f.RunFor(2.0);
    EXPECT_EQ(f.scene().Find("Still")->GetComponent<ProceduralSky>()->GetTime(), 0.25f);
    EXPECT_NEAR(f.scene().Find("Moving")->GetComponent<ProceduralSky>()->GetTime(), 0.27f, 1e-3f);
}

TEST(MaterialTest, KeepsNamedColoursAndTexturesAndCountsWrites) {
    Material material("Water");
    EXPECT_EQ(material.shader(), "Water");
    EXPECT_FALSE(material.GetColor("_HorizonColor").has_value());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(material.GetTexture("_Cube")));
    material.SetColor("_HorizonColor", Color(0.1f, 0.2f, 0.3f));
    auto cube = LoadCubemap("water/cube_03");
    ASSERT_TRUE(cube);
    material.SetTexture("_Cube", cube);
    EXPECT_EQ(material.GetColor("_HorizonColor"), Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(material.GetCubemap("_Cube"), cube);
    // The colour and the texture are one write each; the reads in between do not count.
    EXPECT_EQ(material.writeCount(), 2u);
    // Clearing a texture is a write too, so the count goes from 2 to 3. The typed null pointer
    // says which kind of texture is meant.
    material.SetTexture("_Cube", std::shared_ptr<const Cubemap>());
    EXPECT_EQ(material.GetCubemap("_Cube"), nullptr);
    EXPECT_EQ(material.writeCount(), 3u);
}

TEST(RendererTest, EachObjectHasItsOwnMaterial) {
    EngineFixture f;
    Scene& scene = f.EmptyScene();
    auto& a = scene.CreateObject("A").AddComponent<Renderer>();
    auto& b = scene.CreateObject("B").AddComponent<Renderer>();
    a.shader = "Water";
    a.material().SetColor("_Color", Color::Yellow());
    // Repeated calls must give the same material, or a colour set through one call would be lost
    // to the next. The shader name is set on the renderer before its material is first asked for.
    EXPECT_EQ(&a.material(), &a.material());
    EXPECT_EQ(a.material().shader(), "Water");
    EXPECT_FALSE(b.material().GetColor("_Color").has_value());
}

TEST(CubemapTest, LoadsTheFifteenWaterCubemapsByName) {
    for (int slot = 0; slot < 15; ++slot) {
        char name[32];
        std::snprintf(name, sizeof name, "water/cube_%02d", slot);
        auto cube = LoadCubemap(name);
        ASSERT_TRUE(cube) << name;
        EXPECT_EQ(cube->name, name);
        EXPECT_EQ(cube->faceSize, 32);
        // Index 2 is the positive Y face, which matches OpenGL's cube face order: +X, -X, +Y, -Y,
        // +Z, -Z.
        EXPECT_EQ(cube->faces[2].filename(), "py.png");
    }
}

TEST(CubemapTest, RefusesMissingAndEscapingNames) {
    // The valid slots end at 14, so cube_15 is one past the last. The other names are incomplete,
    // climb out with "..", start at the root or reach inside a cubemap's folder; all must give
    // null.
    for (const char* name :
         {"", "water/", "water/cube_15", "../cubemaps/water/cube_00", "/etc/water/cube_00", "water/cube_00/px"})
        EXPECT_EQ(LoadCubemap(name), nullptr) << name;
}

TEST(TextMesh3DTest, SceneFindsEveryTextWithItsTag) {
    EngineFixture f;
    f.LoadJson(R"({"objects": [
        {"name": "T", "tag": "Timer", "components": [{"type": "TextMesh3D", "text": "x"}]},
        {"name": "Off", "tag": "Clock", "active": false, "components": [{"type": "TextMesh3D"}]},
        {"name": "C", "tag": "Clock", "components": [{"type": "TextMesh3D"}]}]})");
    f.Frame();
    auto texts = f.scene().FindComponents<TextMesh3D>();
    // Three objects carry text but one is inactive and is left out. The other two come in the
    // order of the JSON, which the indexes below rely on.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->tag(), "Timer");
    EXPECT_EQ(texts[0]->text, "x");
    EXPECT_EQ(texts[1]->tag(), "Clock");
    texts[1]->SetText("Clock 9:05 PM");
    EXPECT_EQ(texts[1]->text, "Clock 9:05 PM");
    EXPECT_EQ(texts[1]->writeCount(), 1u);
}

}  // namespace
}  // namespace velmora
