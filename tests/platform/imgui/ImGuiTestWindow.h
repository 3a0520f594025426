#pragma once

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/imgui/ImGuiLayer.h"
#include "platform/math/Rect.h"
#include "platform/sdl/GlWindow.h"

namespace velmora::test {

/// A small real window with an ImGui layer on it.
struct ImGuiTestWindow {
    explicit ImGuiTestWindow(int width = 320, int height = 240)
        : window(GlWindowOptions{
              .title = "imgui test", .width = width, .height = height, .fullscreen = false, .vsync = false}),
          layer(window.window(), window.glContext()) {}

    /// Runs one GUI frame by hand, `draw` in every pass, renders it over `clear` and reads the picture back.
    WindowPixels Frame(const std::function<void(ImGuiLayer&)>& draw, float clearR = 0.0f, float clearG = 0.0f,
                       float clearB = 0.0f) {
        int passes = layer.BeginFrame();
        for (int pass = 0; pass < passes; ++pass) {
            layer.BeginEvent(pass);
            draw(layer);
        }
        layer.EndFrame();
        return RenderOver(clearR, clearG, clearB);
    }

    /// Renders what the layer has (after an engine frame) over a cleared screen and reads it back.
    WindowPixels RenderOver(float r, float g, float b) {
        glViewport(0, 0, window.width(), window.height());
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        layer.Render();
        WindowPixels pixels = window.ReadPixels();
        window.Swap();
        return pixels;
    }

    GlWindow window;
    ImGuiLayer layer;
};

inline SDL_Event MouseButton(bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
}

inline SDL_Event Key(bool down, SDL_Keycode key) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    return event;
}

inline SDL_Event TextInput(const std::string& utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8.c_str(), sizeof(event.text.text) - 1);
    return event;
}

/// Feeds a press and release at a pixel.
inline void Click(ImGuiLayer& layer, int x, int y) {
    layer.ProcessEvent(MouseButton(true, x, y));
    layer.ProcessEvent(MouseButton(false, x, y));
}

inline void PressKey(ImGuiLayer& layer, SDL_Keycode key) {
    layer.ProcessEvent(Key(true, key));
    layer.ProcessEvent(Key(false, key));
}

/// Counts the pixels of `region` (clipped to the picture) for which `test(r, g, b)` holds.
inline int CountPixels(const WindowPixels& pixels, const Rect& region, const std::function<bool(int, int, int)>& test) {
    int count = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            if (!region.Contains({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f})) continue;
            const std::uint8_t* p = pixels.At(x, y);
            if (test(p[0], p[1], p[2])) ++count;
        }
    return count;
}

/// Counts the pixels outside `region` for which `test` holds.
inline int CountPixelsOutside(const WindowPixels& pixels, const Rect& region,
                              const std::function<bool(int, int, int)>& test) {
    Rect all(0, 0, static_cast<float>(pixels.width), static_cast<float>(pixels.height));
    return CountPixels(pixels, all, test) - CountPixels(pixels, region, test);
}

/// The bounds of the pixels for which `test` holds; empty when none.
inline Rect InkBounds(const WindowPixels& pixels, const std::function<bool(int, int, int)>& test) {
    int minX = pixels.width, minY = pixels.height, maxX = -1, maxY = -1;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t* p = pixels.At(x, y);
            if (!test(p[0], p[1], p[2])) continue;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    if (maxX < 0) return {};
    return {static_cast<float>(minX), static_cast<float>(minY), static_cast<float>(maxX - minX + 1),
            static_cast<float>(maxY - minY + 1)};
}

inline bool Lit(int r, int g, int b) { return r > 24 || g > 24 || b > 24; }

}  // namespace velmora::test
