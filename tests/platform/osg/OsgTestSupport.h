#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/osg/OsgSceneView.h"
#include "platform/sdl/GlWindow.h"
#include "support/DisplayGuard.h"
#include "support/EngineFixture.h"

namespace velmora::test {

/// Where matching pixels of a picture are: how many, and their mean column and row (rows from the top).
/// The pixels that matched: how many, their centre, and the box around them (inclusive; left > right when none).
struct PixelSpot {
    int count = 0;
    double x = 0.0;
    double y = 0.0;
    int left = 0, top = 0, right = -1, bottom = -1;
};

inline PixelSpot FindPixels(const WindowPixels& pixels, const std::function<bool(const std::uint8_t*)>& match,
                            int left = 0, int top = 0, int right = -1, int bottom = -1) {
    if (right < 0) right = pixels.width;
    if (bottom < 0) bottom = pixels.height;
    PixelSpot spot;
    spot.left = right;
    spot.top = bottom;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (match(pixels.At(x, y))) {
                ++spot.count;
                spot.x += x;
                spot.y += y;
                spot.left = std::min(spot.left, x);
                spot.right = std::max(spot.right, x);
                spot.top = std::min(spot.top, y);
                spot.bottom = std::max(spot.bottom, y);
            }
    if (spot.count > 0) {
        spot.x /= spot.count;
        spot.y /= spot.count;
    }
    return spot;
}

/// A channel clearly stronger than the other two.
inline bool Reddish(const std::uint8_t* p) { return p[0] > 60 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; }
inline bool Greenish(const std::uint8_t* p) { return p[1] > 60 && p[1] > 2 * p[0] && p[1] > 2 * p[2]; }
inline bool Bluish(const std::uint8_t* p) { return p[2] > 60 && p[2] > 2 * p[0] && p[2] > 2 * p[1]; }

/// A small window, an engine and a scene view drawing the engine's active scene into the window.
class OsgViewFixture : public ::testing::Test {
protected:
    static constexpr int Width = 320;
    static constexpr int Height = 180;

    /// Size of the window; a fixture may ask for another.
    virtual std::pair<int, int> WindowSize() const { return {Width, Height}; }

    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY_OR_SKIP();
        GlWindowOptions options;
        options.title = "OsgSceneView test";
        options.width = WindowSize().first;
        options.height = WindowSize().second;
        options.vsync = false;
        window = std::make_unique<GlWindow>(options);
        view = std::make_unique<OsgSceneView>(window->width(), window->height());
    }
    void TearDown() override {
        view.reset();
        window.reset();
    }

    /// Syncs and draws the active scene, returns the picture and shows it.
    WindowPixels Render() {
        view->Sync(*f.engine);
        view->Draw();
        WindowPixels pixels = window->ReadPixels();
        window->Swap();
        return pixels;
    }
    /// Keeps a picture as a PNG in the folder named by VELMORA_SHOTS_DIR, when set (to look at by eye).
    static void Keep(const WindowPixels& pixels, const std::string& name) {
        const char* folder = std::getenv("VELMORA_SHOTS_DIR");
        if (folder == nullptr || *folder == '\0') return;
        std::filesystem::create_directories(folder);
        std::string error;
        EXPECT_TRUE(GlWindow::SavePng(pixels, std::filesystem::path(folder) / (name + ".png"), &error)) << error;
    }
    /// Loads `json` as the active scene, runs its first frame and draws it.
    WindowPixels RenderScene(const std::string& json) {
        f.LoadJson(json);
        f.Frame();
        return Render();
    }

    EngineFixture f;
    std::unique_ptr<GlWindow> window;
    std::unique_ptr<OsgSceneView> view;
};

}  // namespace velmora::test
