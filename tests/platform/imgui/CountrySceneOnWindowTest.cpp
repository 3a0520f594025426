#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ImGuiTestWindow.h"
#include "country/CountryDetection.h"
#include "country/CountryTestRig.h"
#include "country/DisplayCountry.h"
#include "platform/engine/Engine.h"
#include "platform/render/OnScreenKeyboardService.h"
#include "support/DisplayGuard.h"

namespace velmora {
namespace {

using test::CountPixels;
using test::ImGuiTestWindow;

std::string SceneText() {
    std::ifstream in(std::string(VELMORA_RESOURCE_DIR) + "/scenes/country.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The country scene on a window, by default 480 x 320 without a density report (level 0, scale 1), its GUI
// drawn by ImGui over a plain sky-blue picture.
struct CountryOnWindow {
    explicit CountryOnWindow(const std::string& serviceUrl, int width = 480, int height = 320, float dpi = 0.0f)
        : w(std::make_unique<ImGuiTestWindow>(width, height)), rig(width, height, dpi, true) {
        keyboards = &rig.f.engine->AddService(std::make_unique<OnScreenKeyboardService>());
        rig.f.engine->SetGuiDriver(&w->layer);
        w->layer.SetKeyboardService(keyboards);
        Scene& scene = rig.f.LoadJson(SceneText(), "country");
        detection = scene.Find("Screen")->GetComponent<CountryDetection>();
        display = scene.Find("Screen")->GetComponent<DisplayCountry>();
        detection->serviceUrl = serviceUrl;
    }

    WindowPixels Frame() {
        rig.f.Frame();
        return w->RenderOver(Background[0] / 255.0f, Background[1] / 255.0f, Background[2] / 255.0f);
    }
    bool FramesUntilDone() {
        for (int i = 0; i < 2000 && !detection->done; ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return detection->done;
    }
    /// Saves `pixels` under $VELMORA_SHOT_DIR when it is set, for a person to look at.
    static void Keep(const WindowPixels& pixels, const std::string& name) {
        const char* dir = std::getenv("VELMORA_SHOT_DIR");
        if (dir == nullptr || *dir == '\0') return;
        std::string error;
        EXPECT_TRUE(GlWindow::SavePng(pixels, std::filesystem::path(dir) / name, &error)) << error;
    }

    static constexpr int Background[3] = {64, 115, 166};
    std::unique_ptr<ImGuiTestWindow> w;
    test::CountryRig rig;
    OnScreenKeyboardService* keyboards = nullptr;
    CountryDetection* detection = nullptr;
    DisplayCountry* display = nullptr;
};

bool Near(const std::uint8_t* pixel, int r, int g, int b, int tolerance) {
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
           std::abs(pixel[2] - b) <= tolerance;
}

TEST(CountrySceneOnWindow, WhileLocatingTheSpinnerTurnsOverTheFlagAreaUnderTheVignette) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    test::LoopbackHttpServer server([](const test::HttpRequestSeen&) {
        test::HttpResponseSpec spec;
        spec.neverAnswer = true;
        return spec;
    });
    CountryOnWindow screen(server.Url("/json.gp"));
    WindowPixels pixels;
    for (int i = 0; i < 20; ++i) pixels = screen.Frame();
    ASSERT_FALSE(screen.detection->done);
    CountryOnWindow::Keep(pixels, "country-locating.png");

    // The vignette leaves the middle clear and darkens the corners.
    EXPECT_TRUE(Near(pixels.At(240, 160), 64, 115, 166, 4));
    EXPECT_LT(pixels.At(470, 310)[2], 40);

    // The spinner: a ring of radius 9.6..14 px around the flag area's centre (38, 31) with a gap at the top of
    // the image, turned by 200 degrees a second of game time, clockwise on the screen.
    const float angle = screen.rig.f.engine->time().time() * 200.0f * 3.14159265f / 180.0f;
    const float radius = 11.8f;
    auto at = [&](float sign) {
        return pixels.At(static_cast<int>(std::lround(38.0f + sign * radius * std::sin(angle))),
                         static_cast<int>(std::lround(31.0f - sign * radius * std::cos(angle))));
    };
    EXPECT_LT(at(1.0f)[0], 60) << "the gap";
    EXPECT_GT(at(-1.0f)[0], 120) << "the ring opposite the gap";
    auto bright = [](int r, int g, int b) { return r > 100 && g > 100 && b > 100; };
    EXPECT_GT(CountPixels(pixels, {22, 15, 32, 32}, bright), 60);
    EXPECT_EQ(test::CountPixelsOutside(pixels, {22, 15, 32, 32}, bright), 0);
}

TEST(CountrySceneOnWindow, TheResultShowsFlagAndLabelAndAClickOnTheFlagOpensTheManualEntry) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    test::LoopbackHttpServer server(
        [](const test::HttpRequestSeen&) { return test::Answer(test::GeoPluginAnswer("DE", "52.5", "13.4")); });
    CountryOnWindow screen(server.Url("/json.gp"));
    ASSERT_TRUE(screen.FramesUntilDone());
    screen.Frame();
    WindowPixels pixels = screen.Frame();
    CountryOnWindow::Keep(pixels, "country.png");

    // The flag in (10, 10, 56, 42): black, red and gold stripes.
    EXPECT_TRUE(Near(pixels.At(38, 16), 0, 0, 0, 12));
    EXPECT_TRUE(Near(pixels.At(38, 31), 240, 0, 0, 40));
    EXPECT_TRUE(Near(pixels.At(38, 45), 255, 206, 0, 16));
    // "Germany, Europe" in white bold to its right, in (71, 10, 400, 42).
    auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    EXPECT_GT(CountPixels(pixels, {71, 10, 400, 42}, white), 150);
    EXPECT_EQ(CountPixels(pixels, {0, 52, 480, 268}, white), 0);

    // A real click on the flag opens the manual entry and its keyboard; typed text reaches the keyboard and the
    // field shows it cut to two characters; Return confirms and starts a lookup.
    test::Click(screen.w->layer, 38, 31);
    screen.Frame();
    ASSERT_TRUE(screen.display->inputManually());
    ASSERT_NE(screen.keyboards->current(), nullptr);
    screen.w->layer.ProcessEvent(test::TextInput("deu"));
    screen.Frame();
    pixels = screen.Frame();
    CountryOnWindow::Keep(pixels, "country-manual.png");
    EXPECT_EQ(screen.display->inputCC(), "de");
    auto fieldWhite = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
    auto dark = [](int r, int g, int b) { return r < 60 && g < 60 && b < 60; };
    EXPECT_GT(CountPixels(pixels, {10, 10, 56, 42}, fieldWhite), 1000);
    EXPECT_GT(CountPixels(pixels, {10, 10, 56, 42}, dark), 40);
    test::PressKey(screen.w->layer, SDLK_RETURN);
    screen.Frame();
    // Once: the keyboard took the Return key, so the screen does not also see it as a GUI event.
    const auto& lines = screen.rig.f.memory->Lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.find("ProcessManualInput") != std::string::npos; }),
        1);
    EXPECT_FALSE(screen.display->inputManually());
}

TEST(CountrySceneOnWindow, AtHighDensityTheLargerPicturesAndFontsAreDrawnAtTwiceTheSize) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    test::LoopbackHttpServer server(
        [](const test::HttpRequestSeen&) { return test::Answer(test::GeoPluginAnswer("DE", "52.5", "13.4")); });
    CountryOnWindow screen(server.Url("/json.gp"), 640, 400, 300.0f);
    ASSERT_TRUE(screen.FramesUntilDone());
    screen.Frame();
    WindowPixels pixels = screen.Frame();
    CountryOnWindow::Keep(pixels, "country-200percent.png");
    // The flag in (20, 20, 112, 84).
    EXPECT_TRUE(Near(pixels.At(76, 30), 0, 0, 0, 12));
    EXPECT_TRUE(Near(pixels.At(76, 62), 240, 0, 0, 40));
    EXPECT_TRUE(Near(pixels.At(76, 95), 255, 206, 0, 16));
    EXPECT_TRUE(Near(pixels.At(128, 62), 240, 0, 0, 40));
    EXPECT_FALSE(Near(pixels.At(136, 62), 240, 0, 0, 40));
    // The label's 32 px text: its ink is more than 20 px tall, within (142, 20, 800, 84).
    auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    Rect ink = test::InkBounds(pixels, white);
    EXPECT_GE(ink.x, 142.0f);
    EXPECT_GE(ink.y, 20.0f);
    EXPECT_LE(ink.yMax(), 104.0f);
    EXPECT_GT(ink.height, 20.0f);
}

}  // namespace
}  // namespace velmora
